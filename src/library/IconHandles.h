// Icon handles made from the images that the icon file parser has found and checked.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <vector>

#include "common/Win32Handles.h"
#include "library/IconFileParser.h"

namespace tavolin {

// The image of a group that the system chooses for cx by cy, read from `directory`
// (BuildResourceDirectory of the group): a 0-based index below `imageCount`, or -1.
int ChooseIconImage(const std::vector<std::uint8_t>& directory, std::size_t imageCount, int cx,
                    int cy);

// The bytes of one image as the system's icon makers read them: the image itself, or for a
// DIB stored without its AND mask a copy in `scratch` with an all-opaque mask after it.
std::span<const std::uint8_t> IconResourceBytes(const IconImageData& image,
                                                std::vector<std::uint8_t>& scratch);

// The icon of one image at cx by cy, scaled by the system when the image has another size.
// Null when the system refused it; the last error then holds what the system left. `scratch`
// is working room reused across calls (for an image stored without its mask).
UniqueIcon IconFromImage(const IconImageData& image, int cx, int cy,
                         std::vector<std::uint8_t>& scratch);

// A bitmap file as an opaque icon of cx by cy: the whole picture scaled to the size. Null
// when the system could not draw or make it.
UniqueIcon IconFromBitmap(const BitmapData& bitmap, int cx, int cy);

}  // namespace tavolin
