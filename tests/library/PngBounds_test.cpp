// Only what can be valid reaches the system's decoder: palettes and transparency no larger
// than any valid image has, a bounded number of chunks, and the image data only up to the end
// of its zlib stream. And the count of what a stream inflates to, fed in pieces over many IDAT
// chunks, against zlib's own inflate of the whole stream.
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "library/IconFileParser.h"
#include "library/PngBuilders.h"
#include "library/PngChunks.h"

namespace tavolin {
namespace {

using fixtures::ByteVec;
using fixtures::PngChunk;
using fixtures::PngHeaderData;
using fixtures::PngOf;

ByteVec Header(std::uint8_t colorType, std::uint8_t depth = 8) {
    return PngChunk("IHDR", PngHeaderData(16, 16, depth, colorType));
}

// 16 x 16 rows of `bytesPerPixel`, stored.
ByteVec Data(int bytesPerPixel) {
    return PngChunk("IDAT", fixtures::StoredZlibStream(ByteVec(16 * (1 + 16 * bytesPerPixel), 7)));
}

struct BoundCase {
    const char* name;
    std::uint8_t colorType;
    int bytesPerPixel;
    const char* type;  // the chunk before the data
    std::size_t allowed;
};

TEST(PngBounds, AChunkLargerThanAnyValidOneIsRefused) {
    const BoundCase cases[] = {
        {"palette of a palette image", 3, 1, "PLTE", 768},
        {"suggested palette of an RGB image", 2, 3, "PLTE", 768},
        {"transparency of a palette image", 3, 1, "tRNS", 256},
        {"transparency of a grey image", 0, 1, "tRNS", 2},
        {"transparency of an RGB image", 2, 3, "tRNS", 6},
        {"transparency of a grey image with alpha", 4, 2, "tRNS", 0},
        {"transparency of an RGBA image", 6, 4, "tRNS", 0},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteVec palette = PngChunk("PLTE", ByteVec(768, 1));
        auto png = [&](std::size_t size) {
            std::vector<ByteVec> chunks = {Header(c.colorType)};
            if (c.colorType == 3 && std::string(c.type) != "PLTE") chunks.push_back(palette);
            chunks.push_back(PngChunk(c.type, ByteVec(size, 2)));
            chunks.push_back(Data(c.bytesPerPixel));
            chunks.push_back(PngChunk("IEND", {}));
            return PngOf(chunks);
        };
        if (c.allowed > 0) {
            EXPECT_NO_THROW(CheckPngChunks(png(c.allowed)));
        }
        EXPECT_THROW(CheckPngChunks(png(c.allowed + 1)), IconFormatError);
        EXPECT_THROW(CheckPngChunks(png(48 << 20)), IconFormatError);
    }
}

TEST(PngBounds, AnImageOfTooManyChunksIsRefused) {
    auto png = [](std::uint64_t emptyChunks) {
        ByteVec bytes = PngOf({Header(6), Data(4)});
        const ByteVec empty = PngChunk("IDAT", {});
        for (std::uint64_t i = 0; i < emptyChunks; ++i)
            bytes.insert(bytes.end(), empty.begin(), empty.end());
        const ByteVec end = PngChunk("IEND", {});
        bytes.insert(bytes.end(), end.begin(), end.end());
        return bytes;
    };
    // IHDR, the data and IEND are three of the chunks.
    EXPECT_NO_THROW(CheckPngChunks(png(kMaxPngChunks - 3)));
    EXPECT_THROW(CheckPngChunks(png(kMaxPngChunks - 2)), IconFormatError);
}

TEST(PngBounds, TheDecoderGetsTheImageDataOnlyUpToItsStreamsEnd) {
    const ByteVec stream = fixtures::StoredZlibStream(ByteVec(16 * (1 + 16 * 4), 9));
    ByteVec withJunk = stream;
    withJunk.insert(withJunk.end(), 5000, 0xEE);
    const ByteVec expected = PngOf({Header(6), PngChunk("IDAT", stream), PngChunk("IEND", {})});
    const std::pair<const char*, ByteVec> cases[] = {
        {"junk in the same chunk",
         PngOf({Header(6), PngChunk("IDAT", withJunk), PngChunk("IEND", {})})},
        {"junk in IDATs after it",
         PngOf({Header(6), PngChunk("IDAT", stream), PngChunk("IDAT", ByteVec(5000, 0xEE)),
                PngChunk("IDAT", {}), PngChunk("IEND", {})})},
    };
    for (const auto& [name, png] : cases) {
        SCOPED_TRACE(name);
        std::vector<std::uint8_t> out;
        ASSERT_TRUE(SoundPngForDecoder(png, out));
        EXPECT_EQ(out, expected);
    }
}

// Empty stored blocks inflate to nothing: a stream of them longer than any encoder writes is
// refused before it is copied for the decoder.
TEST(PngBounds, AStreamLongerThanAnyEncoderWritesIsRefused) {
    const std::uint64_t needed = 16 * (1 + 16 * 4);
    auto png = [](std::uint64_t emptyBlocks) {
        ByteVec stream{0x78, 0x01};
        for (std::uint64_t i = 0; i < emptyBlocks; ++i)
            stream.insert(stream.end(), {0, 0, 0, 0xFF, 0xFF});
        const ByteVec rest = fixtures::StoredZlibStream(ByteVec(16 * (1 + 16 * 4), 9));
        stream.insert(stream.end(), rest.begin() + 2, rest.end());
        return PngOf({Header(6), PngChunk("IDAT", stream), PngChunk("IEND", {})});
    };
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(SoundPngForDecoder(png((MaxPngStreamBytes(needed) - 2000) / 5), out));
    EXPECT_FALSE(SoundPngForDecoder(png(MaxPngStreamBytes(needed) / 5), out));
    EXPECT_TRUE(out.empty());
}

// --- the count against zlib's own inflate of the whole stream

// What zlib inflates `stream` to, whole, up to its end or its break.
std::uint64_t InflatedByZlib(const ByteVec& stream) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return 0;
    std::vector<Bytef> out(1 << 16);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    std::uint64_t total = 0;
    for (int result = Z_OK; result == Z_OK;) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        result = inflate(&z, Z_FINISH);
        total += out.size() - z.avail_out;
        if (result == Z_BUF_ERROR && z.avail_out == 0) result = Z_OK;  // more output to come
    }
    inflateEnd(&z);
    return total;
}

