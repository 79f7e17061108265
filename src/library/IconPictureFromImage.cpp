#include "library/IconPictureFromImage.h"

#include <span>

#include "library/IconFileReader.h"
#include "library/IconFileWriter.h"
#include "library/IconHandles.h"
#include "library/mdlAPIOLEPicture.h"

namespace tavolin {

namespace {

// The image's own pixel size, from its header rather than from the directory that lists it:
// the two may disagree, and only an image that really is cx by cy comes out the same from
// either way of making it. The parser has checked that the header lies inside the bytes.
bool HasPixelSize(const IconImageData& image, int cx, int cy) {
    const iconfile::Reader header(image.bytes);
    if (image.isPng) {
        return header.Has(16, 8) &&
               header.U32BE(16, "PNG header") == static_cast<std::uint32_t>(cx) &&
               header.U32BE(20, "PNG header") == static_cast<std::uint32_t>(cy);
    }
    return header.Has(4, 8) && header.I32(4, "image header") == cx &&
           header.I32(8, "image header") == 2 * cy;
}

}  // namespace

Microsoft::WRL::ComPtr<IPictureDisp> PictureFromImage(const IconImageData& image, int cx, int cy,
                                                      std::vector<std::uint8_t>& scratch) {
    if (cx < 1 || cx > 256 || cy < 1 || cy > 256 || !HasPixelSize(image, cx, cy)) return nullptr;
    std::vector<std::uint8_t> withMask;
    const std::span<const std::uint8_t> bytes = IconResourceBytes(image, withMask);
    if (bytes.empty()) return nullptr;
    scratch.clear();
    AppendOneImageIconHeader(scratch, {cx, cy, image.colorCount, image.planes, image.bitCount,
                                       static_cast<std::uint32_t>(bytes.size())});
    scratch.insert(scratch.end(), bytes.begin(), bytes.end());
    return LoadIconPicture(scratch);
}

}  // namespace tavolin
