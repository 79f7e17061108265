#include "library/IconPixels.h"

#include "common/Unique.h"

namespace tavolin::test {

namespace {

using UniqueBitmap = Unique<HBITMAP, &DeleteObject>;

std::vector<std::uint32_t> ReadBitmap32(HBITMAP bitmap, int width, int height) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const HDC screen = GetDC(nullptr);
    const int lines = GetDIBits(screen, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (lines != height) pixels.clear();
    return pixels;
}

}  // namespace

IconPixels ReadIconPixels(HICON icon) {
    IconPixels result;
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return result;
    const UniqueBitmap color(info.hbmColor);
    const UniqueBitmap mask(info.hbmMask);
    BITMAP maskBitmap{};
    if (!mask || !GetObjectW(mask.get(), sizeof(maskBitmap), &maskBitmap)) return result;
    result.hasColor = static_cast<bool>(color);
    result.width = maskBitmap.bmWidth;
    result.height = result.hasColor ? maskBitmap.bmHeight : maskBitmap.bmHeight / 2;
    if (color) result.color = ReadBitmap32(color.get(), result.width, result.height);
    result.mask = ReadBitmap32(mask.get(), maskBitmap.bmWidth, maskBitmap.bmHeight);
    for (std::uint32_t& m : result.mask) m &= 0x00FFFFFF;
    return result;
}

}  // namespace tavolin::test
