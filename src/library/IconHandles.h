// Icon handles made from the images that the icon file parser has found and checked.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "common/Win32Handles.h"
#include "library/BitmapScaler.h"
#include "library/IconFileParser.h"

namespace tavolin {

// The image of a group that the system chooses for cx by cy, read from `directory`
// (BuildResourceDirectory of the group): a 0-based index below `imageCount`, or -1.
int ChooseIconImage(const std::vector<std::uint8_t>& directory, std::size_t imageCount, int cx,
                    int cy);

// The icon of one image at cx by cy, scaled by the system when the image has another size.
// Null when the system refused it; the last error then holds what the system left. `scratch`
// is working room reused across calls (for an image stored without its mask).
UniqueIcon IconFromImage(const IconImageData& image, int cx, int cy,
                         std::vector<std::uint8_t>& scratch);

// A bitmap file as opaque icons, one per size in the order given, each the whole picture
// scaled to that size; the picture is read once for all of them, a row at a time. An entry
// is null when the system could not make that icon; the last error then holds why.
std::vector<UniqueIcon> IconsFromBitmap(const BitmapData& bitmap,
                                        const std::vector<PictureSize>& sizes);

}  // namespace tavolin
