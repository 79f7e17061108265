/*
 * Checks how icon pixels become the picture in a frame. Each drawing test builds small pixel
 * buffers by hand, turns them into a raster with IconRaster::FromPixels, composes that into an
 * IconFrame under a FrameKey and reads single frame pixels back. Three colour layouts meet here:
 * sources are 0xAARRGGBB, backgrounds 0x00BBGGRR and frame pixels 0x00RRGGBB, so expected values
 * swap the background's red and blue. The remaining tests cover row order, malformed buffers and
 * when a composed frame may be reused.
 */
#include "ui/main/IconFrame.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavolin {
namespace {

// Black and white read the same in either byte order, so they serve both as a background and as an
// expected frame pixel.
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// Icon pixels as the system's reader gives them: top-down BGRA and the AND mask.
struct PixelsBuilder {
    IconPixels pixels;

    // Everything starts at zero, so a pixel that is never set has alpha 0 and a clear mask bit.
    // The cast comes before the multiplication so that the product is formed in size_t.
    PixelsBuilder(int width, int height) {
        pixels.width = width;
        pixels.height = height;
        pixels.bgra.assign(static_cast<std::size_t>(width) * height * 4, 0);
        pixels.mask.assign(MaskStride(width) * static_cast<std::size_t>(height), 0);
    }
    // `argb` is 0xAARRGGBB.
    PixelsBuilder& Set(int x, int y, std::uint32_t argb, bool maskBit = false) {
        // Four bytes per pixel, with no padding between rows: in an icon 4 wide, (1, 1) starts at
        // byte (4 + 1) * 4 = 20. Neither coordinate is checked.
        std::uint8_t* px = &pixels.bgra[(static_cast<std::size_t>(y) * pixels.width + x) * 4];
        px[0] = static_cast<std::uint8_t>(argb);
        px[1] = static_cast<std::uint8_t>(argb >> 8);
        px[2] = static_cast<std::uint8_t>(argb >> 16);
        px[3] = static_cast<std::uint8_t>(argb >> 24);
        std::uint8_t& byte = pixels.mask[static_cast<std::size_t>(y) * MaskStride(pixels.width) +
                                         static_cast<std::size_t>(x) / 8];
        // Mask bits run from the high end of each byte: x = 2 gives 0x20 in byte 0, x = 9 gives
        // 0x40 in byte 1.
        const auto bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
        // The bit is cleared as well as set, so setting the same pixel twice leaves the later
        // value.
        byte = maskBit ? (byte | bit) : (byte & ~bit);
        return *this;
    }
};

// Makes a square key. With the defaults the icon is drawn at its own size, so the draw size of 0
// has no effect; it counts only when stretch is true. The picture's identity keeps its default,
// which matters only to the test of reuse.
FrameKey KeyOf(int frameSize, std::uint32_t back, bool stretch = false, int dispSize = 0) {
    FrameKey key;
    key.width = key.height = frameSize;
    key.dispWidth = key.dispHeight = dispSize;
    key.stretch = stretch;
    key.back = back;
    return key;
}

// The frame pixel (0x00RRGGBB) at (x, y).
std::uint32_t At(const IconFrame& frame, int x, int y) {
    // The index is unchecked, so callers must stay within the frame's width and height.
    return frame.Pixels()[static_cast<std::size_t>(y) * frame.Width() + x];
}

// Each channel is (source * a + back * (255 - a)) / 255, rounded. For 0x80204060 over grey 0x80,
// red is (32 * 128 + 128 * 127) / 255 = 79.8, so 0x50, where cutting off the fraction would give
// 0x4F.
TEST(IconFrame, AlphaIsBlendedOverTheBackgroundRoundedToTheNearest) {
    struct Case {
        std::uint32_t source;  // 0xAARRGGBB
        std::uint32_t back;    // 0x00BBGGRR, as the settings hold it
        std::uint32_t want;    // 0x00RRGGBB
    };
    const Case cases[] = {
        {0x00FF0000, kBlack, 0x000000},
        {0x00FF0000, kWhite, 0xFFFFFF},
        {0x01FF0000, kBlack, 0x010000},
        {0x01FF0000, kWhite, 0xFFFEFE},
        {0x80FF0000, kBlack, 0x800000},
        {0x80FF0000, kWhite, 0xFF7F7F},
        {0xFFFF0000, kBlack, 0xFF0000},
        {0xFFFF0000, kWhite, 0xFF0000},
        {0x80204060, 0x808080, 0x506070},
        // The background's red is its low byte: 0x204080 is red 0x80, blue 0x20.
        {0x00123456, 0x204080, 0x804020},
        {0xFF123456, 0x204080, 0x123456},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.source << " over " << c.back);
        // A second, opaque pixel: an icon whose alpha bytes are all 0 has no alpha at all.
        PixelsBuilder pixels(2, 1);
        pixels.Set(0, 0, c.source).Set(1, 0, 0xFF000000);
        const IconRaster raster = IconRaster::FromPixels(pixels.pixels, false);
        IconFrame frame;
        frame.Compose(KeyOf(2, c.back), &raster);
        EXPECT_EQ(At(frame, 0, 0), c.want);
    }
}

