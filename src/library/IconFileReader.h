#pragma once
// Internal to the icon file parser: a bounds-checked little-endian reader and the readers of
// each file kind. Offsets and sizes are 64-bit so that no sum of two 32-bit fields can wrap.
#include "library/IconFileParser.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavolin::iconfile {

using Bytes = std::span<const std::uint8_t>;

[[noreturn]] void Fail(const std::string& what);

// True when [offset, offset + size) lies inside a buffer of total bytes.
constexpr bool Fits(std::uint64_t offset, std::uint64_t size, std::uint64_t total) {
    return offset <= total && size <= total - offset;
}

// The header sizes, compressions and bit counts of a DIB, as BITMAPCOREHEADER,
// BITMAPINFOHEADER and its successors define them.
inline constexpr std::uint32_t kCoreHeaderSize = 12;
inline constexpr std::uint32_t kBitmapInfoHeaderSize = 40;
inline constexpr std::uint32_t kBitmapV2HeaderSize = 52;  // the first that holds its own masks
inline constexpr std::uint32_t kBiRgb = 0;
inline constexpr std::uint32_t kBiRle8 = 1;
inline constexpr std::uint32_t kBiRle4 = 2;
inline constexpr std::uint32_t kBiBitfields = 3;

// The bit counts a DIB may have; anything else is a broken header.
constexpr bool IsDibBitCount(std::uint32_t bitCount) {
    switch (bitCount) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32: return true;
    }
    return false;
}

// What follows a DIB header before its bits: three bit-field masks when the header is too
// short to hold them, then the colour table.
struct DibColorTable {
    std::uint64_t masks = 0;      // bytes of masks after the header
    std::uint64_t colors = 0;     // entries of the table
    std::uint32_t entrySize = 4;  // RGBQUAD, or RGBTRIPLE after a core header
    std::uint64_t Bytes() const { return masks + colors * entrySize; }
};

// The table of a DIB header, counted the way GDI reads it (colorsUsed 0 means the full table
// for 8 bpp and less). A count above what the bit count can index is inconsistent: readers
// disagree about it, so it is refused.
DibColorTable DibTableOf(std::uint32_t headerSize, std::uint16_t bitCount,
                         std::uint32_t compression, std::uint32_t colorsUsed);

// Reads fields of a byte range; any read outside it throws IconFormatError naming what.
class Reader {
  public:
    explicit Reader(Bytes bytes) : bytes_(bytes) {}
    std::uint64_t Size() const { return bytes_.size(); }
    Bytes All() const { return bytes_; }
    bool Has(std::uint64_t offset, std::uint64_t size) const {
        return Fits(offset, size, bytes_.size());
    }
    Bytes Sub(std::uint64_t offset, std::uint64_t size, const char* what) const {
        if (!Has(offset, size)) Fail(std::string(what) + " lies outside the file");
        return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    }
    std::uint8_t U8(std::uint64_t offset, const char* what) const {
        return Sub(offset, 1, what)[0];
    }
    std::uint16_t U16(std::uint64_t offset, const char* what) const {
        Bytes b = Sub(offset, 2, what);
        return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    }
    std::uint32_t U32(std::uint64_t offset, const char* what) const {
        Bytes b = Sub(offset, 4, what);
        return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
               (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }
    std::int32_t I32(std::uint64_t offset, const char* what) const {
        return static_cast<std::int32_t>(U32(offset, what));
    }
    // Big-endian, for PNG.
    std::uint32_t U32BE(std::uint64_t offset, const char* what) const {
        Bytes b = Sub(offset, 4, what);
        return (static_cast<std::uint32_t>(b[0]) << 24) | (static_cast<std::uint32_t>(b[1]) << 16) |
               (static_cast<std::uint32_t>(b[2]) << 8) | static_cast<std::uint32_t>(b[3]);
    }
    bool Matches(std::uint64_t offset, std::string_view tag) const {
        if (!Has(offset, tag.size())) return false;
        for (std::size_t i = 0; i < tag.size(); ++i)
            if (bytes_[static_cast<std::size_t>(offset) + i] != static_cast<std::uint8_t>(tag[i]))
                return false;
        return true;
    }

  private:
    Bytes bytes_;
};

// Bytes per row of a DIB: rows are padded to 32 bits.
constexpr std::uint64_t DibStride(std::uint64_t width, std::uint64_t bitCount) {
    return (width * bitCount + 31) / 32 * 4;
}

// What an icon directory entry (file or group resource) says about an image.
struct DirectoryClaim {
    std::uint8_t width = 0;  // 0 means 256
    std::uint8_t height = 0;
    std::uint8_t colorCount = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    bool isCursor = false;  // planes and bitCount hold the hot spot
};

// Checks one image (PNG or DIB) against its bytes and fills in what the directory left open;
// an image that fails the checks comes back refused, with what its directory says.
IconImageData ReadIconImage(Bytes image, const DirectoryClaim& claim);

bool HasReadableImage(const IconGroupData& group);

// The one icon of a .ico or .cur file (or of the icon chunk of an .ani).
IconGroupData ReadIconDirectory(Bytes file);

ParsedIconFile ReadAnimatedCursor(Bytes file);
ParsedIconFile ReadBitmapFile(Bytes file);
ParsedIconFile ReadPeModule(Bytes file, std::uint64_t peOffset);
ParsedIconFile ReadNeModule(Bytes file, std::uint64_t neOffset);

// The icon resources of a module as it holds them: its RT_ICON images by id, and its
// RT_GROUP_ICON resources in the system's order, which numbers its icons (empty for a
// group without a language entry).
struct ModuleIconResources {
    std::map<std::uint16_t, Bytes> icons;
    std::vector<std::optional<Bytes>> groups;
};
ModuleIconResources ReadPeIconResources(Bytes file, std::uint64_t peOffset);
ModuleIconResources ReadNeIconResources(Bytes file, std::uint64_t neOffset);
// The icons of a module of `kind`: each group read against the images, a group without a
// language entry as an icon of no images.
ParsedIconFile ReadModuleGroups(ModuleIconResources resources, IconFileKind kind,
                                std::uint64_t fileSize);

// Reads the RT_GROUP_ICON resources of one module against its RT_ICON images (by id).
class GroupReader {
  public:
    GroupReader(std::map<std::uint16_t, Bytes> icons, std::uint64_t fileSize);
    IconGroupData Read(Bytes group);

  private:
    // An image as one claim reads it, kept: groups often share their images, and a PNG's
    // chunks are walked once however many groups name it.
    const IconImageData& ReadImage(std::uint16_t id, Bytes image, const DirectoryClaim& claim);

    std::map<std::uint16_t, Bytes> icons_;
    std::uint64_t entryBudget_;
    std::map<std::pair<std::uint16_t, std::uint64_t>, IconImageData> read_;
};

}  // namespace tavolin::iconfile
