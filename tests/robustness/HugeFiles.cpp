#include "HugeFiles.h"

#include <windows.h>
#include <zlib.h>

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

// A zlib stream of `count` bytes of `value`, compressed by zlib as far as it goes (about
// 1,030 to 1).
ByteVec RunZlib(std::uint8_t value, std::uint64_t count) {
    const ByteVec raw(static_cast<std::size_t>(count), value);
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    ByteVec out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        return {};
    out.resize(size);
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
