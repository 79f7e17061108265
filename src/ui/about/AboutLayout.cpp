#include "ui/about/AboutLayout.h"

#include <algorithm>

#include "ui/shared/DpiScale.h"

namespace tavolin {
namespace {

// The box's design lengths, in twips: each control's place, and the inner area.
constexpr AboutPlace kIcon{240, 240, 480, 480};
constexpr AboutPlace kTitle{960, 240, 3015, 375};
constexpr AboutPlace kCopyright{960, 720, 3015, 375};
constexpr AboutPlace kVersion{960, 1200, 3015, 255};
constexpr AboutPlace kOK{4200, 240, 1575, 345};
constexpr AboutPlace kSystemInfo{4200, 720, 1575, 345};
constexpr int kInnerWidth = 6015;
constexpr int kInnerHeight = 1695;
// What a push button's caption keeps clear of its edges on each side: its 3D edge, the
// focus rectangle and some air (6 and 5 pixels at 96 dpi; kOK and kSystemInfo, 345 twips
// high, hold a line of the 9-point UI font with exactly this).
constexpr int kButtonPaddingX = 90;
constexpr int kButtonPaddingY = 75;

AboutPlace Scaled(const AboutPlace& twips, int dpi) {
    return {TwipsToPixels(twips.x, dpi), TwipsToPixels(twips.y, dpi),
            TwipsToPixels(twips.width, dpi), TwipsToPixels(twips.height, dpi)};
}

// The gap between two places in twips, in pixels at `dpi`.
int Gap(int fromTwips, int toTwips, int dpi) {
    return TwipsToPixels(toTwips, dpi) - TwipsToPixels(fromTwips, dpi);
}

// A place below `above`, never higher than its place in twips, the gap between the two
// kept.
void Below(AboutPlace& place, const AboutPlace& above, int gap) {
    place.y = std::max(place.y, above.Bottom() + gap);
}

}  // namespace

int AboutLabelWrapWidth(int dpi) {
    return TwipsToPixels(kTitle.width, dpi);
}

AboutLayout LayOutAboutBox(int dpi, const AboutTexts& texts) {
    AboutLayout l;
    l.icon = Scaled(kIcon, dpi);
    l.title = Scaled(kTitle, dpi);
    l.copyright = Scaled(kCopyright, dpi);
    l.version = Scaled(kVersion, dpi);
    l.ok = Scaled(kOK, dpi);
    l.systemInfo = Scaled(kSystemInfo, dpi);

    // The label column: as wide as its widest text, each label as high as its text.
    const int labelWidth =
        std::max({l.title.width, texts.title.width, texts.copyright.width, texts.version.width});
    l.title.width = l.copyright.width = l.version.width = labelWidth;
    l.title.height = std::max(l.title.height, texts.title.height);
    l.copyright.height = std::max(l.copyright.height, texts.copyright.height);
    l.version.height = std::max(l.version.height, texts.version.height);
    Below(l.copyright, l.title, Gap(kTitle.y + kTitle.height, kCopyright.y, dpi));
    Below(l.version, l.copyright, Gap(kCopyright.y + kCopyright.height, kVersion.y, dpi));

    // The button column: right of the labels, both buttons as wide as the wider caption.
    const int padX = TwipsToPixels(kButtonPaddingX, dpi);
    const int padY = TwipsToPixels(kButtonPaddingY, dpi);
    const int buttonWidth =
        std::max({l.ok.width, texts.ok.width + 2 * padX, texts.systemInfo.width + 2 * padX});
    const int buttonHeight =
        std::max({l.ok.height, texts.ok.height + 2 * padY, texts.systemInfo.height + 2 * padY});
    const int buttonX =
        std::max(l.ok.x, l.title.Right() + Gap(kTitle.x + kTitle.width, kOK.x, dpi));
    for (AboutPlace* button : {&l.ok, &l.systemInfo}) {
        button->x = buttonX;
        button->width = buttonWidth;
        button->height = buttonHeight;
    }
    Below(l.systemInfo, l.ok, Gap(kOK.y + kOK.height, kSystemInfo.y, dpi));

    // The inner area: kInnerWidth's and kInnerHeight's margins right of and below
    // everything.
    l.innerWidth = std::max(TwipsToPixels(kInnerWidth, dpi),
                            l.ok.Right() + Gap(kOK.x + kOK.width, kInnerWidth, dpi));
    const int bottom = std::max({l.icon.Bottom(), l.version.Bottom(), l.systemInfo.Bottom()});
    l.innerHeight = std::max(TwipsToPixels(kInnerHeight, dpi),
                             bottom + Gap(kVersion.y + kVersion.height, kInnerHeight, dpi));
    return l;
}

}  // namespace tavolin
