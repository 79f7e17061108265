// An icon's pixels as the system hands them out, for comparing two icons exactly.
#pragma once

#include <windows.h>

#include <cstdint>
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

}  // namespace tavolin::test
