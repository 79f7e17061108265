// Where the about box's controls stand at a dpi. Every place is a design length in twips
// (kIcon ... kInnerHeight of AboutLayout.cpp, ui/shared/DpiScale.h); at the box's dpi they
// become pixels, and a control whose text needs more room than that place (a font wider
// than the one the places were made for, a longer text) grows to fit it, moving the
// controls below it and the button column to its right along, with the gaps and margins
// between the twips places kept. Where every text fits, the places are exactly those.
#pragma once

namespace tavolin {

struct AboutPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int Right() const { return x + width; }
    int Bottom() const { return y + height; }
    bool operator==(const AboutPlace&) const = default;
};

struct TextSize {
    int width = 0;
    int height = 0;
};

// Each text measured in the box's font at its dpi: the labels' wrapped at
// AboutLabelWrapWidth (a word wider than that gives a wider size), the buttons' captions
// on one line, with the access key's marker taken out.
struct AboutTexts {
    TextSize title;
    TextSize copyright;
    TextSize version;
    TextSize ok;
    TextSize systemInfo;
};

struct AboutLayout {
    AboutPlace icon;
    AboutPlace title;
    AboutPlace copyright;
    AboutPlace version;
    AboutPlace ok;
    AboutPlace systemInfo;
    int innerWidth = 0;
    int innerHeight = 0;
};

// The width the labels' texts wrap at: the labels' width in twips (kTitle) at `dpi`.
int AboutLabelWrapWidth(int dpi);

AboutLayout LayOutAboutBox(int dpi, const AboutTexts& texts);

}  // namespace tavolin
