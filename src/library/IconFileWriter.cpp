/*
 * Builds an .ico file front to back in one byte vector, each field written low byte first by the
 * Put helpers. WriteIconFile runs Check before anything else, because the later loops index the
 * pixel arrays without testing bounds. It then appends the directory, the DIB header, the colour
 * rows and the mask rows. No field is patched afterwards, so the sizes are computed before the
 * first byte goes out.
 */
#include "library/IconFileWriter.h"

#include <cstddef>

namespace tavolin {
namespace {

constexpr std::size_t kInfoHeaderSize = 40;

void PutU8(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
}
void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    PutU8(out, v & 0xFF);
    PutU8(out, (v >> 8) & 0xFF);
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// The range test comes first so that no negative side reaches the casts to size_t. A 17 x 2 image
// needs 136 colour bytes and, at 4 bytes a row, 8 mask bytes.
void Check(const IconPixels& p) {
    if (p.width < 1 || p.width > 256 || p.height < 1 || p.height > 256)
        throw IconWriteError("an icon image must be 1 to 256 pixels per side");
    const auto pixels = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
    if (p.bgra.size() != pixels * 4) throw IconWriteError("colour pixels do not match the size");
    if (p.mask.size() != MaskStride(p.width) * static_cast<std::size_t>(p.height))
        throw IconWriteError("mask bits do not match the size");
}

// The source row that lands at file row `fileRow`; DIB rows are stored bottom-up.
std::size_t SourceRow(const IconPixels& p, int fileRow) {
    // Of 3 top-down rows, file row 0 takes source row 2.
    return static_cast<std::size_t>(p.rows == RowOrder::BottomUp ? fileRow
                                                                 : p.height - 1 - fileRow);
}

}  // namespace

void AppendOneImageIconHeader(std::vector<std::uint8_t>& out, const IconFileEntry& entry) {
    // ICONDIR: reserved, type 1 (icon), one image.
    PutU16(out, 0);
    PutU16(out, 1);
    PutU16(out, 1);
    // ICONDIRENTRY.
    PutU8(out, entry.width == 256 ? 0 : static_cast<std::uint32_t>(entry.width));
    PutU8(out, entry.height == 256 ? 0 : static_cast<std::uint32_t>(entry.height));
    PutU8(out, entry.colorCount);
    PutU8(out, 0);
    PutU16(out, entry.planes);
    PutU16(out, entry.bitCount);
    PutU32(out, entry.imageBytes);
    // The offset counts from the start of the file, so it holds only if out was empty on entry.
    PutU32(out, static_cast<std::uint32_t>(kOneImageIconHeaderSize));
}

bool HasAlpha(const IconPixels& p) {
    for (std::size_t i = 3; i < p.bgra.size(); i += 4)
        if (p.bgra[i] != 0) return true;
    return false;
}

std::vector<std::uint8_t> WriteIconFile(const IconPixels& p, MissingAlpha missing) {
    Check(p);
    const auto colourBytes = static_cast<std::size_t>(p.width) * 4 * p.height;
    const auto maskBytes = MaskStride(p.width) * p.height;
    // 16 x 16 gives 40 + 1024 + 64 = 1128 bytes; the largest, 256 x 256, gives 270376, so the
    // 32-bit casts lose nothing.
    const auto imageBytes = kInfoHeaderSize + colourBytes + maskBytes;

    std::vector<std::uint8_t> out;
    out.reserve(kOneImageIconHeaderSize + imageBytes);
    AppendOneImageIconHeader(out,
                             {p.width, p.height, 0, 1, 32, static_cast<std::uint32_t>(imageBytes)});
    // BITMAPINFOHEADER: the height counts the colour and the mask rows together.
    PutU32(out, kInfoHeaderSize);
    PutU32(out, static_cast<std::uint32_t>(p.width));
    PutU32(out, static_cast<std::uint32_t>(p.height) * 2);
    PutU16(out, 1);
    PutU16(out, 32);
    PutU32(out, 0);  // BI_RGB
    PutU32(out, static_cast<std::uint32_t>(colourBytes + maskBytes));
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 0);

    // Decided once for the whole image: a single nonzero alpha byte keeps every alpha as given, so
    // clear pixels stay clear.
    const bool alphaFromMask = missing == MissingAlpha::FromMask && !HasAlpha(p);
    for (int fileRow = 0; fileRow < p.height; ++fileRow) {
        const std::size_t row = SourceRow(p, fileRow);
        for (int x = 0; x < p.width; ++x) {
            const std::size_t at = (row * static_cast<std::size_t>(p.width) + x) * 4;
            out.insert(out.end(), p.bgra.begin() + at, p.bgra.begin() + at + 3);
            PutU8(out, alphaFromMask ? (MaskBit(p, row, x) ? 0 : 255) : p.bgra[at + 3]);
        }
    }
    const std::size_t stride = MaskStride(p.width);
    for (int fileRow = 0; fileRow < p.height; ++fileRow) {
        // Rows are copied with their padding, since source and file share the same stride.
        const auto from = p.mask.begin() + SourceRow(p, fileRow) * stride;
        out.insert(out.end(), from, from + stride);
    }
    return out;
}

}  // namespace tavolin
