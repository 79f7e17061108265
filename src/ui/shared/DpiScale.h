// Lengths of the design, given in twips (1/1440 inch) or in pixels at 96 dpi, as pixels at
// a screen's dpi. The design is exact at 96 dpi (15 twips a pixel); elsewhere each length
// scales with the screen, so a window keeps its proportions and its texts, whose font
// scales the same way, keep fitting.
#pragma once

namespace tavolin {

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

// A length the design gives in pixels at 96 dpi (the display sizes), at `dpi`.
constexpr int DesignPixelsAt(int pixelsAt96, int dpi) {
    return ScaleRounded(pixelsAt96, dpi, kDesignDpi);
}

// The height of a line of text whose design height is `twips`: never less than the text's
// own height in the font the window shows it in.
constexpr int TextLineHeight(int twips, int dpi, int textHeight) {
    const int design = TwipsToPixels(twips, dpi);
    return design < textHeight ? textHeight : design;
}

}  // namespace tavolin