ByteVec Compressed(const ByteVec& raw, int level) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    ByteVec out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

// Streams of every level, broken at random bytes and cut at random lengths, counted whole and
// (in a PNG) fed over IDAT chunks split at random points: the count is zlib's, to the byte,
// and the image handed to the decoder is the same however the data was split.
TEST(PngBounds, CountsAsZlibInflatesTheWholeStream) {
    std::mt19937 random(24);
    const std::uint64_t needed = 16 * (1 + 16 * 4);
    int compared = 0;
    for (int round = 0; round < 300; ++round) {
        ByteVec raw(needed);
        const unsigned runs = 1 + random() % 64;
        for (std::size_t i = 0; i < raw.size(); ++i)
            raw[i] = static_cast<std::uint8_t>(i * runs / raw.size() +
                                               (random() % 4 == 0 ? random() : 0));
        if (round % 5 == 0) raw.resize(raw.size() + random() % 300);  // more than the header needs
        ByteVec stream = Compressed(raw, static_cast<int>(round % 10));
        ASSERT_FALSE(stream.empty());
        if (round % 3 == 1)
            stream[random() % stream.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
        if (round % 3 == 2) stream.resize(random() % stream.size());
        SCOPED_TRACE(round);
        const std::uint64_t inflated = InflatedByZlib(stream);
        EXPECT_EQ(CountInflated(stream, inflated), InflatedSize::Within);
        if (inflated > 0) {
            EXPECT_EQ(CountInflated(stream, inflated - 1), InflatedSize::Over);
        }

        std::vector<ByteVec> whole = {Header(6), PngChunk("IDAT", stream), PngChunk("IEND", {})};
        std::vector<ByteVec> split = {Header(6)};
        for (std::size_t at = 0; at < stream.size();) {
            const std::size_t n = std::min<std::size_t>(stream.size() - at, random() % 40);
            split.push_back(
                PngChunk("IDAT", ByteVec(stream.begin() + at, stream.begin() + at + n)));
            at += n;
        }
        split.push_back(PngChunk("IEND", {}));
        std::vector<std::uint8_t> fromWhole, fromSplit;
        const bool sound = SoundPngForDecoder(PngOf(whole), fromWhole);
        EXPECT_EQ(sound, inflated <= needed);
        EXPECT_EQ(SoundPngForDecoder(PngOf(split), fromSplit), sound);
        EXPECT_EQ(fromSplit, fromWhole);
        ++compared;
    }
    EXPECT_EQ(compared, 300);
}

}  // namespace
}  // namespace tavolin
