#include "library/PngChunks.h"

#include <algorithm>
#include <array>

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

// --- counting what a deflate stream gives

// Reads bits from the least significant end, as deflate packs them.
class BitReader {
  public:
    explicit BitReader(Bytes bytes) : next_(bytes.data()), end_(bytes.data() + bytes.size()) {}
    // Fills the buffer as far as the input allows; the number of bits buffered.
    unsigned Fill() {
        while (bits_ <= 56 && next_ != end_) {
            buffer_ |= std::uint64_t{*next_++} << bits_;
            bits_ += 8;
        }
        return bits_;
    }
    bool Has(unsigned n) { return Fill() >= n; }
    std::uint32_t Peek(unsigned n) const {
        return static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << n) - 1));
    }
    void Drop(unsigned n) {
        buffer_ >>= n;
        bits_ -= n;
    }
    // n bits (n <= 32) into `value`; false when the input ends first.
    bool Take(unsigned n, std::uint32_t& value) {
        if (!Has(n)) return false;
        value = Peek(n);
        Drop(n);
        return true;
    }
    void AlignToByte() { Drop(bits_ % 8); }
    // Skips n whole bytes; false when the input ends first.
    bool SkipBytes(std::uint64_t n) {
        while (n > 0 && bits_ >= 8) {
            Drop(8);
            --n;
        }
        if (n > static_cast<std::uint64_t>(end_ - next_)) return false;
        next_ += n;
        return true;
    }

  private:
    const std::uint8_t* next_;
    const std::uint8_t* end_;
    std::uint64_t buffer_ = 0;
    unsigned bits_ = 0;
};

// A canonical Huffman code as one lookup table indexed by the next maxLength bits (reversed,
// as they arrive): symbol << 4 | length, 0 for bit patterns no code starts.
class Huffman {
  public:
    // False for an over-subscribed set of lengths, which no encoder makes.
    bool Build(const std::uint8_t* lengths, unsigned count) {
        std::array<unsigned, 16> perLength{};
        for (unsigned i = 0; i < count; ++i) ++perLength[lengths[i]];
        perLength[0] = 0;
        int left = 1;
        maxLength_ = 0;
        for (unsigned len = 1; len < 16; ++len) {
            left = (left << 1) - static_cast<int>(perLength[len]);
            if (left < 0) return false;
            if (perLength[len] != 0) maxLength_ = len;
        }
        std::array<unsigned, 16> next{};
        unsigned code = 0;
        for (unsigned len = 1; len < 16; ++len) {
            code = (code + perLength[len - 1]) << 1;
            next[len] = code;
        }
        table_.assign(std::size_t{1} << maxLength_, 0);
        for (unsigned symbol = 0; symbol < count; ++symbol) {
            const unsigned len = lengths[symbol];
            if (len == 0) continue;
            unsigned reversed = 0;
            for (unsigned bit = 0, c = next[len]++; bit < len; ++bit, c >>= 1)
                reversed = (reversed << 1) | (c & 1);
            for (std::size_t i = reversed; i < table_.size(); i += std::size_t{1} << len)
                table_[i] = static_cast<std::uint16_t>(symbol << 4 | len);
        }
        return true;
    }
    // The next symbol, or -1 for a code that does not exist or input that ends.
    int Decode(BitReader& in) const {
        if (maxLength_ == 0) return -1;
        const unsigned available = in.Fill();
        const std::uint16_t entry = table_[in.Peek(maxLength_)];
        const unsigned len = entry & 15;
        if (len == 0 || len > available) return -1;
        in.Drop(len);
        return entry >> 4;
    }

  private:
    std::vector<std::uint16_t> table_;
    unsigned maxLength_ = 0;
};

constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                           15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

enum class Step { Go, Stop, Over };

struct Counter {
    std::uint64_t total = 0;
    std::uint64_t limit = 0;
    Step Add(std::uint64_t n) {
        total += n;
        return total > limit ? Step::Over : Step::Go;
    }
};

void BuildFixed(Huffman& literals, Huffman& distances) {
    std::array<std::uint8_t, 288> lengths{};
    std::fill(lengths.begin(), lengths.begin() + 144, 8);
    std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
    std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
    std::fill(lengths.begin() + 280, lengths.end(), 8);
    literals.Build(lengths.data(), 288);
    std::array<std::uint8_t, 30> distance;
    distance.fill(5);
    distances.Build(distance.data(), 30);
}

