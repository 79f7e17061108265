// The chunks of a PNG image, walked before any decoder sees it: a PNG whose chunks run past
// its bytes, whose header is impossible, or whose image data would inflate past what its
// header needs never reaches the system's decoder, which allocates whatever a chunk claims.
// Portable, without windows.h.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tavolin {

// The PNG header (IHDR) fields a decoder sizes its work by.
struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bitDepth = 0;
    std::uint8_t colorType = 0;
    std::uint8_t interlace = 0;
};

// The most chunks an image may have: an encoder writes a few dozen, and a walk of millions
// of empty ones costs time and memory for nothing.
inline constexpr std::uint64_t kMaxPngChunks = 1 << 16;

// Walks the chunks of `png` (signature included) and returns its header. Throws
// IconFormatError when a chunk's length runs past the bytes or past 2^31 - 1, a chunk type
// is not four letters, the first chunk is no 13-byte IHDR or there is a second one, the
// header names an impossible image (a side of 0 or over the icon cap, a colour type and bit
// depth no PNG may have, an unknown compression, filter or interlace method), a critical
// chunk is one no decoder knows, there are more than kMaxPngChunks chunks, or a chunk a
// decoder copies is larger than any valid one: a PLTE over 768 bytes (256 entries), a tRNS
// over what the colour type allows (2 bytes for grey, 6 for RGB, 256 for a palette, none with
// an alpha channel). Whatever follows IEND is not looked at.
PngHeader CheckPngChunks(std::span<const std::uint8_t> png);

// The bytes of filtered image data that `header` needs: a filter byte and the packed pixels
// of every row, of each of the seven passes when interlaced.
std::uint64_t PngImageDataBytes(const PngHeader& header);

// What a zlib stream inflates to, counted without keeping any of it.
enum class InflatedSize {
    Within,  // the stream ends (or breaks off, or is broken) at or below the limit
    Over,    // it would give more bytes than the limit
};

// Counts the output of the zlib stream `stream` up to `limit` bytes, with zlib's inflate into
// a scratch buffer. A stream that is broken (a bad header, a bad code, a distance before the
// start) or cut short counts as Within: a decoder stops there too.
InflatedSize CountInflated(std::span<const std::uint8_t> stream, std::uint64_t limit);

// The most bytes of zlib stream an image of `needed` bytes of filtered data may take: deflate's
// worst, stored blocks of 5 bytes' overhead (even one per row) or fixed codes of 9 bits for a
// byte, stays far below a quarter more and a megabyte. A longer stream holds empty blocks or
// junk that no encoder writes.
constexpr std::uint64_t MaxPngStreamBytes(std::uint64_t needed) {
    return needed + needed / 4 + (std::uint64_t{1} << 20);
}

// The PNG the system's decoder is given for `png`, in `out`: the signature, only the chunks a
// decoder reads for the pixels (IHDR, PLTE, tRNS, each with its own CRC), the image data up to
// the end of its zlib stream as one IDAT (or up to its break, where a decoder stops too), and
// an IEND. Throws IconFormatError for a PNG CheckPngChunks refuses. False, and `out` empty,
// when its image data would inflate past what the header needs or its stream is longer than
// MaxPngStreamBytes allows.
bool SoundPngForDecoder(std::span<const std::uint8_t> png, std::vector<std::uint8_t>& out);

}  // namespace tavolin
