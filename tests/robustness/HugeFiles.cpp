#include "HugeFiles.h"

#include <windows.h>

#include <algorithm>
#include <array>

#include "library/PngBuilders.h"

namespace tavolin::test {
namespace {

using namespace fixtures;

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;

std::uint64_t Stride(std::uint64_t width, std::uint64_t bitCount) {
    return (width * bitCount + 31) / 32 * 4;
}

void Put32BE(ByteVec& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutPngChunk(ByteVec& out, const char* type, const ByteVec& data) {
    const ByteVec chunk = PngChunk(type, data);
    out.insert(out.end(), chunk.begin(), chunk.end());
}

// zlib stream of stored deflate blocks.
ByteVec StoredZlib(const ByteVec& raw) {
    return StoredZlibStream(raw);
}

// A PNG of width x height, RGBA at 8 bits a channel, whose pixels are the zlib stream `idat`.
ByteVec RgbaPng(int width, int height, const ByteVec& idat) {
    ByteVec png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ByteVec header;
    Put32BE(header, static_cast<std::uint32_t>(width));
    Put32BE(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});
    PutPngChunk(png, "IHDR", header);
    PutPngChunk(png, "IDAT", idat);
    PutPngChunk(png, "IEND", {});
    return png;
}

// A zlib stream of `count` bytes of `value`, compressed as far as deflate goes (about 1,030
// to 1): one literal, then copies of 258 bytes at distance 1, each a code of one bit for
// the length and one for the distance, in one block of its own Huffman codes.
ByteVec RunZlib(std::uint8_t value, std::uint64_t count) {
    // Literal/length codes: 285 (copy 258) 1 bit, the literal 2, end of block and the
    // length of the last, shorter copy 3 each: a complete code.
    const std::uint64_t copied = count - 1;
    const auto rest = static_cast<std::uint32_t>(copied % 258);
    // The length code of a copy of `rest` bytes (3 to 257) and its extra bits.
    struct LengthCode {
        std::uint32_t symbol = 257, extraBits = 0, extra = 0;
    } last;
    if (rest >= 3) {
        static constexpr std::uint32_t kBase[] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                  15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
        std::uint32_t i = 0;
        while (i + 1 < 29 && kBase[i + 1] <= rest) ++i;
        last = {257 + i, i < 8 ? 0 : (i - 4) / 4, rest - kBase[i]};
    }
    const std::uint32_t literalRests = rest < 3 ? rest : 0;
    const std::uint32_t lastSymbol = rest >= 3 ? last.symbol : 257;

    std::vector<std::uint8_t> lengths(287, 0);  // 286 literal/length codes, 1 distance code
    lengths[value] = 2;
    lengths[256] = 3;
    lengths[lastSymbol] = 3;
    lengths[285] = 1;
    lengths[286] = 1;  // distance code 0: distance 1
    // Canonical codes of those lengths.
    const std::uint32_t kCopy = 0b0, kLiteral = 0b10, kEnd = 0b110, kLast = 0b111;

    ByteVec out{0x78, 0xDA};
    BitWriter bits(out);
    bits.Bits(1, 1);  // the final block
    bits.Bits(2, 2);  // of its own codes
    bits.Bits(286 - 257, 5);
    bits.Bits(0, 5);   // one distance code
    bits.Bits(14, 4);  // 18 code-length code lengths follow
    // The code-length alphabet: 0, 1, 2, 3, 4, 5, 17 and 18, 3 bits each (4 and 5 unused),
    // sent in the format's order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1.
    for (const std::uint32_t length : {0, 3, 3, 3, 0, 0, 0, 0, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3})
        bits.Bits(length, 3);
    auto lengthCode = [](std::uint32_t symbol) { return symbol <= 5 ? symbol : symbol - 11; };
    for (std::size_t i = 0; i < lengths.size();) {
        if (lengths[i] != 0) {
            bits.Code(lengthCode(lengths[i]), 3);
            ++i;
            continue;
        }
        std::size_t run = 0;
        while (i + run < lengths.size() && lengths[i + run] == 0 && run < 138) ++run;
        if (run >= 11) {
            bits.Code(lengthCode(18), 3);
            bits.Bits(static_cast<std::uint32_t>(run - 11), 7);
        } else if (run >= 3) {
            bits.Code(lengthCode(17), 3);
            bits.Bits(static_cast<std::uint32_t>(run - 3), 3);
        } else {
            run = 1;
            bits.Code(lengthCode(0), 3);
        }
        i += run;
    }
    bits.Code(kLiteral, 2);
    for (std::uint64_t i = 0; i < copied / 258; ++i) {
        bits.Code(kCopy, 1);
        bits.Code(0, 1);  // distance 1
    }
    if (rest >= 3) {
        bits.Code(kLast, 3);
        bits.Bits(last.extra, static_cast<int>(last.extraBits));
        bits.Code(0, 1);
    }
    for (std::uint32_t i = 0; i < literalRests; ++i) bits.Code(kLiteral, 2);
    bits.Code(kEnd, 3);
    bits.Flush();
    // Adler-32 of the bytes.
    std::uint64_t a = 1, b = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        a = (a + value) % 65521;
        b = (b + a) % 65521;
    }
    Put32BE(out, static_cast<std::uint32_t>(b << 16 | a));
    return out;
}

}  // namespace

