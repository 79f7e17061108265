#include "library/IconHandles.h"

#include <cstring>
#include <span>

namespace tavolin {

namespace {

// The resource format version that CreateIconFromResourceEx expects for Windows 3.x and
// later images.
constexpr DWORD kIconResourceVersion = 0x00030000;

// Rows of a 1 bpp bitmap as a DIB stores them: padded to 32 bits.
std::size_t MaskBytes(int width, int height) {
    return (static_cast<std::size_t>(width) + 31) / 32 * 4 * static_cast<std::size_t>(height);
}

// Bytes that CreateIconFromResourceEx can read: the image itself, or for a DIB stored
// without its AND mask a copy with an all-opaque mask (zero bits) after it.
std::span<const std::uint8_t> ResourceBytes(const IconImageData& image,
                                            std::vector<std::uint8_t>& scratch) {
    if (image.isPng || image.hasMask) return image.bytes;
    scratch.assign(image.bytes.begin(), image.bytes.end());
    scratch.resize(image.bytes.size() + MaskBytes(image.width, image.height), 0);
    return scratch;
}

}  // namespace

int ChooseIconImage(const std::vector<std::uint8_t>& directory, std::size_t imageCount, int cx,
                    int cy) {
    if (imageCount == 0) return -1;
    // The call takes a non-const pointer but only reads.
    const int id = LookupIconIdFromDirectoryEx(const_cast<PBYTE>(directory.data()), TRUE, cx, cy,
                                               LR_DEFAULTCOLOR);
    return id >= 1 && static_cast<std::size_t>(id) <= imageCount ? id - 1 : -1;
}

UniqueIcon IconFromImage(const IconImageData& image, int cx, int cy,
                         std::vector<std::uint8_t>& scratch) {
    const std::span<const std::uint8_t> bytes = ResourceBytes(image, scratch);
    // The call takes a non-const pointer but only reads: the bytes may be a read-only view.
    return UniqueIcon(CreateIconFromResourceEx(const_cast<PBYTE>(bytes.data()),
                                               static_cast<DWORD>(bytes.size()), TRUE,
                                               kIconResourceVersion, cx, cy, LR_DEFAULTCOLOR));
}

namespace {

// An opaque icon of the picture: a 32 bpp colour bitmap with the alpha the picture carries
// and a mask of zero bits.
UniqueIcon IconFromPicture(const ScaledPicture& picture) {
    if (picture.width <= 0 || picture.height <= 0) return {};
    const BITMAPINFO colorInfo = TopDown32BitmapInfo(picture.width, picture.height);
    void* pixels = nullptr;
    const UniqueBitmap color(
        CreateDIBSection(nullptr, &colorInfo, DIB_RGB_COLORS, &pixels, nullptr, 0));
    if (!color || !pixels) return {};
    std::memcpy(pixels, picture.bgra.data(), picture.bgra.size() * sizeof(std::uint32_t));
    GdiFlush();
    // Rows padded to 32 bits are at least as long as the 16-bit rows CreateBitmap reads.
    const std::vector<std::uint8_t> maskBits(MaskBytes(picture.width, picture.height), 0);
    const UniqueBitmap mask(CreateBitmap(picture.width, picture.height, 1, 1, maskBits.data()));
    if (!mask) return {};
    ICONINFO info{TRUE, 0, 0, mask.get(), color.get()};
    return UniqueIcon(CreateIconIndirect(&info));
}

}  // namespace

std::vector<UniqueIcon> IconsFromBitmap(const BitmapData& bitmap,
                                        const std::vector<PictureSize>& sizes) {
    std::vector<UniqueIcon> icons;
    for (const ScaledPicture& picture : ScaleBitmap(bitmap, sizes))
        icons.push_back(IconFromPicture(picture));
    return icons;
}

}  // namespace tavolin
