#include "library/IconPictureFromImage.h"

#include <span>

#include "library/IconFileWriter.h"
#include "library/IconHandles.h"
#include "library/mdlAPIOLEPicture.h"

namespace tavolin {

Microsoft::WRL::ComPtr<IPictureDisp> PictureFromImage(const IconImageData& image, int cx, int cy,
                                                      std::vector<std::uint8_t>& scratch) {
    if (cx < 1 || cx > 256 || cy < 1 || cy > 256 || !ImageHasPixelSize(image, cx, cy))
        return nullptr;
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
