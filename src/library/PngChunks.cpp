#include "library/PngChunks.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <new>

#include "library/IconFileReader.h"

namespace tavolin {
namespace {

using iconfile::Bytes;
using iconfile::Fail;

constexpr std::uint64_t kSignatureSize = 8;
constexpr std::uint64_t kChunkOverhead = 12;  // length, type, CRC
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;

constexpr bool IsLetter(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The bit depths each colour type allows.
bool IsValidDepth(std::uint8_t colorType, std::uint8_t depth) {
    switch (colorType) {
        case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6: return depth == 8 || depth == 16;
    }
    return false;
}

unsigned Channels(std::uint8_t colorType) {
    switch (colorType) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
    }
    return 1;
}

// One chunk: where it starts, its type and its data.
struct Chunk {
    std::uint64_t start = 0;
    std::array<std::uint8_t, 4> type{};
    Bytes data;
    std::uint64_t Size() const { return kChunkOverhead + data.size(); }
    bool Is(const char (&name)[5]) const { return std::equal(type.begin(), type.end(), name); }
};

// Calls `visit` for every chunk up to and including IEND (or to the end of the bytes),
// each checked to lie inside them.
template <class Visit>
void WalkChunks(Bytes png, Visit visit) {
    const iconfile::Reader r(png);
    for (std::uint64_t pos = kSignatureSize; pos < r.Size();) {
        const std::uint32_t length = r.U32BE(pos, "PNG chunk");
        if (length > kMaxChunkLength || !r.Has(pos, kChunkOverhead + std::uint64_t{length}))
            Fail("PNG chunk runs past the image");
        Chunk chunk;
        chunk.start = pos;
        const Bytes type = r.Sub(pos + 4, 4, "PNG chunk");
        std::copy(type.begin(), type.end(), chunk.type.begin());
        if (!std::all_of(type.begin(), type.end(), IsLetter)) Fail("PNG chunk of no type");
        chunk.data = r.Sub(pos + 8, length, "PNG chunk");
        visit(chunk);
        if (chunk.Is("IEND")) return;
        pos += chunk.Size();
    }
}

PngHeader ReadHeader(const Chunk& chunk) {
    if (!chunk.Is("IHDR") || chunk.data.size() != 13) Fail("PNG image without IHDR");
    const iconfile::Reader r(chunk.data);
    PngHeader header;
    header.width = r.U32BE(0, "PNG header");
    header.height = r.U32BE(4, "PNG header");
    header.bitDepth = r.U8(8, "PNG header");
    header.colorType = r.U8(9, "PNG header");
    header.interlace = r.U8(12, "PNG header");
    const auto side = [](std::uint32_t s) { return s >= 1 && s <= kMaxIconImageSide; };
    if (!side(header.width) || !side(header.height)) Fail("PNG image of unsupported size");
    if (!IsValidDepth(header.colorType, header.bitDepth))
        Fail("PNG image of an impossible colour type and bit depth");
    if (r.U8(10, "PNG header") != 0 || r.U8(11, "PNG header") != 0 || header.interlace > 1)
        Fail("PNG image of an unknown method");
    return header;
}

// The chunks a decoder reads for the pixels; every other known chunk is ancillary.
bool IsPixelChunk(const Chunk& chunk) {
    return chunk.Is("IHDR") || chunk.Is("PLTE") || chunk.Is("tRNS") || chunk.Is("IDAT");
}

// --- counting what a zlib stream gives

// Inflates a zlib stream fed in pieces (the data of consecutive IDAT chunks) into a scratch
// buffer, counting its output up to a limit and the input it takes up to its end.
class InflateCounter {
  public:
    explicit InflateCounter(std::uint64_t limit) : limit_(limit) {
        done_ = inflateInit(&stream_) != Z_OK;
        if (done_) throw std::bad_alloc();
    }
    ~InflateCounter() { inflateEnd(&stream_); }
    InflateCounter(const InflateCounter&) = delete;
    InflateCounter& operator=(const InflateCounter&) = delete;

    // Feeds the next piece. Nothing more is read once the stream has ended, broken off (a
    // decoder stops there too) or given more than the limit.
    void Feed(Bytes piece) {
        if (done_ || piece.empty()) return;
        stream_.next_in = const_cast<Bytef*>(piece.data());  // zlib only reads its input
        stream_.avail_in = static_cast<uInt>(piece.size());  // a chunk holds below 2^31
        for (;;) {
            stream_.next_out = scratch_.data();
            stream_.avail_out = static_cast<uInt>(scratch_.size());
            const int result = inflate(&stream_, Z_NO_FLUSH);
            produced_ += scratch_.size() - stream_.avail_out;
            if (produced_ > limit_) over_ = true;
            if (over_ || (result != Z_OK && result != Z_BUF_ERROR)) done_ = true;
            if (done_ || result == Z_BUF_ERROR || (stream_.avail_in == 0 && stream_.avail_out != 0))
                break;
        }
        consumed_ += piece.size() - stream_.avail_in;
    }
    bool Done() const { return done_; }
    bool Over() const { return over_; }
    // The input taken: up to the stream's end or break, or all that was fed.
    std::uint64_t Consumed() const { return consumed_; }

