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
    return static_cast<std::size_t>((width + 31) / 32) * 4 * static_cast<std::size_t>(height);
}

}  // namespace

std::span<const std::uint8_t> IconResourceBytes(const IconImageData& image,
                                                std::vector<std::uint8_t>& scratch) {
    if (image.isPng || image.hasMask) return image.bytes;
    scratch.assign(image.bytes.begin(), image.bytes.end());
    scratch.resize(image.bytes.size() + MaskBytes(image.width, image.height), 0);
    return scratch;
}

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
    const std::span<const std::uint8_t> bytes = IconResourceBytes(image, scratch);
    // The call takes a non-const pointer but only reads: the bytes may be a read-only view.
    return UniqueIcon(CreateIconFromResourceEx(const_cast<PBYTE>(bytes.data()),
                                               static_cast<DWORD>(bytes.size()), TRUE,
                                               kIconResourceVersion, cx, cy, LR_DEFAULTCOLOR));
}

UniqueIcon IconFromBitmap(const BitmapData& bitmap, int cx, int cy) {
    // A top-down 32 bpp colour image of the icon's size: however large the file's picture is,
    // only cx by cy pixels are ever allocated here.
    const BITMAPINFO colorInfo = TopDown32BitmapInfo(cx, cy);
    void* pixels = nullptr;
    const UniqueBitmap color(
        CreateDIBSection(nullptr, &colorInfo, DIB_RGB_COLORS, &pixels, nullptr, 0));
    const UniqueMemDC dc(CreateCompatibleDC(nullptr));
    if (!color || !pixels || !dc) return {};
    {
        const SelectedObject selected(dc.get(), color.get());
        if (!selected) return {};
        const int height = bitmap.height < 0 ? -bitmap.height : bitmap.height;
        // Shrinking averages the pixels that fall together; enlarging repeats each pixel, so
        // a small picture keeps its hard edges instead of blurring.
        if (bitmap.width > cx || height > cy) {
            SetStretchBltMode(dc.get(), HALFTONE);
            SetBrushOrgEx(dc.get(), 0, 0, nullptr);
        } else {
            SetStretchBltMode(dc.get(), COLORONCOLOR);
        }
        const int lines = StretchDIBits(
            dc.get(), 0, 0, cx, cy, 0, 0, bitmap.width, height, bitmap.bits.data(),
            reinterpret_cast<const BITMAPINFO*>(bitmap.info.data()), DIB_RGB_COLORS, SRCCOPY);
        if (lines <= 0) return {};  // GDI_ERROR reads as -1
        GdiFlush();
    }
    // StretchDIBits leaves the alpha bytes at 0; the picture is opaque, so say so in both the
    // alpha channel and the mask.
    auto* bgra = static_cast<std::uint8_t*>(pixels);
    for (std::size_t i = 3; i < static_cast<std::size_t>(cx) * cy * 4; i += 4) bgra[i] = 0xFF;
    // Rows padded to 32 bits are at least as long as the 16-bit rows CreateBitmap reads.
    const std::vector<std::uint8_t> maskBits(MaskBytes(cx, cy), 0);
    const UniqueBitmap mask(CreateBitmap(cx, cy, 1, 1, maskBits.data()));
    if (!mask) return {};
    ICONINFO info{TRUE, 0, 0, mask.get(), color.get()};
    return UniqueIcon(CreateIconIndirect(&info));
}

}  // namespace tavolin
