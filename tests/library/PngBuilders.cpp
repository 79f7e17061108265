#include "library/PngBuilders.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace tavolin::fixtures {
namespace {

void Put32BE(ByteVec& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

void BitWriter::Bits(std::uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) Bit((value >> i) & 1);
}

void BitWriter::Code(std::uint32_t code, unsigned length) {
    for (unsigned i = length; i-- > 0;) Bit((code >> i) & 1);
}

void BitWriter::Flush() {
    if (used_ != 0) out_.push_back(byte_);
    byte_ = 0;
    used_ = 0;
}

void BitWriter::Bit(std::uint32_t bit) {
    byte_ |= static_cast<std::uint8_t>(bit << used_);
    if (++used_ == 8) Flush();
}

ByteVec PngChunk(std::string_view type, const ByteVec& data) {
    ByteVec out;
    Put32BE(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    Put32BE(out, static_cast<std::uint32_t>(
                     crc32(0, out.data() + 4, static_cast<uInt>(out.size() - 4))));
    return out;
}

ByteVec PngHeaderData(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth,
                      std::uint8_t colorType, std::uint8_t interlace) {
    ByteVec data;
    Put32BE(data, width);
    Put32BE(data, height);
    data.insert(data.end(), {bitDepth, colorType, 0, 0, interlace});
    return data;
}

ByteVec PngOf(const std::vector<ByteVec>& chunks) {
    ByteVec png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const ByteVec& chunk : chunks) png.insert(png.end(), chunk.begin(), chunk.end());
    return png;
}

ByteVec StoredZlibStream(const ByteVec& raw) {
    ByteVec out{0x78, 0x01};
    std::size_t at = 0;
    do {
        const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        out.push_back(at + n == raw.size() ? 1 : 0);
        out.insert(out.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                               static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    // The Adler-32 of the data, which decoders check at the end.
    Put32BE(out, static_cast<std::uint32_t>(
                     adler32(adler32(0, nullptr, 0), raw.data(), static_cast<uInt>(raw.size()))));
    return out;
}

ByteVec ZeroBombZlib(std::uint64_t pairs) {
    ByteVec out{0x78, 0xDA};
    BitWriter bits(out);
    bits.Bits(1, 1);  // the final block
    bits.Bits(2, 2);  // dynamic codes
    // Literal/length lengths: 285 (a match of 258) 1 bit, literal 0 and end-of-block 2 bits;
    // distances 1 and 2 one bit each. 286 + 2 lengths, sent with a code-length code of 18,
    // 2 and 1 in 2 bits, 0 and 17 in 3 (complete, as decoders require).
    bits.Bits(286 - 257, 5);
    bits.Bits(2 - 1, 5);
    bits.Bits(18 - 4, 4);  // code-length lengths in the order 16 17 18 0 8 7 9 6 10 5 11 4
                           // 12 3 13 2 14 1
    constexpr std::uint8_t kOrderLengths[18] = {0, 3, 2, 3, 0, 0, 0, 0, 0,
                                                0, 0, 0, 0, 0, 0, 2, 0, 2};
    for (std::uint8_t len : kOrderLengths) bits.Bits(len, 3);
    // Canonical codes of that code: 1 -> 00, 2 -> 01, 18 -> 10, 0 -> 110, 17 -> 111.
    const auto length1 = [&] { bits.Code(0b00, 2); };
    const auto length2 = [&] { bits.Code(0b01, 2); };
    const auto zeros = [&](unsigned n) {  // 11 to 138
        bits.Code(0b10, 2);
        bits.Bits(n - 11, 7);
    };
    length2();  // literal 0
    zeros(138);
    zeros(117);  // literals 1 to 255
    length2();   // end of block
    zeros(28);   // lengths 257 to 284
    length1();   // 285
    length1();   // distance 1
    length1();   // distance 2
    // Codes: 285 -> 0, literal 0 -> 10, end -> 11; distance 1 -> 0.
    bits.Code(0b10, 2);
    for (std::uint64_t i = 0; i < pairs; ++i) bits.Code(0b00, 2);
    bits.Code(0b11, 2);
    bits.Flush();
    // Adler-32 of 1 + 258 * pairs zeros: a stays 1, b grows by 1 per byte.
    const std::uint64_t count = 1 + 258 * pairs;
    Put32BE(out, static_cast<std::uint32_t>((count % 65521) << 16 | 1));
    return out;
}

ByteVec IdatBombPng(std::uint64_t inflated) {
    return PngOf({PngChunk("IHDR", PngHeaderData(256, 256, 8, 6)),
                  PngChunk("IDAT", ZeroBombZlib((inflated - 1) / 258)), PngChunk("IEND", {})});
}

ByteVec TextChunkPng(std::uint32_t claimed, std::uint32_t held) {
    ByteVec text;
    if (claimed == held) {
        text = PngChunk("tEXt", ByteVec(held, 'x'));
    } else {
        Put32BE(text, claimed);
        text.insert(text.end(), {'t', 'E', 'X', 't'});
        text.insert(text.end(), held, 'x');
    }
    ByteVec rows;
    for (int y = 0; y < 16; ++y) {
        rows.push_back(0);
        for (int x = 0; x < 16; ++x) rows.insert(rows.end(), {40, 80, 160, 255});
    }
    return PngOf({PngChunk("IHDR", PngHeaderData(16, 16, 8, 6)), text,
                  PngChunk("IDAT", StoredZlibStream(rows)), PngChunk("IEND", {})});
}

namespace {

std::vector<ByteVec> SoundChunks() {
    ByteVec rows;
    for (int y = 0; y < 16; ++y) {
        rows.push_back(0);
        for (int x = 0; x < 16; ++x) rows.insert(rows.end(), {30, 60, 90, 255});
    }
    return {PngChunk("IHDR", PngHeaderData(16, 16, 8, 6)),
            PngChunk("IDAT", StoredZlibStream(rows))};
}

ByteVec PaletteImage(const ByteVec& palette, const ByteVec& transparency) {
    return PngOf({PngChunk("IHDR", PngHeaderData(16, 16, 8, 3)), PngChunk("PLTE", palette),
                  PngChunk("tRNS", transparency),
                  PngChunk("IDAT", StoredZlibStream(ByteVec(16 * 17, 0))), PngChunk("IEND", {})});
}

}  // namespace

ByteVec PngWithPaletteOf(std::uint32_t size) {
    return PaletteImage(ByteVec(size, 0x40), {0x80});
}

ByteVec PngWithTransparencyOf(std::uint32_t size) {
    return PaletteImage({1, 2, 3}, ByteVec(size, 0x80));
}

ByteVec PngWithJunkAfterItsStream(std::uint32_t junk) {
    std::vector<ByteVec> chunks = SoundChunks();
    ByteVec data(chunks[1].begin() + 8, chunks[1].end() - 4);
    data.resize(data.size() + junk, 0xEE);
    chunks[1] = PngChunk("IDAT", data);
    chunks.push_back(PngChunk("IEND", {}));
    return PngOf(chunks);
}

ByteVec PngWithEmptyDataChunks(std::uint32_t count) {
    ByteVec png = PngOf(SoundChunks());
    const ByteVec empty = PngChunk("IDAT", {});
    png.reserve(png.size() + (count + 1) * empty.size());
    for (std::uint32_t i = 0; i < count; ++i) png.insert(png.end(), empty.begin(), empty.end());
    const ByteVec end = PngChunk("IEND", {});
    png.insert(png.end(), end.begin(), end.end());
    return png;
}

ByteVec PngEndedAfterItsData() {
    std::vector<ByteVec> chunks = SoundChunks();
    chunks.push_back(PngChunk("IEND", {}));
    return PngOf(chunks);
}

ByteVec PngWithTextPastTheEnd() {
    std::vector<ByteVec> chunks = SoundChunks();
    chunks.push_back({0, 0, 0, 100, 't', 'E', 'X', 't', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'});
    return PngOf(chunks);
}

ByteVec PngWithUnknownCriticalChunk() {
    std::vector<ByteVec> chunks = SoundChunks();
    chunks.push_back(PngChunk("QUUX", ByteVec(8, 1)));
    chunks.push_back(PngChunk("IEND", {}));
    return PngOf(chunks);
}

}  // namespace tavolin::fixtures