  private:
    z_stream stream_{};
    std::uint64_t limit_;
    std::uint64_t produced_ = 0;
    std::uint64_t consumed_ = 0;
    bool done_ = false;
    bool over_ = false;
    std::array<Bytef, 32768> scratch_;
};

// The largest tRNS a PNG of the colour type may have: a grey sample, an RGB triple, an
// alpha per palette entry; an image with an alpha channel has none.
std::uint64_t MaxTransparencyBytes(std::uint8_t colorType) {
    switch (colorType) {
        case 0: return 2;
        case 2: return 6;
        case 3: return 256;
    }
    return 0;
}

constexpr std::uint64_t kMaxPaletteBytes = 256 * 3;

}  // namespace

InflatedSize CountInflated(std::span<const std::uint8_t> stream, std::uint64_t limit) {
    InflateCounter counter(limit);
    counter.Feed(stream);
    return counter.Over() ? InflatedSize::Over : InflatedSize::Within;
}

PngHeader CheckPngChunks(std::span<const std::uint8_t> png) {
    PngHeader header;
    bool first = true;
    std::uint64_t chunks = 0;
    WalkChunks(png, [&](const Chunk& chunk) {
        if (++chunks > kMaxPngChunks) Fail("PNG image of too many chunks");
        if (first) {
            header = ReadHeader(chunk);
            first = false;
            return;
        }
        if (chunk.Is("IHDR")) Fail("PNG image with a second IHDR");
        if (chunk.Is("PLTE") && chunk.data.size() > kMaxPaletteBytes)
            Fail("PNG palette larger than 256 entries");
        if (chunk.Is("tRNS") && chunk.data.size() > MaxTransparencyBytes(header.colorType))
            Fail("PNG transparency larger than its colour type allows");
        // A critical chunk (upper-case first letter) that no decoder knows: any decoder
        // refuses the image.
        const bool critical = (chunk.type[0] & 0x20) == 0;
        if (critical && !chunk.Is("PLTE") && !chunk.Is("IDAT") && !chunk.Is("IEND"))
            Fail("PNG image with an unknown critical chunk");
    });
    if (first) Fail("PNG image without IHDR");
    return header;
}

std::uint64_t PngImageDataBytes(const PngHeader& header) {
    const std::uint64_t bitsPerPixel = std::uint64_t{header.bitDepth} * Channels(header.colorType);
    const auto passBytes = [&](std::uint64_t width, std::uint64_t height) -> std::uint64_t {
        if (width == 0 || height == 0) return 0;
        return height * (1 + (width * bitsPerPixel + 7) / 8);
    };
    if (header.interlace == 0) return passBytes(header.width, header.height);
    // Adam7: each pass's first column and row, and its steps.
    constexpr std::uint8_t kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::uint64_t total = 0;
    for (const auto& pass : kPasses) {
        const auto along = [](std::uint64_t side, unsigned start, unsigned step) {
            return side > start ? (side - start + step - 1) / step : 0;
        };
        total += passBytes(along(header.width, pass[0], pass[2]),
                           along(header.height, pass[1], pass[3]));
    }
    return total;
}

namespace {

// Appends a chunk of `type` whose data are the first `size` bytes of the IDAT chunks' data,
// in order, with its CRC.
void AppendImageData(Bytes png, std::uint64_t size, std::vector<std::uint8_t>& out) {
    const std::uint8_t head[8] = {static_cast<std::uint8_t>(size >> 24),
                                  static_cast<std::uint8_t>(size >> 16),
                                  static_cast<std::uint8_t>(size >> 8),
                                  static_cast<std::uint8_t>(size),
                                  'I',
                                  'D',
                                  'A',
                                  'T'};
    out.insert(out.end(), std::begin(head), std::end(head));
    uLong crc = crc32(crc32(0, nullptr, 0), head + 4, 4);
    std::uint64_t left = size;
    WalkChunks(png, [&](const Chunk& chunk) {
        if (!chunk.Is("IDAT") || left == 0) return;
        const Bytes part = chunk.data.first(
            static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.data.size())));
        out.insert(out.end(), part.begin(), part.end());
        crc = crc32(crc, part.data(), static_cast<uInt>(part.size()));
        left -= part.size();
    });
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(crc >> shift));
}

}  // namespace

bool SoundPngForDecoder(std::span<const std::uint8_t> png, std::vector<std::uint8_t>& out) {
    out.clear();
    const PngHeader header = CheckPngChunks(png);
    const std::uint64_t needed = PngImageDataBytes(header);
    // The image data up to its stream's end; what follows it is never used.
    InflateCounter counter(needed);
    std::uint64_t fed = 0, kept = 0;
    bool tooLong = false;
    WalkChunks(png, [&](const Chunk& chunk) {
        if (!IsPixelChunk(chunk)) return;
        if (!chunk.Is("IDAT")) {
            kept += chunk.Size();
            return;
        }
        if (counter.Done() || tooLong) return;
        const std::uint64_t room = MaxPngStreamBytes(needed) - fed;
        counter.Feed(chunk.data.first(
            static_cast<std::size_t>(std::min<std::uint64_t>(room, chunk.data.size()))));
        fed += chunk.data.size();
        tooLong = !counter.Done() && fed > MaxPngStreamBytes(needed);
    });
    if (counter.Over() || tooLong) return false;

    out.reserve(kSignatureSize + kept + kChunkOverhead + counter.Consumed() + kChunkOverhead);
    out.insert(out.end(), png.begin(), png.begin() + kSignatureSize);
    bool dataWritten = false;
    WalkChunks(png, [&](const Chunk& chunk) {
        if (!IsPixelChunk(chunk)) return;
        if (chunk.Is("IDAT")) {
            if (!dataWritten) AppendImageData(png, counter.Consumed(), out);
            dataWritten = true;
            return;
        }
        const auto start = png.begin() + static_cast<std::ptrdiff_t>(chunk.start);
        out.insert(out.end(), start, start + static_cast<std::ptrdiff_t>(chunk.Size()));
    });
    constexpr std::uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    out.insert(out.end(), std::begin(kEnd), std::end(kEnd));
    return true;
}

}  // namespace tavolin
