// The bitmap scaler on small pictures whose every pixel is known: averaging when shrinking,
// repeating when enlarging, row order, every bit count and the run-length codes.
#include "library/BitmapScaler.h"

#include <gtest/gtest.h>

#include "IconFileBuilders.h"
#include "library/IconFileParser.h"

namespace tavolin {
namespace {

using namespace fixtures;

constexpr std::uint32_t kOpaque = 0xFF000000u;

// A bitmap file: BITMAPINFOHEADER, the given table (palette or masks) and the bits.
ByteVec Bitmap(int width, int height, std::uint16_t bitCount, std::uint32_t compression,
               const ByteVec& table, const ByteVec& bits, std::uint32_t colorsUsed = 0) {
    ByteVec out;
    PutTag(out, "BM");
    Put32(out, static_cast<std::uint32_t>(54 + table.size() + bits.size()));
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>(54 + table.size()));
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);
    Put16(out, bitCount);
    for (const std::uint32_t v :
         {compression, static_cast<std::uint32_t>(bits.size()), 0u, 0u, colorsUsed, 0u})
        Put32(out, v);
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

// Palette of BGRX entries from 0xRRGGBB values.
ByteVec Palette(std::initializer_list<std::uint32_t> colors, std::size_t entries) {
    ByteVec out;
    for (const std::uint32_t c : colors)
        out.insert(out.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                               static_cast<std::uint8_t>(c >> 16), 0});
    out.resize(entries * 4, 0);
    return out;
}

std::vector<std::uint32_t> Scaled(const ByteVec& file, int width, int height) {
    const ParsedIconFile parsed = ParseIconFile(file);
    EXPECT_TRUE(parsed.bitmap.has_value());
    if (!parsed.bitmap) return {};
    const auto pictures = ScaleBitmap(*parsed.bitmap, {{width, height}});
    EXPECT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].width, width);
    EXPECT_EQ(pictures[0].height, height);
    std::vector<std::uint32_t> rgb;
    for (const std::uint32_t p : pictures[0].bgra) {
        EXPECT_EQ(p & kOpaque, kOpaque);
        rgb.push_back(p & 0xFFFFFF);
    }
    return rgb;
}

using Rgb = std::vector<std::uint32_t>;

TEST(BitmapScaler, ShrinkingAveragesAndEnlargingRepeats) {
    // 24 bpp, 2 x 2, bottom-up: the stored first row is the bottom one.
    const ByteVec bits = {0, 0,    0xFF, 0xFF, 0,    0,    0, 0,   // bottom: red, blue, pad
                          0, 0xFF, 0,    0xFF, 0xFF, 0xFF, 0, 0};  // top: green, white, pad
    const ByteVec file = Bitmap(2, 2, 24, 0, {}, bits);
    EXPECT_EQ(Scaled(file, 2, 2), (Rgb{0x00FF00, 0xFFFFFF, 0xFF0000, 0x0000FF}));
    // (0+255+255+0)/4 red, (255+255+0+0)/4 green, (0+255+0+255)/4 blue
    EXPECT_EQ(Scaled(file, 1, 1), (Rgb{0x808080}));
    EXPECT_EQ(Scaled(file, 4, 2), (Rgb{0x00FF00, 0x00FF00, 0xFFFFFF, 0xFFFFFF, 0xFF0000, 0xFF0000,
                                       0x0000FF, 0x0000FF}));
    EXPECT_EQ(Scaled(file, 1, 2), (Rgb{0x80FF80, 0x800080}));
}

TEST(BitmapScaler, ReadsTopDownRowsInTheirOrder) {
    // One pixel a row, stored red then green: a negative height puts the first row on top.
    const ByteVec bits = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0};
    EXPECT_EQ(Scaled(Bitmap(1, -2, 24, 0, {}, bits), 1, 2), (Rgb{0xFF0000, 0x00FF00}));
    EXPECT_EQ(Scaled(Bitmap(1, 2, 24, 0, {}, bits), 1, 2), (Rgb{0x00FF00, 0xFF0000}));
}

TEST(BitmapScaler, ReadsEveryBitCount) {
    const ByteVec mono = Palette({0x000000, 0xFFFFFF}, 2);
    // 1 bpp, 8 x 1: 1010 0000
    EXPECT_EQ(Scaled(Bitmap(4, 1, 1, 0, mono, {0xA0, 0, 0, 0}), 4, 1),
              (Rgb{0xFFFFFF, 0, 0xFFFFFF, 0}));
    // 4 bpp with a two-colour table: index 2 and above are black.
    EXPECT_EQ(
        Scaled(Bitmap(3, 1, 4, 0, Palette({0x112233, 0x445566}, 2), {0x01, 0x20, 0, 0}, 2), 3, 1),
        (Rgb{0x112233, 0x445566, 0}));
    EXPECT_EQ(Scaled(Bitmap(2, 1, 8, 0, Palette({0x010203, 0x0A0B0C}, 256), {1, 0, 0, 0}), 2, 1),
              (Rgb{0x0A0B0C, 0x010203}));
    // 16 bpp without masks is 5-5-5: 0x7C00 red, 0x001F blue.
    EXPECT_EQ(Scaled(Bitmap(2, 1, 16, 0, {}, {0x00, 0x7C, 0x1F, 0x00}), 2, 1),
              (Rgb{0xFF0000, 0x0000FF}));
    // 16 bpp 5-6-5 bit fields: 0x07E0 is full green.
    ByteVec masks565;
    for (const std::uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) Put32(masks565, m);
    EXPECT_EQ(Scaled(Bitmap(2, 1, 16, 3, masks565, {0xE0, 0x07, 0x00, 0xF8}), 2, 1),
              (Rgb{0x00FF00, 0xFF0000}));
    // 32 bpp: BGRX, the fourth byte ignored; with bit fields, the masks say where.
    EXPECT_EQ(Scaled(Bitmap(1, 1, 32, 0, {}, {0x30, 0x20, 0x10, 0x77}), 1, 1), (Rgb{0x102030}));
    ByteVec swapped;
    for (const std::uint32_t m : {0x000000FFu, 0x0000FF00u, 0x00FF0000u}) Put32(swapped, m);
    EXPECT_EQ(Scaled(Bitmap(1, 1, 32, 3, swapped, {0x30, 0x20, 0x10, 0}), 1, 1), (Rgb{0x302010}));
}