ByteVec BitmapHeaders(int width, int height, std::uint16_t bitCount, std::uint32_t compression,
                      std::uint32_t bitsSize) {
    const std::uint32_t colors = bitCount <= 8 ? 1u << bitCount : 0;
    ByteVec out = BitmapFileHeaders(width, height, bitCount, compression, colors * 4, bitsSize);
    // A grey ramp, with entry 1 a clear red so that pictures of index 1 are easy to see.
    for (std::uint32_t i = 0; i < colors; ++i) {
        const auto grey = static_cast<std::uint8_t>(i * 255 / (colors - 1));
        if (i == 1)
            out.insert(out.end(), {0, 0, 255, 0});
        else
            out.insert(out.end(), {grey, grey, grey, 0});
    }
    return out;
}

ByteVec TinyRunLengthBitmap(int width, int height, std::uint16_t bitCount) {
    ByteVec out = BitmapHeaders(width, height, bitCount, bitCount == 8 ? kBiRle8 : kBiRle4, 2);
    out.insert(out.end(), {0, 1});  // end of bitmap
    return out;
}

std::uint64_t WriteSparseBitmap(const std::wstring& path, int width, int height,
                                std::uint16_t bitCount) {
    const std::uint64_t stride = Stride(static_cast<std::uint64_t>(width), bitCount);
    const std::uint64_t bitsSize = stride * static_cast<std::uint64_t>(height);
    const ByteVec headers =
        BitmapHeaders(width, height, bitCount, kBiRgb,
                      static_cast<std::uint32_t>(std::min<std::uint64_t>(bitsSize, 0xFFFFFFFFu)));
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD written = 0;
    bool ok = WriteFile(file, headers.data(), static_cast<DWORD>(headers.size()), &written,
                        nullptr) != FALSE;
    // Eight striped rows at the bottom and at the top; the rest of the bits is a hole.
    const ByteVec stripes(static_cast<std::size_t>(stride) * 8, 0x5A);
    for (const std::uint64_t row : {std::uint64_t{0}, static_cast<std::uint64_t>(height) - 8}) {
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(headers.size() + row * stride);
        ok = ok && SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
             WriteFile(file, stripes.data(), static_cast<DWORD>(stripes.size()), &written, nullptr);
    }
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(headers.size() + bitsSize);
    ok = ok && SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return ok ? headers.size() + bitsSize : 0;
}

ByteVec RealPng(int width, int height) {
    ByteVec raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + static_cast<std::size_t>(width) * 4));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < width; ++x) {
            raw.push_back(static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1)));
            raw.push_back(static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1)));
            raw.push_back(0x80);
            raw.push_back(x < width / 4 && y < height / 4 ? 0 : 255);
        }
    }
    return RgbaPng(width, height, StoredZlib(raw));
}

ByteVec CompressedPng(int width, int height) {
    // Every byte 2: each row is filtered "up" and adds 2 to the row above it.
    constexpr std::uint8_t kUp = 2;
    return RgbaPng(width, height,
                   RunZlib(kUp, static_cast<std::uint64_t>(height) *
                                    (1 + 4 * static_cast<std::uint64_t>(width))));
}

ByteVec DistinctGroupsModule(int groups, std::uint16_t bitCount) {
    // The images first: the system looks a resource type up by a binary search, so the types
    // are stored in ascending order (RT_ICON before RT_GROUP_ICON), as linkers store them.
    std::vector<PeResource> images;
    std::vector<PeResource> directories;
    for (int i = 0; i < groups; ++i) {
        std::vector<IconEntry> entries = {DibEntry(16, 16, bitCount), DibEntry(32, 32, bitCount)};
        // A colour of the group's own in palette entry 1 (or pixel 1 without a palette), so
        // no two images are alike.
        for (IconEntry& e : entries) {
            e.image[40 + 4] = static_cast<std::uint8_t>(i);
            e.image[40 + 5] = static_cast<std::uint8_t>(i >> 8);
        }
        const auto id = static_cast<std::uint16_t>(i % 32000 + 1);
        const auto firstImage = static_cast<std::uint16_t>(2 * (i % 32000) + 1);
        for (PeResource& r : IconGroup(u"", id, entries, firstImage))
            (r.type == 3 ? images : directories).push_back(r);
    }
    images.insert(images.end(), directories.begin(), directories.end());
    return BuildPe(images, true).bytes;
}

}  // namespace tavolin::test
