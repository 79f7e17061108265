#include "library/IconPixelsReader_win.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/MessageTexts.h"
#include "common/RaisedError.h"
#include "common/Win32Handles.h"
#include "common/mdlAPIBase.h"

namespace tavolin {
namespace {

[[noreturn]] void RaiseNoIcon(DWORD lastError) {
    RaiseApiError(lastError, kNoIconText);
}

struct MonoInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[2];
};

// The 1-bpp rows of a monochrome bitmap, top-down and padded to 32 bits; bit 1 is white.
std::vector<std::uint8_t> MonoRows(HDC dc, HBITMAP bitmap, int width, int height) {
    MonoInfo info{};
    info.header = TopDown32BitmapInfo(width, height).bmiHeader;
    info.header.biBitCount = 1;
    std::vector<std::uint8_t> rows(MaskStride(width) * static_cast<std::size_t>(height));
    if (GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), rows.data(),
                  reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS) != height)
        RaiseNoIcon(GetLastError());
    // The table GetDIBits fills says which colour a 1 bit stands for; white is expected.
    if (info.colors[1].rgbRed == 0 && info.colors[0].rgbRed != 0)
        for (auto& byte : rows) byte = static_cast<std::uint8_t>(~byte);
    return rows;
}

std::vector<std::uint8_t> ColourRows(HDC dc, HBITMAP bitmap, int width, int height) {
    BITMAPINFO info = TopDown32BitmapInfo(width, height);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * height * 4);
    if (GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), rows.data(), &info, DIB_RGB_COLORS) !=
        height)
        RaiseNoIcon(GetLastError());
    return rows;
}

SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP bm{};
    if (!GetObjectW(bitmap, sizeof(bm), &bm)) RaiseNoIcon(GetLastError());
    return {bm.bmWidth, bm.bmHeight};
}

// A monochrome icon keeps AND and XOR masks one above the other in one bitmap of twice the
// height: the upper half is the AND mask, the lower one the colour (1 white, 0 black).
void ReadMonochrome(HDC dc, HBITMAP mask, IconPixels& pixels) {
    const SIZE size = BitmapSize(mask);
    pixels.width = size.cx;
    pixels.height = size.cy / 2;
    if (pixels.width <= 0 || pixels.height <= 0) RaiseNoIcon(0);
    const auto both = MonoRows(dc, mask, size.cx, pixels.height * 2);
    const std::size_t stride = MaskStride(pixels.width);
    const std::size_t half = stride * static_cast<std::size_t>(pixels.height);
    pixels.mask.assign(both.begin(), both.begin() + static_cast<std::ptrdiff_t>(half));
    pixels.bgra.assign(static_cast<std::size_t>(pixels.width) * pixels.height * 4, 0);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            const bool white = (both[half + y * stride + x / 8] >> (7 - x % 8)) & 1;
            std::uint8_t* px = &pixels.bgra[(static_cast<std::size_t>(y) * pixels.width + x) * 4];
            px[0] = px[1] = px[2] = white ? 255 : 0;
        }
}

}  // namespace

std::optional<IconHandlePixels> ReadIconPixelsUnless(HICON icon,
                                                     const std::function<bool()>& stop) {
    if (!icon) RaiseNoIcon(0);
    if (stop()) return std::nullopt;
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) RaiseNoIcon(GetLastError());
    const UniqueBitmap colour(info.hbmColor);
    const UniqueBitmap mask(info.hbmMask);
    if (!mask) RaiseNoIcon(0);
    const UniqueMemDC dc(CreateCompatibleDC(nullptr));
    if (!dc) RaiseNoIcon(GetLastError());

    IconHandlePixels read;
    IconPixels& pixels = read.pixels;
    pixels.rows = RowOrder::TopDown;
    if (!colour) {
        if (stop()) return std::nullopt;
        read.monochrome = true;
        ReadMonochrome(dc.get(), mask.get(), pixels);
        return read;
    }
    const SIZE size = BitmapSize(colour.get());
    pixels.width = size.cx;
    pixels.height = size.cy;
    if (pixels.width <= 0 || pixels.height <= 0) RaiseNoIcon(0);
    if (stop()) return std::nullopt;
    pixels.bgra = ColourRows(dc.get(), colour.get(), size.cx, size.cy);
    if (stop()) return std::nullopt;
    pixels.mask = MonoRows(dc.get(), mask.get(), size.cx, size.cy);
    return read;
}

IconHandlePixels ReadIconPixels(HICON icon) {
    return *ReadIconPixelsUnless(icon, [] { return false; });
}

}  // namespace tavolin
