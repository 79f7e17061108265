// Writes one icon image as a standard .ico file, without windows.h.
//
// The system's own picture save writes nothing for icon pictures, so the program encodes
// the file itself: one ICONDIRENTRY and one 32-bit DIB (BGRA colour plus the 1-bpp AND
// mask). That keeps every pixel and the alpha channel of a 32-bit icon, and gives icons
// that carry no alpha (those extracted from 4- and 8-bit images) the alpha of their mask,
// so that every reader of the file sees the same transparency the system drew.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace tavolin {

// The order of the rows in IconPixels::bgra and IconPixels::mask.
enum class RowOrder { TopDown, BottomUp };

struct IconPixels {
    int width = 0;   // 1 to 256
    int height = 0;  // 1 to 256
    RowOrder rows = RowOrder::TopDown;
    // width * height pixels, 4 bytes each: blue, green, red, alpha.
    std::vector<std::uint8_t> bgra;
    // The AND mask: 1 bit per pixel, the most significant bit first, each row padded to a
    // multiple of 32 bits (MaskStride bytes); a set bit is a transparent pixel.
    std::vector<std::uint8_t> mask;
};

// Thrown for pixels that no icon file can hold (a side outside 1 to 256, arrays of the
// wrong size).
struct IconWriteError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// Bytes of one AND-mask row: 1 bit per pixel padded to 32 bits.
constexpr std::size_t MaskStride(int width) {
    return (static_cast<std::size_t>(width) + 31) / 32 * 4;
}

// The mask bit of pixel `x` in mask row `row`: true for a transparent pixel.
inline bool MaskBit(const IconPixels& p, std::size_t row, int x) {
    const std::uint8_t byte = p.mask[row * MaskStride(p.width) + static_cast<std::size_t>(x) / 8];
    return (byte >> (7 - x % 8)) & 1;
}

// Whether any alpha byte is set. Pixels without alpha (icons of 24 bits or fewer) take
// their transparency from the mask alone.
bool HasAlpha(const IconPixels& p);

// What the one ICONDIRENTRY of a one-image icon file says of its image.
struct IconFileEntry {
    int width = 0;  // 1 to 256; 256 is written as 0
    int height = 0;
    std::uint8_t colorCount = 0;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 32;
    std::uint32_t imageBytes = 0;
};

// The ICONDIR and the one ICONDIRENTRY before the image of a one-image icon file.
inline constexpr std::size_t kOneImageIconHeaderSize = 6 + 16;

// Appends the ICONDIR (type 1, one image) and the entry of an image that follows right
// after them.
void AppendOneImageIconHeader(std::vector<std::uint8_t>& out, const IconFileEntry& entry);

// What the file's alpha is when every alpha byte of the pixels is 0.
enum class MissingAlpha {
    // 255 where the mask bit is 0, 0 where it is 1: every reader sees the transparency.
    FromMask,
    // Left 0, so that the system reads the image as one without alpha and draws it by its
    // mask, inverting pixels (a set mask bit over a colour that is not black) included.
    LeftZero,
};

// The whole .ico file: ICONDIR, one ICONDIRENTRY (a size byte of 0 means 256), a
// BITMAPINFOHEADER of twice the height at 32 bpp, the BGRA rows bottom-up, then the mask
// rows bottom-up.
std::vector<std::uint8_t> WriteIconFile(const IconPixels& pixels,
                                        MissingAlpha missing = MissingAlpha::FromMask);

}  // namespace tavolin
