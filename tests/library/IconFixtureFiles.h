// Small icon, cursor, animated cursor and bitmap files built byte by byte, so that each test
// knows exactly which pixels the file holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/TestHelpers.h"

namespace tavolin::test {

// One image of an icon or cursor file. 32 bpp images hold `argb` everywhere in their top
// half and a transparent black in their bottom half (alpha 0, mask bit 1); 4 bpp images
// are filled with palette entry 1, which is `argb` without its alpha, and are opaque.
struct FixtureImage {
    int size = 32;  // width and height
    int bitCount = 32;
    std::uint32_t argb = 0xFFFF0000;
    bool mask = true;  // false: the bytes end after the colour bits, as some files have it
};

// A DIB as icon resources and files store it: header of doubled height, palette, XOR, AND.
ByteVec IconImageBytes(const FixtureImage& image);

// An .ico (type 1) or .cur (type 2, hot spot 3,5) file holding the images in this order.
ByteVec IconFileBytes(const std::vector<FixtureImage>& images, bool cursor = false);

// An .ani file whose frames are one-image .ico files of the given colours, in this order.
ByteVec AnimatedCursorBytes(const std::vector<std::uint32_t>& frameColors);

// A 24 bpp bottom-up .bmp of side by side pixels in four quadrants: red, green on top,
// blue, white below.
ByteVec QuadrantBitmapBytes(int side);

}  // namespace tavolin::test
