/*
 * Checks the bytes that WriteIconFile makes from an IconPixels value, by parsing them here and
 * without loading the icon through the system. Pattern derives colour, alpha and mask from the
 * coordinates, so a test can work out what it expects from x and y alone. ReadPixel then finds a
 * pixel through the offset and sizes stored in the written file, which ties header and pixel data
 * together. The remaining checks compare header fields at fixed offsets or pass buffers and sizes
 * that must be refused.
 */
#include "library/IconFileWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tavolin {
namespace {

// Little-endian read; at() throws on a file that is too short, so a missing byte ends the test
// instead of being read out of bounds.
std::uint32_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b.at(at) | (b.at(at + 1) << 8);
}
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return U16(b, at) | (U16(b, at + 2) << 16);
}

// A test image whose every pixel differs: blue = x, green = y, red = x ^ y, alpha as given;
// the mask marks the pixels where (x + y) % 3 == 0 transparent.
IconPixels Pattern(int w, int h, RowOrder rows, bool withAlpha) {
    IconPixels p;
    p.width = w;
    p.height = h;
    p.rows = rows;
    p.bgra.resize(static_cast<std::size_t>(w) * h * 4);
    p.mask.assign(MaskStride(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        // Only the storage row depends on the order; the colours below use the picture's y. With h
        // = 16 and BottomUp, y = 0 is stored in row 15, so both orders describe the same picture.
        const int row = rows == RowOrder::TopDown ? y : h - 1 - y;
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = &p.bgra[(static_cast<std::size_t>(row) * w + x) * 4];
            px[0] = static_cast<std::uint8_t>(x);
            px[1] = static_cast<std::uint8_t>(y);
            px[2] = static_cast<std::uint8_t>(x ^ y);
            px[3] = withAlpha ? static_cast<std::uint8_t>((x * 7 + y) % 256) : 0;
            // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x80 >> 2 = 0x20 in
            // byte 1 of the row.
            if ((x + y) % 3 == 0)
                p.mask[row * MaskStride(w) + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
    return p;
}

// Reads pixel (x, y), y counted from the top, out of a written file by the .ico rules.
struct FilePixel {
    std::uint8_t b, g, r, a;
    bool masked;
};
FilePixel ReadPixel(const std::vector<std::uint8_t>& file, int x, int y) {
    // Offset 18 is the last field of the first directory entry: 6 bytes of ICONDIR plus 12 into
    // the entry.
    const std::size_t image = U32(file, 18);
    const int w = static_cast<int>(U32(file, image + 4));
    // The stored height covers colour and mask rows, so 32 in the file means a picture 16 rows
    // high.
    const int h = static_cast<int>(U32(file, image + 8)) / 2;
    // The header starts with its own size, and at 32 bpp no palette follows, so the colour bits
    // begin right after it.
    const std::size_t bits = image + U32(file, image);
    const std::size_t fileRow = static_cast<std::size_t>(h - 1 - y);
    const std::size_t px = bits + (fileRow * w + x) * 4;
    // The mask follows all colour rows, and its rows are padded to 32 bits: a width of 33 gives
    // (33 + 31) / 32 * 4 = 8 bytes.
    const std::size_t maskRow = bits + static_cast<std::size_t>(w) * 4 * h +
                                fileRow * ((static_cast<std::size_t>(w) + 31) / 32 * 4);
    const bool masked = (file.at(maskRow + x / 8) >> (7 - x % 8)) & 1;
    return {file.at(px), file.at(px + 1), file.at(px + 2), file.at(px + 3), masked};
}

TEST(IconFileWriter, WritesOneThirtyTwoBitEntryForEachSize) {
    struct Case {
        int side;
        std::uint8_t sizeByte;  // what ICONDIRENTRY holds (0 means 256)
        std::size_t maskStride;
    };
    // A side of 48 needs 6 mask bytes per row, padded to 8; 256 does not fit the size byte and is
    // stored as 0.
    const Case cases[] = {{16, 16, 4}, {32, 32, 4}, {48, 48, 8}, {256, 0, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        const auto file = WriteIconFile(Pattern(c.side, c.side, RowOrder::TopDown, true));
        const std::size_t pixels = static_cast<std::size_t>(c.side) * c.side;
        // For side 16 this is 40 + 1024 + 64 = 1128 bytes, and the whole file has 1150.
        const std::size_t imageBytes = 40 + pixels * 4 + c.maskStride * c.side;
        ASSERT_EQ(file.size(), 6 + 16 + imageBytes);
        // ICONDIR
        EXPECT_EQ(U16(file, 0), 0u);
        EXPECT_EQ(U16(file, 2), 1u);  // icon, not cursor
        EXPECT_EQ(U16(file, 4), 1u);
        // ICONDIRENTRY
        EXPECT_EQ(file[6], c.sizeByte);
        EXPECT_EQ(file[7], c.sizeByte);
        EXPECT_EQ(file[8], 0);
        EXPECT_EQ(file[9], 0);
        EXPECT_EQ(U16(file, 10), 1u);
        EXPECT_EQ(U16(file, 12), 32u);
        EXPECT_EQ(U32(file, 14), imageBytes);
        EXPECT_EQ(U32(file, 18), 22u);
        // BITMAPINFOHEADER: colour and mask rows counted together in the height.
        EXPECT_EQ(U32(file, 22), 40u);
        EXPECT_EQ(U32(file, 26), static_cast<std::uint32_t>(c.side));
        EXPECT_EQ(U32(file, 30), static_cast<std::uint32_t>(c.side) * 2);
        EXPECT_EQ(U16(file, 34), 1u);
        EXPECT_EQ(U16(file, 36), 32u);
        EXPECT_EQ(U32(file, 38), 0u);  // BI_RGB
    }
}

TEST(IconFileWriter, KeepsEveryPixelAlphaAndMaskBitInEitherRowOrder) {
    for (const RowOrder order : {RowOrder::TopDown, RowOrder::BottomUp}) {
        for (const int side : {16, 48, 256}) {
            SCOPED_TRACE(testing::Message()
                         << "side " << side << " bottom-up " << (order == RowOrder::BottomUp));
            const auto file = WriteIconFile(Pattern(side, side, order, true));
            int wrong = 0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    const FilePixel p = ReadPixel(file, x, y);
                    // Mismatches are counted, so a broken image gives one failure with a total and
                    // not up to 65536 messages.
                    wrong += p.b != static_cast<std::uint8_t>(x) ||
                             p.g != static_cast<std::uint8_t>(y) ||
                             p.r != static_cast<std::uint8_t>(x ^ y) ||
                             p.a != static_cast<std::uint8_t>((x * 7 + y) % 256) ||
                             p.masked != ((x + y) % 3 == 0);
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(IconFileWriter, TakesAlphaFromTheMaskWhenTheIconHasNone) {
    const auto file = WriteIconFile(Pattern(32, 32, RowOrder::TopDown, false));
    int wrong = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const FilePixel p = ReadPixel(file, x, y);
            const bool transparent = (x + y) % 3 == 0;
            // Pattern left every alpha byte 0 here, so the writer must give 0 under a set mask bit
            // and 255 elsewhere, with the mask itself unchanged.
            wrong += p.a != (transparent ? 0 : 255) || p.masked != transparent ||
                     p.b != static_cast<std::uint8_t>(x) || p.g != static_cast<std::uint8_t>(y);
        }
    EXPECT_EQ(wrong, 0);
}

TEST(IconFileWriter, KeepsAlphaAsItIsWhenOnePixelCarriesAny) {
    // A single non-zero alpha byte means the icon has an alpha channel: fully transparent
    // pixels stay transparent even where the mask says opaque.
    IconPixels p = Pattern(16, 16, RowOrder::TopDown, false);
    // Alpha byte of pixel (4, 5). The mask marks that pixel transparent, as 4 + 5 is divisible by
    // 3, so reading back 1 also shows that the mask does not force alpha to 0.
    p.bgra[(5 * 16 + 4) * 4 + 3] = 1;
    const auto file = WriteIconFile(p);
    EXPECT_EQ(ReadPixel(file, 4, 5).a, 1);
    EXPECT_EQ(ReadPixel(file, 1, 0).a, 0);  // mask 0 here, yet alpha is not made 255
    EXPECT_FALSE(ReadPixel(file, 1, 0).masked);
}

TEST(IconFileWriter, WritesNonSquareAndOddWidths) {
    const auto file = WriteIconFile(Pattern(33, 7, RowOrder::TopDown, true));
    EXPECT_EQ(file[6], 33);
    EXPECT_EQ(file[7], 7);
    EXPECT_EQ(U32(file, 30), 14u);
    EXPECT_EQ(file.size(), 22 + 40 + 33u * 7 * 4 + 8u * 7);  // mask rows of 33 bits take 8 bytes
    const FilePixel p = ReadPixel(file, 32, 6);
    EXPECT_EQ(p.b, 32);
    EXPECT_EQ(p.g, 6);
    EXPECT_FALSE(p.masked);  // (32 + 6) % 3 != 0
    // Pixel 32 is alone in the fifth mask byte of its row, so this fails if the row is cut to 4
    // bytes.
    EXPECT_TRUE(ReadPixel(file, 32, 1).masked);
}

TEST(IconFileWriter, RefusesWhatNoIconFileCanHold) {
    EXPECT_THROW(WriteIconFile(IconPixels{}), IconWriteError);
    IconPixels tooWide = Pattern(16, 16, RowOrder::TopDown, true);
    tooWide.width = 257;
    EXPECT_THROW(WriteIconFile(tooWide), IconWriteError);
    IconPixels shortColour = Pattern(16, 16, RowOrder::TopDown, true);
    // One byte short of the 16 * 16 * 4 = 1024 that the dimensions call for; the size must match
    // even when only a single byte is missing.
    shortColour.bgra.pop_back();
    EXPECT_THROW(WriteIconFile(shortColour), IconWriteError);
    IconPixels shortMask = Pattern(16, 16, RowOrder::TopDown, true);
    shortMask.mask.pop_back();
    EXPECT_THROW(WriteIconFile(shortMask), IconWriteError);
}

}  // namespace
}  // namespace tavolin
