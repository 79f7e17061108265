// Files that claim or hold far more than a viewer should ever allocate for them, made by the
// tests themselves: bitmaps of 32768 pixels a side (run-length ones of a few bytes, plain ones
// written sparse), program files of thousands of icon groups sharing one image, a real PNG
// of 1024 x 1024 shared by many groups, and more icons than the scroll bar can reach.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/IconFileBuilders.h"

namespace tavolin::test {

using fixtures::ByteVec;

// The headers of a bitmap file of width x height at bitCount (1, 4, 8 or 24) whose bits
// would follow them; `rle` (4 or 8 bpp) makes a run-length bitmap whose bits are `rleBits`.
ByteVec BitmapHeaders(int width, int height, std::uint16_t bitCount, std::uint32_t compression,
                      std::uint32_t bitsSize);

// A run-length bitmap (BI_RLE8 for 8 bpp, BI_RLE4 for 4 bpp) whose whole picture is one
// end-of-bitmap code: 1,080 and 120 bytes.
ByteVec TinyRunLengthBitmap(int width, int height, std::uint16_t bitCount);

// A plain bitmap file of width x height at bitCount with all its bits, written without
// holding them in memory: the bits are a hole of the file (zeros) except a few rows of
// stripes at the top and bottom. Returns the file's size.
std::uint64_t WriteSparseBitmap(const std::wstring& path, int width, int height,
                                std::uint16_t bitCount);

// A PNG of width x height, RGBA, that any decoder reads: stored (uncompressed) deflate
// blocks, a colour gradient with a transparent corner.
ByteVec RealPng(int width, int height);

// A PNG of width x height, RGBA, compressed as far as deflate goes (a 1024 x 1024 one takes
// about 4 KB): row y is grey 2 (y + 1) with that alpha (modulo 256), rising down the picture.
ByteVec CompressedPng(int width, int height);

// A PE module of `groups` icon groups sharing one image (14 bytes of directory each).
using fixtures::SharedImageModule;

// A PE module of `groups` groups, each with images of its own (16 and 32 px at `bitCount`,
// a colour per group): no two groups share bytes.
ByteVec DistinctGroupsModule(int groups, std::uint16_t bitCount = 4);

}  // namespace tavolin::test