// The code lengths of a dynamic block's header; false for a broken header.
bool ReadDynamic(BitReader& in, Huffman& literals, Huffman& distances) {
    std::uint32_t hlit = 0, hdist = 0, hclen = 0;
    if (!in.Take(5, hlit) || !in.Take(5, hdist) || !in.Take(4, hclen)) return false;
    hlit += 257;
    hdist += 1;
    hclen += 4;
    if (hlit > 286 || hdist > 30) return false;
    constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                         11, 4,  12, 3, 13, 2, 14, 1, 15};
    std::array<std::uint8_t, 19> codeLengths{};
    for (std::uint32_t i = 0; i < hclen; ++i) {
        std::uint32_t len = 0;
        if (!in.Take(3, len)) return false;
        codeLengths[kOrder[i]] = static_cast<std::uint8_t>(len);
    }
    Huffman lengthCode;
    if (!lengthCode.Build(codeLengths.data(), 19)) return false;
    std::array<std::uint8_t, 286 + 30> lengths{};
    for (std::uint32_t i = 0; i < hlit + hdist;) {
        const int symbol = lengthCode.Decode(in);
        if (symbol < 0) return false;
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint32_t repeat = 0;
        std::uint8_t value = 0;
        if (symbol == 16) {
            if (i == 0 || !in.Take(2, repeat)) return false;
            value = lengths[i - 1];
            repeat += 3;
        } else if (symbol == 17) {
            if (!in.Take(3, repeat)) return false;
            repeat += 3;
        } else {
            if (!in.Take(7, repeat)) return false;
            repeat += 11;
        }
        if (i + repeat > hlit + hdist) return false;
        while (repeat-- > 0) lengths[i++] = value;
    }
    if (lengths[256] == 0) return false;  // a block that cannot end
    return literals.Build(lengths.data(), hlit) && distances.Build(lengths.data() + hlit, hdist);
}

// The symbols of one Huffman block, counted to its end.
Step CountBlock(BitReader& in, const Huffman& literals, const Huffman& distances, Counter& count) {
    for (;;) {
        const int symbol = literals.Decode(in);
        if (symbol < 0) return Step::Stop;
        if (symbol < 256) {
            if (count.Add(1) == Step::Over) return Step::Over;
            continue;
        }
        if (symbol == 256) return Step::Go;
        const unsigned index = static_cast<unsigned>(symbol) - 257;
        if (index >= 29) return Step::Stop;
        std::uint32_t extra = 0;
        if (!in.Take(kLengthExtra[index], extra)) return Step::Stop;
        const std::uint32_t length = kLengthBase[index] + extra;
        const int distanceSymbol = distances.Decode(in);
        if (distanceSymbol < 0 || distanceSymbol >= 30) return Step::Stop;
        if (!in.Take(kDistanceExtra[distanceSymbol], extra)) return Step::Stop;
        if (kDistanceBase[distanceSymbol] + extra > count.total) return Step::Stop;
        if (count.Add(length) == Step::Over) return Step::Over;
    }
}

}  // namespace

InflatedSize CountInflated(std::span<const std::uint8_t> stream, std::uint64_t limit) {
    // The zlib header: deflate, a window of at most 32 KB, its check, no preset dictionary.
    if (stream.size() < 2) return InflatedSize::Within;
    const unsigned cmf = stream[0], flg = stream[1];
    if ((cmf & 15) != 8 || (cmf >> 4) > 7 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20))
        return InflatedSize::Within;
    BitReader in(stream.subspan(2));
    Counter count{0, limit};
    Huffman fixedLiterals, fixedDistances, literals, distances;
    bool fixedBuilt = false;
    for (;;) {
        std::uint32_t final = 0, type = 0;
        if (!in.Take(1, final) || !in.Take(2, type)) return InflatedSize::Within;
        Step step = Step::Go;
        if (type == 0) {
            in.AlignToByte();
            std::uint32_t length = 0, complement = 0;
            if (!in.Take(16, length) || !in.Take(16, complement) ||
                (length ^ 0xFFFF) != complement) {
                return InflatedSize::Within;
            }
            if (count.Add(length) == Step::Over) return InflatedSize::Over;
            if (!in.SkipBytes(length)) return InflatedSize::Within;
        } else if (type == 1) {
            if (!fixedBuilt) BuildFixed(fixedLiterals, fixedDistances);
            fixedBuilt = true;
            step = CountBlock(in, fixedLiterals, fixedDistances, count);
        } else if (type == 2) {
            if (!ReadDynamic(in, literals, distances)) return InflatedSize::Within;
            step = CountBlock(in, literals, distances, count);
        } else {
            return InflatedSize::Within;
        }
        if (step == Step::Over) return InflatedSize::Over;
        if (step == Step::Stop || final) return InflatedSize::Within;
    }
}

PngHeader CheckPngChunks(std::span<const std::uint8_t> png) {
    PngHeader header;
    bool first = true;
    WalkChunks(png, [&](const Chunk& chunk) {
        if (first) {
            header = ReadHeader(chunk);
            first = false;
            return;
        }
        if (chunk.Is("IHDR")) Fail("PNG image with a second IHDR");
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

bool SoundPngForDecoder(std::span<const std::uint8_t> png, std::vector<std::uint8_t>& out) {
    out.clear();
    const PngHeader header = CheckPngChunks(png);
    std::vector<std::uint8_t> stream;
    out.insert(out.end(), png.begin(), png.begin() + kSignatureSize);
    WalkChunks(png, [&](const Chunk& chunk) {
        if (!IsPixelChunk(chunk)) return;
        const auto start = png.begin() + static_cast<std::ptrdiff_t>(chunk.start);
        out.insert(out.end(), start, start + static_cast<std::ptrdiff_t>(chunk.Size()));
        if (chunk.Is("IDAT")) stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
    });
    if (CountInflated(stream, PngImageDataBytes(header)) == InflatedSize::Over) {
        out.clear();
        return false;
    }
    constexpr std::uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    out.insert(out.end(), std::begin(kEnd), std::end(kEnd));
    return true;
}

}  // namespace tavolin
