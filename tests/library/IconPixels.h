// An icon's pixels as the system hands them out, for comparing two icons exactly.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavolin::test {

struct IconPixels {
    int width = 0;
    int height = 0;  // of the icon; a monochrome icon's mask holds twice this many rows
    bool hasColor = false;
    std::vector<std::uint32_t> color;  // top-down BGRA as read at 32 bpp
    std::vector<std::uint32_t> mask;   // top-down, 0 for an opaque pixel, 0xFFFFFF otherwise
    bool operator==(const IconPixels&) const = default;
};

// Reads colour and mask through GetIconInfo and GetDIBits; width 0 when `icon` is no icon.
IconPixels ReadIconPixels(HICON icon);

// What a caller sees of an icon: its pixels, and it drawn at its own size over white and over
// black.
struct Shot {
    bool present = false;
    IconPixels pixels;
    std::vector<std::uint32_t> overWhite;  // 0x00RRGGBB, top-down, at the icon's own size
    std::vector<std::uint32_t> overBlack;
};

using Painter = std::function<void(HDC dc, int width, int height)>;

// `paint` over a plain background of width x height, as 0x00RRGGBB pixels.
std::vector<std::uint32_t> DrawnOver(std::uint32_t background, int width, int height,
                                     const Painter& paint);
// The pixels, and `paint` of them over white and over black.
Shot ShotOf(const IconPixels& pixels, const Painter& paint);
// The icon, drawn by the system.
Shot ShotOfIcon(HICON icon);

// A shot kept in a file, for one taken in another process; false, or a shot of nothing, when
// the file cannot be written or read.
bool WriteShot(const std::wstring& path, const Shot& shot);
Shot ReadShot(const std::wstring& path);

}  // namespace tavolin::test