TEST(BitmapScaler, WidensNarrowChannelsAsGdiDoes) {
    // Values as GDI's own conversion gives them (StretchDIBits into a 32 bpp picture, read
    // under Wine): the channel's bits shifted up and copied once into the low bits.
    auto masks = [](std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
        ByteVec out;
        for (const std::uint32_t m : {red, green, blue}) Put32(out, m);
        return out;
    };
    struct Case {
        const char* name;
        std::uint32_t compression;
        ByteVec masks;
        ByteVec bits;  // two pixels
        Rgb want;
    };
    const Case cases[] = {
        {"5-5-5: (1, 4, 16) and (31, 15, 30)",
         0,
         {},
         {0x90, 0x04, 0xFE, 0x7D},
         {0x082184, 0xFF7BF7}},
        {"5-6-5: (1, 1, 4) and (16, 17, 31)",
         3,
         masks(0xF800, 0x07E0, 0x001F),
         {0x24, 0x08, 0x3F, 0x82},
         {0x080421, 0x8445FF}},
        {"4-4-4: (15, 5, 1) and (0, 8, 0)",
         3,
         masks(0x0F00, 0x00F0, 0x000F),
         {0x51, 0x0F, 0x80, 0x00},
         {0xFF5511, 0x008800}},
        {"1 bit each: set and clear",
         3,
         masks(0x8000, 0x4000, 0x0001),
         {0x01, 0xC0, 0, 0},
         {0xC0C0C0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Scaled(Bitmap(2, 1, 16, c.compression, c.masks, c.bits), 2, 1), c.want);
    }
}

TEST(BitmapScaler, ReadsRunLengthCodes) {
    const ByteVec palette = Palette({0, 0xFF0000, 0x00FF00, 0x0000FF}, 256);
    // RLE8, 4 x 3, bottom-up: bottom row 2 red + end of row; middle row: a delta of 1 right
    // (the first pixel stays black), then literal green, blue; top row skipped by the end.
    const ByteVec rle8 = {2, 1, 0, 0, 0, 2, 1, 0, 0, 3, 2, 3, 1, 0, 0, 1};
    EXPECT_EQ(Scaled(Bitmap(4, 3, 8, 1, palette, rle8), 4, 3),
              (Rgb{0, 0, 0, 0,                       // top: never written
                   0, 0x00FF00, 0x0000FF, 0xFF0000,  // middle
                   0xFF0000, 0xFF0000, 0, 0}));      // bottom
    // RLE4, 4 x 1: a run of 3 alternating 1 and 2, then a literal of one 3.
    const ByteVec rle4 = {3, 0x12, 0, 3, 0x30, 0, 0, 1};
    EXPECT_EQ(
        Scaled(Bitmap(4, 1, 4, 2, Palette({0, 0xFF0000, 0x00FF00, 0x0000FF}, 16), rle4), 4, 1),
        (Rgb{0xFF0000, 0x00FF00, 0xFF0000, 0x0000FF}));
    // Runs past the row's end and a stream cut short are cut off, not read past.
    EXPECT_EQ(Scaled(Bitmap(2, 1, 8, 1, palette, {200, 1, 0, 40}), 2, 1),
              (Rgb{0xFF0000, 0xFF0000}));
}

TEST(BitmapScaler, OneReadServesSeveralSizes) {
    const ByteVec file = Bitmap(2, 1, 24, 0, {}, {0, 0, 0xFF, 0xFF, 0, 0, 0, 0});
    const ParsedIconFile parsed = ParseIconFile(file);
    ASSERT_TRUE(parsed.bitmap);
    const auto pictures = ScaleBitmap(*parsed.bitmap, {{32, 32}, {16, 16}, {0, 0}});
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(pictures[0].bgra.size(), 32u * 32u);
    EXPECT_EQ(pictures[0].bgra[0], kOpaque | 0xFF0000);
    EXPECT_EQ(pictures[1].bgra[15], kOpaque | 0x0000FF);
    EXPECT_TRUE(pictures[2].bgra.empty());
}

TEST(BitmapScaler, APictureAtThePixelLimitNeedsNoMoreThanARow) {
    // 16384 x 16384 claimed by a few bytes of run-length code: black, and quickly.
    ByteVec file = Bitmap(16384, 16384, 8, 1, Palette({0xFFFFFF}, 256), {4, 0, 0, 1});
    EXPECT_EQ(Scaled(file, 2, 2), (Rgb{0, 0, 0, 0}));
    Set32(file, 18, 16385);  // one column more is over the limit
    EXPECT_THROW(ParseIconFile(file), IconFormatError);
}

}  // namespace
}  // namespace tavolin
