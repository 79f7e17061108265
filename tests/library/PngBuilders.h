#pragma once
// PNG streams for the tests of the PNG walker and of the files built to attack it: chunks
// with their CRCs, zlib streams of every deflate block kind, and the bombs (a chunk that
// claims gigabytes, image data that inflates to gigabytes).
#include <cstdint>
#include <string_view>
#include <vector>

#include "support/TestHelpers.h"

namespace tavolin::fixtures {

using test::ByteVec;

// Writes deflate's bits: fields least significant bit first, Huffman codes most
// significant bit first.
class BitWriter {
  public:
    explicit BitWriter(ByteVec& out) : out_(out) {}
    void Bits(std::uint32_t value, unsigned count);
    void Code(std::uint32_t code, unsigned length);
    void Flush();

  private:
    void Bit(std::uint32_t bit);
    ByteVec& out_;
    std::uint8_t byte_ = 0;
    unsigned used_ = 0;
};

// One chunk: length, type, data and its CRC.
ByteVec PngChunk(std::string_view type, const ByteVec& data);
// The 13 data bytes of an IHDR.
ByteVec PngHeaderData(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth,
                      std::uint8_t colorType, std::uint8_t interlace = 0);
// The PNG signature followed by `chunks` (each a whole PngChunk).
ByteVec PngOf(const std::vector<ByteVec>& chunks);

// A zlib stream of stored blocks holding `raw`.
ByteVec StoredZlibStream(const ByteVec& raw);

// A zlib stream that inflates to 1 + 258 * pairs zero bytes: one literal, then matches of 258
// bytes at distance 1, each of two bits in a dynamic block whose codes make them the
// shortest (deflate's greatest ratio, about 1032 to 1).
ByteVec ZeroBombZlib(std::uint64_t pairs);

// A 256 x 256 RGBA PNG whose one IDAT inflates to `inflated` bytes (at least 1 + 258).
ByteVec IdatBombPng(std::uint64_t inflated);

// A 16 x 16 RGBA PNG whose tEXt chunk, before its image data, claims `claimed` bytes and
// holds `held`: a sound chunk with its CRC when the two are equal, else one whose length
// runs on over what follows it.
ByteVec TextChunkPng(std::uint32_t claimed, std::uint32_t held);

// A sound 16 x 16 RGBA PNG of one colour whose image data is followed by a tEXt chunk that
// claims 100 bytes and holds 8, with no IEND; or by a critical chunk no decoder knows and IEND.
// Decoders that stop after the image data draw both.
ByteVec PngWithTextPastTheEnd();
// The same PNG ended soundly by IEND after its data.
ByteVec PngEndedAfterItsData();
ByteVec PngWithUnknownCriticalChunk();

// 16 x 16 PNGs that only a reader copying whatever a chunk holds pays for: a palette image
// whose PLTE (or whose tRNS) holds `size` bytes; an RGBA image whose one IDAT holds `junk`
// bytes after its zlib stream's end; an RGBA image whose data is followed by `count` empty
// IDAT chunks.
ByteVec PngWithPaletteOf(std::uint32_t size);
ByteVec PngWithTransparencyOf(std::uint32_t size);
ByteVec PngWithJunkAfterItsStream(std::uint32_t junk);
ByteVec PngWithEmptyDataChunks(std::uint32_t count);

}  // namespace tavolin::fixtures
