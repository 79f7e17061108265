// A bitmap file's picture, decoded straight into the sizes of its icons: rows are read one at
// a time and each is added into every target at once, so however large the picture is, the
// memory held is one row and the targets. Shrinking averages the pixels that fall together
// (a box filter); enlarging repeats each pixel, so a small picture keeps its hard edges.
// Portable: no windows.h.
#pragma once

#include <cstdint>
#include <vector>

#include "library/IconFileParser.h"

namespace tavolin {

struct ScaledPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> bgra;  // top-down rows, 0xAARRGGBB, opaque
};

struct PictureSize {
    int width = 0;
    int height = 0;
};

// Each target size of `bitmap` (as the parser checked it), in the order given. Pixels that
// a run-length picture skips are black, as a freshly cleared picture shows them. Sizes of 0
// or less give empty pictures.
std::vector<ScaledPicture> ScaleBitmap(const BitmapData& bitmap,
                                       const std::vector<PictureSize>& sizes);

}  // namespace tavolin
