// The PNG walker that stands before the system's decoder: what it refuses, what it lets
// through, what it counts a zlib stream to inflate to and the bytes it hands over.
#include "library/PngChunks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "library/IconFileParser.h"
#include "library/PngBuilders.h"

namespace tavolin {
namespace {

using fixtures::ByteVec;
using fixtures::PngChunk;
using fixtures::PngHeaderData;
using fixtures::PngOf;

// 16 x 16 RGBA rows (1,040 bytes of filtered data) of a few colours, compressed by zlib at its
// best: one block of dynamic codes, and one of the fixed codes.
const ByteVec kDynamicRows = {
    0x78, 0xDA, 0x7D, 0x92, 0x5B, 0x0E, 0xC3, 0x30, 0x08, 0x04, 0xFD, 0x3A, 0x87, 0xCF, 0xDA,
    0xE3, 0xE5, 0x4C, 0xFE, 0x49, 0x4B, 0xA5, 0xAD, 0xA6, 0x2B, 0x88, 0x25, 0x64, 0x8C, 0x1D,
    0x32, 0xB0, 0xB4, 0x7D, 0xED, 0xFB, 0xDA, 0xFB, 0xD6, 0x2E, 0xF3, 0xB3, 0x62, 0x1E, 0xEF,
    0xED, 0xB3, 0x14, 0x0C, 0x5F, 0x17, 0x0D, 0x8B, 0x67, 0x4F, 0x30, 0x22, 0x10, 0x17, 0xE7,
    0x9C, 0x17, 0x13, 0x91, 0x8C, 0x89, 0x15, 0x8B, 0xF7, 0x61, 0x53, 0x58, 0xB4, 0x0A, 0x3D,
    0x7B, 0xB3, 0xFC, 0x6F, 0x5E, 0x6B, 0x56, 0x82, 0xA8, 0xBE, 0xBB, 0x50, 0x58, 0x7B, 0x76,
    0xE6, 0x1E, 0x71, 0xF9, 0x3D, 0xEB, 0xBA, 0xFB, 0x8E, 0xCD, 0xD8, 0x60, 0xA3, 0xB8, 0xD3,
    0xF7, 0x9E, 0x90, 0x6E, 0xEA, 0x81, 0x54, 0xA0, 0x74, 0xEA, 0xB6, 0x4B, 0xA8, 0xB2, 0xC3,
    0x16, 0xF1, 0x9E, 0x54, 0xA8, 0x06, 0xEC, 0x6F, 0x50, 0x2A, 0xDD, 0x7D, 0xD8, 0x58, 0x62,
    0xF7, 0xAE, 0x13, 0x8F, 0x5D, 0x67, 0x02, 0x0E, 0xDE, 0x78, 0xC2, 0xF4, 0xF2, 0xB2, 0x12,
    0xA6, 0x23, 0x3B, 0x62, 0x25, 0xA7, 0x48, 0x16, 0x07, 0xC4, 0x71, 0xA5, 0x02, 0x25, 0x55,
    0xB9, 0xBF, 0x6F, 0x32, 0xEC, 0x0C, 0xBF, 0x52, 0xE8, 0x0D, 0xA9, 0x85, 0xC4, 0xA6};
const ByteVec kFixedRows = {
    0x78, 0x01, 0x63, 0x90, 0x3B, 0x21, 0xF7, 0xFF, 0x84, 0x9C, 0xDC, 0x7F, 0x18, 0x0D, 0xC3,
    0xE8, 0x7C, 0x98, 0x18, 0xBA, 0x38, 0x23, 0x03, 0x10, 0xC0, 0x04, 0x41, 0x6C, 0x98, 0x04,
    0x03, 0x12, 0x40, 0xE6, 0xA3, 0x1B, 0xC0, 0x04, 0x12, 0x00, 0x49, 0xFC, 0xFA, 0xF5, 0xAB,
    0x01, 0xD9, 0x20, 0x64, 0x97, 0x21, 0x1B, 0x0C, 0x13, 0x03, 0xA9, 0x07, 0x61, 0x66, 0x98,
    0xB3, 0x90, 0x31, 0x2E, 0xA7, 0x63, 0x53, 0xC3, 0x82, 0x6E, 0x1B, 0xBA, 0x5F, 0xB1, 0x79,
    0x01, 0xE6, 0x2A, 0x30, 0x0D, 0x73, 0x0A, 0xB2, 0xDF, 0xB1, 0xF1, 0x91, 0x69, 0x90, 0x38,
    0x8C, 0xCD, 0x88, 0x2D, 0xD4, 0xD1, 0xD9, 0xE8, 0xCE, 0x46, 0x16, 0x63, 0x42, 0x0E, 0x28,
    0x64, 0x1A, 0x99, 0x8D, 0x1E, 0x26, 0xC8, 0xAE, 0x63, 0x86, 0x29, 0x80, 0xC5, 0x02, 0x72,
    0xD4, 0xC1, 0x42, 0x1B, 0x3D, 0x0A, 0x61, 0xDE, 0x06, 0x61, 0x16, 0x64, 0xE7, 0xE1, 0x8B,
    0x05, 0x5C, 0x09, 0x0C, 0x25, 0xA1, 0xE0, 0x8A, 0x77, 0xF4, 0xC4, 0x86, 0xEC, 0x45, 0x46,
    0xF4, 0x50, 0x47, 0x76, 0x1E, 0x72, 0xA8, 0x23, 0x1B, 0x80, 0x9C, 0xF0, 0x98, 0xF0, 0x39,
    0x13, 0xDD, 0x7B, 0xD8, 0xBC, 0xC0, 0x8C, 0xEE, 0x64, 0x74, 0x27, 0xE2, 0x8A, 0x4E, 0x98,
    0x4B, 0x58, 0x90, 0x13, 0x08, 0xBA, 0x73, 0x61, 0xB1, 0x80, 0x1C, 0xA5, 0x30, 0xEF, 0xC2,
    0xF5, 0x60, 0x73, 0x36, 0x36, 0xE7, 0xE3, 0x8A, 0x21, 0x00, 0xA9, 0x85, 0xC4, 0xA6};
constexpr std::uint64_t kRowsBytes = 16 * (1 + 16 * 4);

ByteVec Header(std::uint32_t side = 16, std::uint8_t depth = 8, std::uint8_t colorType = 6,
               std::uint8_t interlace = 0) {
    return PngChunk("IHDR", PngHeaderData(side, side, depth, colorType, interlace));
}

// A chunk whose length field says `claimed` while `held` bytes follow it.
ByteVec LyingChunk(const char* type, std::uint32_t claimed, std::size_t held) {
    ByteVec chunk = PngChunk(type, ByteVec(held, 'x'));
    for (int i = 0; i < 4; ++i) chunk[i] = static_cast<std::uint8_t>(claimed >> (24 - 8 * i));
    return chunk;
}

ByteVec Sound() {
    return PngOf({Header(), PngChunk("IDAT", kDynamicRows), PngChunk("IEND", {})});
}

TEST(PngChunks, RefusesAPngNoDecoderShouldSee) {
    const ByteVec idat = PngChunk("IDAT", kDynamicRows);
    const ByteVec end = PngChunk("IEND", {});
    const ByteVec sound = Sound();
    const struct {
        const char* name;
        ByteVec png;
    } cases[] = {
        {"a tEXt claiming 0x7FFFFFF0 bytes", PngOf({Header(), LyingChunk("tEXt", 0x7FFFFFF0, 4)})},
        {"a length over 2^31 - 1", PngOf({Header(), LyingChunk("prIv", 0x80000000, 0), idat, end})},
        {"an IDAT one byte past the end",
         ByteVec(sound.begin(), sound.end() - static_cast<std::ptrdiff_t>(end.size()) - 1)},
        {"cut inside a chunk's length", ByteVec(sound.begin(), sound.begin() + 8 + 25 + 3)},
        {"no IHDR first", PngOf({PngChunk("tEXt", {'a'}), Header(), idat, end})},
        {"an IHDR of 12 bytes", PngOf({PngChunk("IHDR", ByteVec(12, 1)), idat, end})},
        {"a second IHDR", PngOf({Header(), Header(), idat, end})},
        {"a width of 0", PngOf({Header(0), idat, end})},
        {"a side over the icon cap", PngOf({Header(kMaxIconImageSide + 1), idat, end})},
        {"grey of 3 bits", PngOf({Header(16, 3, 0), idat, end})},
        {"RGB of 4 bits", PngOf({Header(16, 4, 2), idat, end})},
        {"a palette of 16 bits", PngOf({Header(16, 16, 3), idat, end})},
        {"grey and alpha of 4 bits", PngOf({Header(16, 4, 4), idat, end})},
        {"RGBA of 2 bits", PngOf({Header(16, 2, 6), idat, end})},
        {"colour type 1", PngOf({Header(16, 8, 1), idat, end})},
        {"colour type 7", PngOf({Header(16, 8, 7), idat, end})},
        {"interlace method 2", PngOf({Header(16, 8, 6, 2), idat, end})},
        {"an unknown critical chunk", PngOf({Header(), PngChunk("ABCD", {}), idat, end})},
        {"a chunk type with a digit", PngOf({Header(), PngChunk("tE1t", {}), idat, end})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(CheckPngChunks(c.png), IconFormatError);
    }
    // The compression and filter methods, which the helper cannot set.
    for (const std::size_t at : {8u + 8 + 10, 8u + 8 + 11}) {
        ByteVec png = sound;
        png[at] = 1;
        EXPECT_THROW(CheckPngChunks(png), IconFormatError) << at;
    }
}

TEST(PngChunks, LetsThroughWhatDecodersRead) {
    const ByteVec idat = PngChunk("IDAT", kDynamicRows);
    const ByteVec end = PngChunk("IEND", {});
    const struct {
        const char* name;
        ByteVec png;
    } cases[] = {
        {"ancillary chunks of every kind",
         PngOf({Header(), PngChunk("tEXt", {'k', 0, 'v'}), PngChunk("prIv", ByteVec(300, 7)), idat,
                PngChunk("zzZz", {}), end})},
        {"anything after IEND",
         [&] {
             ByteVec png = PngOf({Header(), idat, end});
             png.insert(png.end(), {0xFF, 0xFF, 0xFF, 0xF0, 'A', 'B'});
             return png;
         }()},
        {"no IEND at all", PngOf({Header(), idat})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PngHeader header = CheckPngChunks(c.png);
        EXPECT_EQ(header.width, 16u);
        EXPECT_EQ(header.height, 16u);
    }
    // Every colour type at every depth it allows.
    const struct {
        std::uint8_t colorType;
        std::vector<std::uint8_t> depths;
    } kinds[] = {
        {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    for (const auto& kind : kinds)
        for (const std::uint8_t depth : kind.depths)
            EXPECT_NO_THROW(
                CheckPngChunks(PngOf({Header(16, depth, kind.colorType, 1), idat, end})))
                << int{kind.colorType} << " at " << int{depth};
}

TEST(PngChunks, ImageDataIsCountedRowByRowAndPassByPass) {
    const struct {
        PngHeader header;
        std::uint64_t bytes;
    } cases[] = {
        {{16, 16, 8, 6, 0}, 16 * 65},
        {{3, 1, 1, 0, 0}, 2},  // 3 bits in one byte, and the filter byte
        {{1, 1, 16, 0, 0}, 3},
        {{1024, 1024, 16, 6, 0}, 1024ull * (1 + 1024 * 8)},
        {{8, 8, 8, 6, 1}, 271},  // the seven passes: 5 + 5 + 9 + 18 + 34 + 68 + 132
        {{1, 1, 8, 6, 1}, 5},    // only the first pass has a pixel
        {{5, 3, 4, 3, 1}, 17},   // 2 + 2 + 0 + 2 + 3 + 4 + 4
    };
    for (const auto& c : cases)
        EXPECT_EQ(PngImageDataBytes(c.header), c.bytes)
            << c.header.width << " x " << c.header.height << " interlace "
            << int{c.header.interlace};
}

TEST(PngChunks, CountsWhatAStreamInflatesToExactly) {
    const struct {
        const char* name;
        ByteVec stream;
        std::uint64_t inflated;
    } cases[] = {
        {"dynamic codes", kDynamicRows, kRowsBytes},
        {"fixed codes", kFixedRows, kRowsBytes},
        {"stored blocks", fixtures::StoredZlibStream(ByteVec(70000, 3)), 70000},
        {"matches of 258 bytes", fixtures::ZeroBombZlib(5000), 1 + 258 * 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CountInflated(c.stream, c.inflated), InflatedSize::Within);
        EXPECT_EQ(CountInflated(c.stream, c.inflated - 1), InflatedSize::Over);
    }
}

// A broken or cut stream is left to the decoder, which stops at the break: only a stream that
// really gives more than the limit is over it.
TEST(PngChunks, ABrokenStreamIsNotOverItsLimit) {
    ByteVec badHeader = kDynamicRows;
    badHeader[1] ^= 1;
    ByteVec presetDictionary{0x78, 0xBB, 0, 0, 0, 0};
    ByteVec cut(kDynamicRows.begin(), kDynamicRows.begin() + 40);
    for (const ByteVec* stream : {&badHeader, &presetDictionary})
        EXPECT_EQ(CountInflated(*stream, 10), InflatedSize::Within);
    EXPECT_EQ(CountInflated(cut, kRowsBytes - 1), InflatedSize::Within);
    EXPECT_EQ(CountInflated({}, 0), InflatedSize::Within);
    // The bomb cut after a few bytes still counts what it gave before the cut.
    const ByteVec bomb = fixtures::ZeroBombZlib(100000);
    const ByteVec head(bomb.begin(), bomb.begin() + 200);
    EXPECT_EQ(CountInflated(head, 1000), InflatedSize::Over);
}

TEST(PngChunks, TheDecoderGetsOnlyThePixelChunks) {
    const ByteVec header = Header(16, 8, 3);
    const ByteVec palette = PngChunk("PLTE", {1, 2, 3, 4, 5, 6});
    const ByteVec transparency = PngChunk("tRNS", {0});
    // The stream split over two IDATs, as encoders often write it.
    const ByteVec firstIdat =
        PngChunk("IDAT", ByteVec(kDynamicRows.begin(), kDynamicRows.begin() + 50));
    const ByteVec secondIdat =
        PngChunk("IDAT", ByteVec(kDynamicRows.begin() + 50, kDynamicRows.end()));
    const ByteVec end = PngChunk("IEND", {});
    // 16 x 16 at 8 bits of palette needs 272 bytes; these rows are RGBA, 1,040.
    const ByteVec rgbaHeader = Header(16, 8, 6);
    // A suggested palette, which an RGBA image may have, and the stream split over two IDATs
    // with other chunks between them: the decoder gets the stream as one IDAT.
    ByteVec withJunk = PngOf({rgbaHeader, PngChunk("tEXt", ByteVec(5000, 'j')), palette,
                              PngChunk("gAMA", {0, 0, 0xB1, 0x8F}), firstIdat,
                              PngChunk("prIv", {1}), secondIdat, PngChunk("zTXt", {'z'}), end});
    withJunk.insert(withJunk.end(), 100, 0xEE);  // bytes after IEND
    std::vector<std::uint8_t> out{1, 2, 3};
    ASSERT_TRUE(SoundPngForDecoder(withJunk, out));
    EXPECT_EQ(out, PngOf({rgbaHeader, palette, PngChunk("IDAT", kDynamicRows), end}));
    const ByteVec paletteImage =
        PngOf({Header(16, 1, 3), palette, transparency,
               PngChunk("IDAT", fixtures::StoredZlibStream(ByteVec(48))), end});
    ASSERT_TRUE(SoundPngForDecoder(paletteImage, out));
    EXPECT_EQ(out, paletteImage);

    // The same data under a header that needs less of it: refused, and nothing handed over.
    const ByteVec overLong = PngOf({header, palette, firstIdat, secondIdat, end});
    EXPECT_FALSE(SoundPngForDecoder(overLong, out));
    EXPECT_TRUE(out.empty());
    // A bomb of 2 GB in a 2 MB stream is refused as soon as it passes what 256 x 256 needs.
    EXPECT_FALSE(SoundPngForDecoder(fixtures::IdatBombPng(1ull << 31), out));
}

}  // namespace
}  // namespace tavolin
