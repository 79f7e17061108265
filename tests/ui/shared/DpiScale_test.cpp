// The design's lengths at a dpi.
#include "ui/shared/DpiScale.h"

#include <gtest/gtest.h>

namespace tavolin {
namespace {

TEST(DpiScale, TheWindowsDesignSizesAtTheUsualDensities) {
    struct Case {
        int dpi, scrollBar, statusLine, display96, display160;
    };
    // The scroll bar is 255 twips wide, the status line 240 twips high; the display sizes
    // are 96 + 32 i pixels at 96 dpi. 25.5 rounds up, as MulDiv does.
    const Case cases[] = {
        {96, 17, 16, 96, 160},   {120, 21, 20, 120, 200}, {144, 26, 24, 144, 240},
        {168, 30, 28, 168, 280}, {192, 34, 32, 192, 320}, {288, 51, 48, 288, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(TwipsToPixels(255, c.dpi), c.scrollBar);
        EXPECT_EQ(TwipsToPixels(240, c.dpi), c.statusLine);
        EXPECT_EQ(DesignPixelsAt(96, c.dpi), c.display96);
        EXPECT_EQ(DesignPixelsAt(160, c.dpi), c.display160);
    }
}

TEST(DpiScale, RoundsHalvesAwayFromZeroAsMulDiv) {
    EXPECT_EQ(ScaleRounded(3, 1, 2), 2);
    EXPECT_EQ(ScaleRounded(-3, 1, 2), -2);
    EXPECT_EQ(ScaleRounded(3, -1, 2), -2);
    EXPECT_EQ(ScaleRounded(5, 1, 3), 2);
    EXPECT_EQ(ScaleRounded(4, 1, 3), 1);
    EXPECT_EQ(ScaleRounded(7, 3, 0), 0);
    // No overflow in between: 2^30 * 1440 / 1440.
    EXPECT_EQ(ScaleRounded(1 << 30, 1440, 1440), 1 << 30);
}

TEST(DpiScale, ALineIsNeverLowerThanItsText) {
    EXPECT_EQ(TextLineHeight(240, 96, 13), 16);
    EXPECT_EQ(TextLineHeight(240, 96, 16), 16);
    EXPECT_EQ(TextLineHeight(240, 96, 19), 19);
    EXPECT_EQ(TextLineHeight(240, 192, 26), 32);
}

}  // namespace
}  // namespace tavolin
