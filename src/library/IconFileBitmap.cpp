// A .bmp file: BITMAPFILEHEADER (14 bytes, "BM", size, reserved, offset of the bits), then a
// BITMAPCOREHEADER (12 bytes) or a BITMAPINFOHEADER or one of its longer successors, the colour
// table (or bit-field masks), and the bits. The Win32 side hands info and bits to GDI, so both
// must hold everything GDI reads for this header.
#include "library/IconFileReader.h"

#include <cstdlib>

namespace tavolin::iconfile {
namespace {

constexpr std::uint64_t kFileHeaderSize = 14;

struct BitmapHeader {
    std::uint32_t size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t sizeImage = 0;
    std::uint32_t colorsUsed = 0;
};

BitmapHeader ReadHeader(const Reader& r) {
    BitmapHeader h;
    h.size = r.U32(kFileHeaderSize, "bitmap header");
    if (h.size == kCoreHeaderSize) {
        // OS/2 1.x: 16-bit unsigned sides, always bottom-up, no compression.
        h.width = r.U16(kFileHeaderSize + 4, "bitmap header");
        h.height = r.U16(kFileHeaderSize + 6, "bitmap header");
        h.bitCount = r.U16(kFileHeaderSize + 10, "bitmap header");
        if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 24)
            Fail("bitmap of an unsupported bit count");
        return h;
    }
    if (h.size < kBitmapInfoHeaderSize) Fail("bitmap header of an unknown size");
    r.Sub(kFileHeaderSize, h.size, "bitmap header");
    h.width = r.I32(kFileHeaderSize + 4, "bitmap header");
    h.height = r.I32(kFileHeaderSize + 8, "bitmap header");
    h.bitCount = r.U16(kFileHeaderSize + 14, "bitmap header");
    h.compression = r.U32(kFileHeaderSize + 16, "bitmap header");
    h.sizeImage = r.U32(kFileHeaderSize + 20, "bitmap header");
    h.colorsUsed = r.U32(kFileHeaderSize + 32, "bitmap header");
    if (!IsDibBitCount(h.bitCount)) Fail("bitmap of an unsupported bit count");
    // Run-length bits are only defined bottom-up; JPEG and PNG bits are left to printers.
    const bool rle = (h.compression == kBiRle8 && h.bitCount == 8) ||
                     (h.compression == kBiRle4 && h.bitCount == 4);
    const bool bitfields = h.compression == kBiBitfields && (h.bitCount == 16 || h.bitCount == 32);
    if (!(h.compression == kBiRgb || bitfields || (rle && h.height > 0)))
        Fail("bitmap of an unsupported compression");
    return h;
}

}  // namespace

ParsedIconFile ReadBitmapFile(Bytes file) {
    const Reader r(file);
    const std::uint32_t bitsOffset = r.U32(10, "bitmap file header");
    const BitmapHeader h = ReadHeader(r);
    if (h.width < 1 || h.width > kMaxBitmapSide || h.height == 0 ||
        std::abs(h.height) > kMaxBitmapSide ||
        static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(std::abs(h.height)) >
            kMaxBitmapPixels)
        Fail("bitmap of unsupported size");

    const std::uint64_t infoSize =
        std::uint64_t{h.size} + DibTableOf(h.size, h.bitCount, h.compression, h.colorsUsed).Bytes();
    BitmapData bitmap;
    bitmap.info = r.Sub(kFileHeaderSize, infoSize, "bitmap colour table");
    // An offset of 0 is written by some tools; the bits then follow the table.
    const std::uint64_t bitsStart = bitsOffset == 0 ? kFileHeaderSize + infoSize : bitsOffset;
    if (bitsStart < kFileHeaderSize + infoSize) Fail("bitmap bits overlap its header");
    const bool rle = h.compression == kBiRle8 || h.compression == kBiRle4;
    if (rle && h.sizeImage == 0) Fail("run-length bitmap without its size");
    const std::uint64_t bitsSize =
        rle ? h.sizeImage
            : DibStride(static_cast<std::uint64_t>(h.width), h.bitCount) *
                  static_cast<std::uint64_t>(std::abs(h.height));
    bitmap.bits = r.Sub(bitsStart, bitsSize, "bitmap bits");
    bitmap.width = static_cast<int>(h.width);
    bitmap.height = static_cast<int>(h.height);
    bitmap.bitCount = h.bitCount;
    bitmap.compression = h.compression;

    ParsedIconFile result;
    result.kind = IconFileKind::Bitmap;
    result.bitmap = bitmap;
    return result;
}

}  // namespace tavolin::iconfile
