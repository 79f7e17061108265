// One icon image, as an icon file, a group resource or an animated cursor frame holds it: a PNG
// stream or a DIB (BITMAPINFOHEADER, colour table, XOR bitmap, AND mask). The checks here are
// what keeps CreateIconFromResourceEx inside the bytes it is given, so they count every byte
// the system may read: where readers differ (a colour table in a 24-bit DIB, bit-field masks),
// the larger reading must fit.
#include "library/IconFileReader.h"

#include <algorithm>

#include "library/PngChunks.h"

namespace tavolin::iconfile {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool IsPng(Bytes image) {
    return image.size() >= sizeof kPngSignature &&
           std::equal(std::begin(kPngSignature), std::end(kPngSignature), image.begin());
}

int SideFromByte(std::uint8_t value) {
    return value == 0 ? 256 : value;
}

bool IsSideInRange(std::int64_t side) {
    return side >= 1 && side <= kMaxIconImageSide;
}

// Bits per pixel of a PNG, from its IHDR bit depth and colour type.
std::uint16_t PngBitCount(std::uint8_t depth, std::uint8_t colorType) {
    switch (colorType) {
        case 0: return depth;      // grey
        case 2: return depth * 3;  // RGB
        case 3: return depth;      // palette
        case 4: return depth * 2;  // grey + alpha
        case 6: return depth * 4;  // RGBA
    }
    Fail("PNG image of an unknown colour type");
}

// A PNG is walked chunk by chunk before anything else reads it (CheckPngChunks). Its size is
// the directory's, as a DIB's is: the system chooses by it and then decodes the image's own
// pixels at the size asked, so a directory that claims another size than the IHDR is not
// held against it (Wine's own winecfg.exe lists a 194 x 313 PNG as 0 x 0).
IconImageData ReadPngImage(Bytes image, const DirectoryClaim& claim) {
    const PngHeader header = CheckPngChunks(image);
    const std::uint16_t bitCount = PngBitCount(header.bitDepth, header.colorType);

    IconImageData result;
    result.isPng = true;
    result.width = SideFromByte(claim.width);
    result.height = SideFromByte(claim.height);
    result.bitCount = claim.bitCount != 0 && !claim.isCursor ? claim.bitCount : bitCount;
    result.bytes = image;
    return result;
}

IconImageData ReadDibImage(Bytes image, const DirectoryClaim& claim) {
    Reader r(image);
    const std::uint32_t headerSize = r.U32(0, "image header");
    if (headerSize < kBitmapInfoHeaderSize) Fail("image header too small");
    r.Sub(0, headerSize, "image header");
    const std::int32_t width = r.I32(4, "image header");
    const std::int32_t doubledHeight = r.I32(8, "image header");  // XOR and AND bitmaps
    const std::uint16_t bitCount = r.U16(14, "image header");
    const std::uint32_t compression = r.U32(16, "image header");
    const std::uint32_t colorsUsed = r.U32(32, "image header");
    const std::int64_t height = doubledHeight / 2;
    if (!IsSideInRange(width) || !IsSideInRange(height)) Fail("image of unsupported size");
    if (!IsDibBitCount(bitCount)) Fail("image of an unsupported bit count");
    if (compression != kBiRgb && !(compression == kBiBitfields && bitCount >= 16))
        Fail("image of an unsupported compression");

    const std::uint64_t colorBits =
        std::uint64_t{headerSize} +
        DibTableOf(headerSize, bitCount, compression, colorsUsed).Bytes() +
        DibStride(width, bitCount) * height;
    if (colorBits > image.size()) Fail("image bits lie outside the image");

    IconImageData result;
    result.width = SideFromByte(claim.width);
    result.height = SideFromByte(claim.height);
    result.bitCount = claim.bitCount != 0 && !claim.isCursor ? claim.bitCount : bitCount;
    result.bytes = image;
    result.hasMask = colorBits + DibStride(width, 1) * height <= image.size();
    return result;
}

}  // namespace

DibColorTable DibTableOf(std::uint32_t headerSize, std::uint16_t bitCount,
                         std::uint32_t compression, std::uint32_t colorsUsed) {
    DibColorTable table;
    if (headerSize == kCoreHeaderSize) {
        table.entrySize = 3;
        table.colors = bitCount <= 8 ? std::uint64_t{1} << bitCount : 0;
        return table;
    }
    if (bitCount <= 8) {
        const std::uint32_t full = 1u << bitCount;
        if (colorsUsed > full) Fail("colour table larger than the bit count allows");
        table.colors = colorsUsed == 0 ? full : colorsUsed;
    } else {
        if (colorsUsed > 256) Fail("colour table too large");
        table.colors = colorsUsed;
    }
    table.masks = compression == kBiBitfields && headerSize < kBitmapV2HeaderSize ? 12 : 0;
    return table;
}

namespace {

// What is known of an image that cannot be read: what its directory says.
IconImageData RefusedImage(Bytes image, const DirectoryClaim& claim, const char* why) {
    IconImageData result;
    result.isPng = IsPng(image);
    result.width = SideFromByte(claim.width);
    result.height = SideFromByte(claim.height);
    result.bitCount = claim.isCursor ? 0 : claim.bitCount;
    result.bytes = image;
    result.refused = why != nullptr && *why != 0 ? why : "broken image";
    return result;
}

IconImageData ReadImageOrRefuse(Bytes image, const DirectoryClaim& claim) {
    try {
        return IsPng(image) ? ReadPngImage(image, claim) : ReadDibImage(image, claim);
    } catch (const IconFormatError& e) {
        return RefusedImage(image, claim, e.what());
    }
}

}  // namespace

IconImageData ReadIconImage(Bytes image, const DirectoryClaim& claim) {
    IconImageData result = ReadImageOrRefuse(image, claim);
    result.colorCount = claim.colorCount;
    result.isCursor = claim.isCursor;
    if (claim.isCursor) {
        result.planes = 1;
        result.hotspotX = claim.planes;
        result.hotspotY = claim.bitCount;
    } else {
        // Some writers leave planes 0; the image always has one plane.
        result.planes = claim.planes == 0 ? 1 : claim.planes;
        result.directoryBitCount = claim.bitCount;
    }
    return result;
}

}  // namespace tavolin::iconfile
