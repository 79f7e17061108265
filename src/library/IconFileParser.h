#pragma once
// Finds the icons in a file's bytes, without windows.h, so that the same checked reader serves
// Windows, Wine and the native tests. Every span it returns points into the input and has been
// checked to lie inside it; the Win32 side hands those bytes to CreateIconFromResourceEx.
//
// What a file gives:
// - Not an icon-bearing kind (empty, text, garbage, a DOS program, "MZ" with no PE or NE
//   header behind it): kind None, no icons, no exception.
// - A recognised kind whose structure is broken (a directory or resource tree past the end, a
//   looping or too deep resource directory, an icon file with no images, icon groups sharing
//   their data into more entries than the file could hold), or a file whose every image is
//   refused: IconFormatError.
// - One image that cannot be read (a header inconsistent with its size, dimensions over the
//   caps, a PNG whose chunks break the format or its bounds, an entry of no bytes) costs only
//   itself: it keeps its place in its directory, marked refused, since the system chooses by
//   the directory, and an icon the system would make from it has no picture. An entry of an
//   icon file that runs past the end is read as far as the file goes; one whose image lies past
//   the end or is cut short by it is left out, as the system would read memory the file does
//   not fill for it.
// - A PE or NE module without resources or without icon groups: its kind with zero icons.
// - Merely unusual files are read the way the system reads them: a width or height byte of 0
//   means 256, PNG images, a bit count of 0 in a directory, an image without its AND mask, a
//   group entry whose RT_ICON is missing (that image is left out; a group with no image left
//   stays, as an icon with zero images, so that indexes keep the system's numbering).
// ParseIconFile is a pure function of its input.
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavolin {

enum class IconFileKind { None, Icon, Cursor, AnimatedCursor, Bitmap, PeModule, NeModule };

// The largest icon image accepted, per side; larger ones are treated as broken.
inline constexpr int kMaxIconImageSide = 1024;
// The largest .bmp accepted, per side and in pixels: a picture of 16384 x 16384 (far beyond
// any photo) opens; one that would take several seconds to read only to become a 32 x 32
// icon is refused as too large.
inline constexpr int kMaxBitmapSide = 32768;
inline constexpr std::uint64_t kMaxBitmapPixels = std::uint64_t{1} << 28;

// One image of an icon, as CreateIconFromResourceEx takes it.
struct IconImageData {
    // Pixels as the directory claims them (a byte of 0 resolved to 256), for PNGs as for DIBs:
    // the system chooses an image by its directory, then makes the picture from the image's
    // own pixels at the size asked.
    int width = 0;
    int height = 0;              // of the image, not the doubled DIB height
    std::uint16_t bitCount = 0;  // resolved from the image header when the directory says 0
    // The directory's own bit count, 0 kept: the system chooses among an icon's images by what
    // the directory says, not by the headers. 0 for cursors.
    std::uint16_t directoryBitCount = 0;
    // (and always for cursors)
    std::uint16_t planes = 1;  // a directory's 0 read as 1; always 1 for cursors
    std::uint8_t colorCount = 0;
    bool isPng = false;
    std::span<const std::uint8_t> bytes;  // BITMAPINFOHEADER DIB (XOR + AND) or a whole PNG;
                                          // points into the input
    // False for a DIB whose bytes end before the whole AND mask (after the XOR bitmap, which
    // always fits): the caller supplies a mask before the system reads one. True for PNGs.
    bool hasMask = true;
    // An image of a cursor directory, and its hot spot; 0 for icons.
    bool isCursor = false;
    std::uint16_t hotspotX = 0;
    std::uint16_t hotspotY = 0;
    // Why the image cannot be read; empty for one that can. A refused image has its
    // directory's fields and no picture is ever made from it.
    std::string refused;
    bool Readable() const { return refused.empty(); }
};

// One icon of the file with all its images (one RT_GROUP_ICON, or the one icon of a .ico/.cur,
// or the first frame of an .ani).
struct IconGroupData {
    std::vector<IconImageData> images;
};

// A .bmp file shown as one icon.
struct BitmapData {
    std::span<const std::uint8_t> info;  // BITMAPINFOHEADER (or BITMAPV4/V5/CORE header) plus
                                         // colour table / masks
    std::span<const std::uint8_t> bits;  // pixel bits, exactly the size the header implies
    int width = 0;
    int height = 0;  // height > 0 bottom-up, < 0 top-down, as in the header
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;  // BI_RGB 0, BI_RLE8 1, BI_RLE4 2, BI_BITFIELDS 3
};

struct ParsedIconFile {
    IconFileKind kind = IconFileKind::None;
    std::vector<IconGroupData> icons;  // Icon/Cursor/AnimatedCursor/PeModule/NeModule
    std::optional<BitmapData> bitmap;  // Bitmap
    int Count() const;                 // icons.size(), or 1 for a bitmap, 0 for None
};

// Thrown for a file of a recognised kind whose structure is broken (offset past the end, loop,
// inconsistent header...).
struct IconFormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A file of no icon-bearing kind (garbage, text, a PE without icons, an empty file) gives kind
// None or Count() 0 without throwing.
ParsedIconFile ParseIconFile(std::span<const std::uint8_t> file);

// The resource-format directory (NEWHEADER + 14-byte GRPICONDIRENTRY each, or a cursor's
// resource entries for a cursor's group, nId = index+1) that LookupIconIdFromDirectoryEx
// reads; the image of id k is group.images[k-1].
std::vector<std::uint8_t> BuildResourceDirectory(const IconGroupData& group);

}  // namespace tavolin
