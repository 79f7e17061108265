// Icon handles made from the images that the icon file parser has found and checked.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <span>
#include <tuple>
#include <vector>

#include "common/Win32Handles.h"
#include "library/BitmapScaler.h"
#include "library/IconFileParser.h"

namespace tavolin {

// The image of a group that the system chooses for cx by cy, read from `directory`
// (BuildResourceDirectory of the group): a 0-based index below `imageCount`, or -1.
int ChooseIconImage(const std::vector<std::uint8_t>& directory, std::size_t imageCount, int cx,
                    int cy);

// The bytes of one image as the system's icon makers read them: the image itself, or for a
// DIB stored without its AND mask a copy in `scratch` with the mask after it (from the
// alpha of a 32 bpp image, all opaque for the other depths). A PNG is rebuilt in `scratch`
// from the chunks its pixels need (SoundPngForDecoder). Empty for an image the parser refused
// and for a PNG refused now: the icon of such an image is one the system could not make.
std::span<const std::uint8_t> IconResourceBytes(const IconImageData& image,
                                                std::vector<std::uint8_t>& scratch);

// Whether the image's own pixels, from its header rather than from the directory that lists
// it, are cx by cy: the two may disagree. The parser has checked that the header lies
// inside the bytes.
bool ImageHasPixelSize(const IconImageData& image, int cx, int cy);

// The icons of one load's images. The icon of an image at cx by cy is scaled by the system
// when the image has another size; null when the system refused it, the last error then
// holding what the system left. An image met again at the same size (the groups of a module
// often share their images) is decoded once when decoding costs more than a copy (a PNG, an
// image to scale), whatever its byte count: the next icons are made from that icon's own
// pixels (colour, alpha and mask as it holds them), which the system reads faster than it
// copies an icon, once a first copy has shown that they make the same icon; otherwise every
// group decodes the image again.
class IconMaker {
  public:
    UniqueIcon Make(const IconImageData& image, int cx, int cy);

  private:
    struct Made {
        HICON icon;  // belongs to the load, which outlives the maker
        bool compacted = false;
        std::vector<std::uint8_t> compact;  // a 32 bpp image of the icon; empty: use the bytes
    };
    using Key = std::tuple<const std::uint8_t*, std::size_t, int, int>;  // bytes, size, cx, cy
    std::map<Key, Made> made_;
    std::vector<std::uint8_t> scratch_;  // an image stored without its AND mask, with one
};

// A bitmap file as opaque icons, one per size in the order given, each the whole picture
// scaled to that size; the picture is read once for all of them, a row at a time. An entry
// is null when the system could not make that icon; the last error then holds why.
std::vector<UniqueIcon> IconsFromBitmap(const BitmapData& bitmap,
                                        const std::vector<PictureSize>& sizes);

}  // namespace tavolin