// Alpha is judged for the icon as a whole, which is why the second pixel matters. The first and
// last cases have the same source pixel and mask bit, yet give 0x102030 when no pixel has alpha
// and the background 0x808080 when the other pixel is opaque.
TEST(IconFrame, TheMaskDecidesOnlyForIconsWithoutAlpha) {
    struct Case {
        const char* name;
        std::uint32_t other;  // the second pixel: whether the icon has any alpha
        std::uint32_t source;
        bool maskBit;
        std::uint32_t want;
    };
    const Case cases[] = {
        {"no alpha, mask clear: opaque", 0x00000000, 0x00102030, false, 0x102030},
        {"no alpha, mask set: transparent", 0x00000000, 0x00102030, true, 0x808080},
        {"alpha 255, mask set: alpha wins", 0xFF000000, 0xFF102030, true, 0x102030},
        {"alpha 0, mask clear: alpha wins", 0xFF000000, 0x00102030, false, 0x808080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelsBuilder pixels(2, 1);
        pixels.Set(0, 0, c.source, c.maskBit).Set(1, 0, c.other);
        const IconRaster raster = IconRaster::FromPixels(pixels.pixels, false);
        IconFrame frame;
        frame.Compose(KeyOf(2, 0x808080), &raster);
        EXPECT_EQ(At(frame, 0, 0), c.want);
    }
}

TEST(IconFrame, AMonochromeIconInvertsTheBackgroundWhereItsMaskAndColourAreSet) {
    // The four pixels a monochrome icon can have: (AND bit, XOR colour). Its colour pixels
    // carry no alpha.
    PixelsBuilder pixels(4, 1);
    pixels.Set(0, 0, 0x000000, false)
        .Set(1, 0, 0xFFFFFF, false)
        .Set(2, 0, 0x000000, true)
        .Set(3, 0, 0xFFFFFF, true);
    // The flag marks the icon as monochrome; that is what makes a set mask bit with white colour
    // invert the background.
    const IconRaster raster = IconRaster::FromPixels(pixels.pixels, true);
    struct Case {
        std::uint32_t back;
        std::uint32_t want[4];
    };
    // With both bits set the result is the background XOR white: 0x204080 is 0x804020 in frame
    // order, and its inverse is 0x7FBFDF. A set mask bit with black colour leaves the background
    // as it is.
    const Case cases[] = {
        {kBlack, {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF}},
        {kWhite, {0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000}},
        {0x204080, {0x000000, 0xFFFFFF, 0x804020, 0x7FBFDF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.back);
        IconFrame frame;
        frame.Compose(KeyOf(4, c.back), &raster);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(At(frame, x, 0), c.want[x]) << x;
    }
}

// An opaque icon whose every pixel names its place: red x, green y.
IconRaster PlacesIcon(int size) {
    // Each coordinate has one byte, so places stay distinct up to a size of 256. Full alpha keeps
    // the background from mixing into the colours.
    PixelsBuilder pixels(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            pixels.Set(x, y, 0xFF000000u | static_cast<std::uint32_t>(x) << 16 | y << 8);
    return IconRaster::FromPixels(pixels.pixels, false);
}

// The colour a frame shows for icon pixel (x, y) of PlacesIcon, which is the source colour without
// its alpha byte.
constexpr std::uint32_t Place(int x, int y) {
    return static_cast<std::uint32_t>(x) << 16 | static_cast<std::uint32_t>(y) << 8;
}

TEST(IconFrame, SixteenStretchedToOneHundredSixtyRepeatsEachPixelAsATenPixelBlock) {
    const IconRaster icon = PlacesIcon(16);
    IconFrame frame;
    frame.Compose(KeyOf(160, kWhite, true, 160), &icon);
    ASSERT_EQ(frame.Width(), 160);
    ASSERT_EQ(frame.Height(), 160);
    ASSERT_EQ(frame.Pixels().size(), 160u * 160u);
    // Mismatches are counted and checked once, so a wrong scale gives one failure and not up to
    // 25600.
    int wrong = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x)
            if (At(frame, x, y) != Place(x / 10, y / 10)) ++wrong;
    EXPECT_EQ(wrong, 0);
}

TEST(IconFrame, FortyEightShrunkToThirtyTwoTakesTheNearestPixelAtOrBefore) {
    const IconRaster icon = PlacesIcon(48);
    IconFrame frame;
    // The step is 48 / 32 = 1.5: frame pixel 3 falls on 4.5 and shows 4, and the last one, 31,
    // falls on 46.5 and shows 46, so icon pixel 47 is never drawn.
    frame.Compose(KeyOf(32, kWhite, true, 32), &icon);
    // Frame pixel n shows icon pixel 1.5 n, rounded down.
    const int sourceOf[][2] = {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {10, 15}, {31, 46}};
    // Pairing every column with every row also catches a mix-up of x and y, which the diagonal
    // alone would hide.
    for (const auto& [frameAt, iconAt] : sourceOf)
        for (const auto& [otherFrame, otherIcon] : sourceOf) {
            SCOPED_TRACE(testing::Message() << frameAt << ", " << otherFrame);
            EXPECT_EQ(At(frame, frameAt, otherFrame), Place(iconAt, otherIcon));
        }
}

TEST(IconFrame, AtItsOwnSizeTheIconSitsTopLeftAndIsCutByTheFrame) {
    struct Case {
        const char* name;
        int iconSize;
        int frameSize;
        bool stretch;
        int dispSize;
    };
    // The unstretched cases pass a draw size that differs from the icon's, 96 against 16 and 32
    // against 48, to show that it is ignored. The last one leaves a border, since 32 is less than
    // the frame's 48.
    const Case cases[] = {
        {"16 in 96", 16, 96, false, 96},
        {"48 in 32", 48, 32, false, 32},
        {"stretched to less than the frame", 16, 48, true, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IconRaster icon = PlacesIcon(c.iconSize);
        IconFrame frame;
        // This background is pure red, 0xFF0000 in the frame. No icon pixel can match it, as their
        // red stops at 47, so border and icon cannot be confused.
        frame.Compose(KeyOf(c.frameSize, 0x0000FF, c.stretch, c.dispSize), &icon);
        const int drawn = c.stretch ? c.dispSize : c.iconSize;
        int wrong = 0;
        for (int y = 0; y < c.frameSize; ++y)
            for (int x = 0; x < c.frameSize; ++x) {
                // Unstretched, drawn equals the icon size and the formula gives back x and y.
                // Stretched from 16 to 32, column 31 shows 31 * 16 / 32 = 15, and from column 32
                // on the background shows.
                const std::uint32_t want =
                    x < drawn && y < drawn ? Place(x * c.iconSize / drawn, y * c.iconSize / drawn)
                                           : 0xFF0000u;
                if (At(frame, x, y) != want) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// Stretching is on throughout, so the draw size counts, and one dimension of 0 is enough to draw
// nothing. A null raster is allowed and acts like an empty one. The frame must still be filled
// completely, not left without pixels.
TEST(IconFrame, NothingToDrawLeavesTheBackgroundAlone) {
    const IconRaster icon = PlacesIcon(16);
    const IconRaster none;
    struct Case {
        const char* name;
        const IconRaster* raster;
        int dispWidth;
        int dispHeight;
    };
    const Case cases[] = {
        {"draw width 0", &icon, 0, 32}, {"draw height 0", &icon, 32, 0},
        {"draw size 0", &icon, 0, 0},   {"negative draw size", &icon, -5, -5},
        {"no raster", nullptr, 32, 32}, {"an empty raster", &none, 32, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameKey key = KeyOf(32, 0x204080, true);
        // Set one by one, because KeyOf can only give both dimensions the same value.
        key.dispWidth = c.dispWidth;
        key.dispHeight = c.dispHeight;
        IconFrame frame;
        frame.Compose(key, c.raster);
        EXPECT_EQ(frame.Pixels(), std::vector<std::uint32_t>(32 * 32, 0x804020u));
    }
}

// The draw size and the icon are valid here, so only the frame size can cause the empty result. A
// negative size is reported as 0, not as -3.
TEST(IconFrame, AFrameOfNoAreaHoldsNoPixels) {
    const IconRaster icon = PlacesIcon(16);
    for (const int size : {0, -3}) {
        SCOPED_TRACE(size);
        IconFrame frame;
        frame.Compose(KeyOf(size, kWhite, true, 96), &icon);
        EXPECT_TRUE(frame.Pixels().empty());
        EXPECT_EQ(frame.Width(), 0);
        EXPECT_EQ(frame.Height(), 0);
    }
}

TEST(IconFrame, BottomUpPixelsGiveTheSameRasterAsTopDownOnes) {
    PixelsBuilder topDown(3, 2);
    // The two rows differ in colour, alpha and mask, so a reader that ignores the row order, or
    // flips only one of the buffers, gives a different raster.
    topDown.Set(0, 0, 0xFF010101).Set(2, 0, 0xFF020202, true).Set(1, 1, 0x80030303, true);
    IconPixels bottomUp = topDown.pixels;
    bottomUp.rows = RowOrder::BottomUp;
    // A colour row is 3 * 4 = 12 bytes. The mask has its own row length, so the two buffers are
    // split at different offsets.
    const std::size_t row = 3 * 4;
    const std::size_t maskRow = MaskStride(3);
    // With just two rows, turning the picture upside down means swapping the halves of each
    // buffer. The copies read from the untouched original, so no half is overwritten before it is
    // used.
    std::copy(topDown.pixels.bgra.begin(), topDown.pixels.bgra.begin() + row,
              bottomUp.bgra.begin() + row);
    std::copy(topDown.pixels.bgra.begin() + row, topDown.pixels.bgra.end(), bottomUp.bgra.begin());
    std::copy(topDown.pixels.mask.begin(), topDown.pixels.mask.begin() + maskRow,
              bottomUp.mask.begin() + maskRow);
    std::copy(topDown.pixels.mask.begin() + maskRow, topDown.pixels.mask.end(),
              bottomUp.mask.begin());
    // Both kinds are run because the mask is read differently for each, and the inverted pixels
    // have to follow the row order too.
    for (const bool monochrome : {false, true}) {
        SCOPED_TRACE(monochrome);
        const IconRaster want = IconRaster::FromPixels(topDown.pixels, monochrome);
        const IconRaster got = IconRaster::FromPixels(bottomUp, monochrome);
        EXPECT_EQ(got.width, 3);
        EXPECT_EQ(got.height, 2);
        EXPECT_EQ(got.argb, want.argb);
        EXPECT_EQ(got.invert, want.invert);
    }
}

TEST(IconFrame, PixelsThatDoNotMatchTheirSizeGiveAnEmptyRaster) {
    struct Case {
        const char* name;
        int width;
        int height;
        std::ptrdiff_t colourBytes;  // added to the right size
        std::ptrdiff_t maskBytes;
    };
    // The sizes must match exactly: a 4 by 4 icon needs 64 colour bytes, and both 63 and 68 are
    // refused, the latter being one whole pixel too many.
    const Case cases[] = {
        {"colour short", 4, 4, -1, 0},    {"colour long", 4, 4, 4, 0},
        {"mask short", 4, 4, 0, -1},      {"zero width", 0, 4, 0, 0},
        {"negative height", 4, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IconPixels pixels;
        pixels.width = c.width;
        pixels.height = c.height;
        // Signed arithmetic, with bad dimensions counted as 0, so that the sum below never goes
        // negative and turns into a huge size when cast.
        const std::ptrdiff_t area = c.width > 0 && c.height > 0 ? c.width * c.height : 0;
        const std::ptrdiff_t rows = c.height > 0 ? c.height : 0;
        pixels.bgra.assign(static_cast<std::size_t>(area * 4 + c.colourBytes), 0xFF);
        pixels.mask.assign(static_cast<std::size_t>(
                               static_cast<std::ptrdiff_t>(MaskStride(4)) * rows + c.maskBytes),
                           0);
        const IconRaster raster = IconRaster::FromPixels(pixels, false);
        EXPECT_TRUE(raster.Empty());
        EXPECT_TRUE(raster.argb.empty());
    }
}

TEST(IconFrame, TheKeptFrameAnswersOnlyForItsOwnKey) {
    FrameKey key = KeyOf(96, kWhite, true, 96);
    // The test needs only two distinct addresses here and never reads through them.
    key.picture = {&key, &key.picture, 847, 847};
    IconFrame frame;
    EXPECT_FALSE(frame.Shows(key)) << "nothing composed yet";
    // Even without a raster the frame remembers its key, so a picture that draws nothing need not
    // be composed again.
    frame.Compose(key, nullptr);
    EXPECT_TRUE(frame.Shows(key));
    int marker = 0;
    // Copies the full key and changes one field, so each refusal below can be traced to that field
    // alone.
    const auto changed = [&](auto change) {
        FrameKey other = key;
        change(other);
        return other;
    };
    // One entry per field that must force a new frame. A field added to the key needs its own
    // entry here, or a stale frame could be reused unnoticed.
    const FrameKey others[] = {
        changed([&](FrameKey& k) { k.picture.picture = &marker; }),
        changed([&](FrameKey& k) { k.picture.icon = &marker; }),
        changed([](FrameKey& k) { k.picture.width = 423; }),
        changed([](FrameKey& k) { k.picture.height = 423; }),
        changed([](FrameKey& k) { k.width = 128; }),
        changed([](FrameKey& k) { k.height = 128; }),
        changed([](FrameKey& k) { k.dispWidth = 128; }),
        changed([](FrameKey& k) { k.dispHeight = 128; }),
        changed([](FrameKey& k) { k.stretch = false; }),
        changed([](FrameKey& k) { k.back = kBlack; }),
    };
    for (std::size_t i = 0; i < std::size(others); ++i) EXPECT_FALSE(frame.Shows(others[i])) << i;
}

}  // namespace
}  // namespace tavolin
