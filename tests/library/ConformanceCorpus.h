// Generated files for comparing the library's icons with the system's own reading of the
// same files: images of every depth with and without their AND masks, every kind of alpha,
// PNG images of every size the system serves, modules whose groups share their images,
// directories that lie about their images, cursors, animated cursors and bitmaps. Pixels
// come from a seeded generator, so every file is the same in every run but no two images
// are alike, and every mask mixes opaque, transparent and inverting pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/IconFileBuilders.h"

namespace tavolin::conformance {

using fixtures::ByteVec;
using fixtures::IconEntry;

enum class AlphaKind { None, AllZero, AllOpaque, Mixed };

struct DibRecipe {
    int width = 32;
    int height = 32;
    int bitCount = 32;                  // 1, 4, 8, 16 (5-5-5), 24, 32
    AlphaKind alpha = AlphaKind::None;  // 32 bpp only
    bool andMask = true;                // false: the bytes end after the colour bits
    bool blackAndWhite = false;         // 1 bpp: a black and white palette (a monochrome icon)
    std::uint32_t seed = 1;
};
ByteVec DibBytes(const DibRecipe& recipe);
// An entry whose directory tells the truth about the image.
IconEntry Dib(const DibRecipe& recipe);

enum class PngColor : std::uint8_t { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };
struct PngRecipe {
    int side = 32;
    PngColor color = PngColor::Rgba;
    std::uint32_t seed = 1;
    bool junkChunks = false;  // tEXt and an unknown ancillary chunk around the image data
    int extraDataRows = 0;    // rows of image data past what the header needs (not interlaced)
    int depth = 8;            // bits per sample: 1, 2, 4 (grey, palette), 8 or 16
    bool interlaced = false;  // Adam7
    bool gamma = false;       // a gAMA chunk of 1.0, which a decoder may or may not apply
};
ByteVec PngBytes(const PngRecipe& recipe);
IconEntry Png(const PngRecipe& recipe);

// A PNG of side x side grey pixels in two flat shades, compressed by the system's own
// encoder: a few kilobytes however large it is. Empty when the system has no PNG encoder.
ByteVec CompressedPng(int side);

// One group of a module: the RT_ICON ids its entries name, with the claim each entry makes.
struct GroupRecipe {
    std::vector<std::uint16_t> ids;
    std::vector<IconEntry> claims;  // parallel to ids; only the directory fields are used
};
// A PE32+ module of RT_ICON images (id i + 1 for images[i]) and RT_GROUP_ICON groups
// (ids 1, 2, ... in order).
ByteVec Module(const std::vector<IconEntry>& images, const std::vector<GroupRecipe>& groups);
// The same as a 16-bit NE module.
ByteVec NeModule(const std::vector<IconEntry>& images, const std::vector<GroupRecipe>& groups);
// A group naming images `ids` (1-based) with their own truthful directory entries.
GroupRecipe GroupOf(const std::vector<IconEntry>& images, const std::vector<std::uint16_t>& ids);

enum class BmpFormat { Rgb, Rgb555, Bitfields565, Core };
struct BmpRecipe {
    int width = 32;
    int height = 32;
    int bitCount = 24;  // 1, 4, 8, 16, 24, 32
    BmpFormat format = BmpFormat::Rgb;
    bool topDown = false;
    std::uint32_t seed = 1;
};
ByteVec BmpBytes(const BmpRecipe& recipe);

}  // namespace tavolin::conformance
