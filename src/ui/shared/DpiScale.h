// The windows' design lengths as pixels at a screen's dpi. A design length is one a window
// is laid out with whatever its dpi, given in twips (1/1440 inch: kScrollBarWidthTwips and
// kStatusLineHeightTwips of ui/main/frmMainLayout.cpp, the places kIcon ... kInnerHeight of
// ui/about/AboutLayout.cpp) or in pixels at 96 dpi (the display sizes, settings/
// DisplaySizes.h). At 96 dpi they are exact pixels (15 twips a pixel); elsewhere each one
// scales with the screen, so a window keeps its proportions and its texts, whose font
// scales the same way, keep fitting.
#pragma once

namespace tavolin {

// The dpi at which the design lengths in pixels are as given.
inline constexpr int kDesignDpi = 96;
inline constexpr int kTwipsPerInch = 1440;

// value * numerator / denominator, rounded to the nearest with halves away from zero, as
// the system's MulDiv does; 0 for a zero denominator.
constexpr int ScaleRounded(int value, int numerator, int denominator) {
    if (denominator == 0) return 0;
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = (denominator < 0 ? -denominator : denominator) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const long long magnitude = (product < 0 ? -product : product) + half;
    const long long quotient = magnitude / (denominator < 0 ? -denominator : denominator);
    return static_cast<int>(negative ? -quotient : quotient);
}

constexpr int TwipsToPixels(int twips, int dpi) {
    return ScaleRounded(twips, dpi, kTwipsPerInch);
}

// A design length in pixels at 96 dpi (the display sizes), at `dpi`.
constexpr int DesignPixelsAt(int pixelsAt96, int dpi) {
    return ScaleRounded(pixelsAt96, dpi, kDesignDpi);
}

// The height of a line of text laid out `twips` high: never less than the text's own height
// in the font the window shows it in.
constexpr int TextLineHeight(int twips, int dpi, int textHeight) {
    const int scaled = TwipsToPixels(twips, dpi);
    return scaled < textHeight ? textHeight : scaled;
}

}  // namespace tavolin
