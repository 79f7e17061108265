#include "library/IconPictureFromImage.h"

#include <span>

#include "library/IconHandles.h"
#include "library/mdlAPIOLEPicture.h"

namespace tavolin {

namespace {

constexpr std::size_t kFileHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kImageOffset = kFileHeaderSize + kEntrySize;

std::uint32_t Read32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint32_t Read32BE(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) << 24 |
           static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 3]);
}

// The image's own pixel size, from its header rather than from the directory that lists it:
// the two may disagree, and only an image that really is cx by cy comes out the same from
// either way of making it. The parser has checked that the header lies inside the bytes.
bool HasPixelSize(const IconImageData& image, int cx, int cy) {
    const std::span<const std::uint8_t> bytes = image.bytes;
    if (image.isPng) {
        return bytes.size() >= 24 && Read32BE(bytes, 16) == static_cast<std::uint32_t>(cx) &&
               Read32BE(bytes, 20) == static_cast<std::uint32_t>(cy);
    }
    if (bytes.size() < 12) return false;
    const auto width = static_cast<std::int32_t>(Read32(bytes, 4));
    const auto doubledHeight = static_cast<std::int32_t>(Read32(bytes, 8));
    return width == cx && doubledHeight == 2 * cy;
}

void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    Put16(out, at, value);
    Put16(out, at + 2, value >> 16);
}

// ICONDIR (reserved 0, type 1, one image) and its ICONDIRENTRY, then the image.
void WriteOneImageIconFile(const IconImageData& image, std::span<const std::uint8_t> bytes, int cx,
                           int cy, std::vector<std::uint8_t>& file) {
    file.assign(kImageOffset, 0);
    Put16(file, 2, 1);
    Put16(file, 4, 1);
    file[6] = static_cast<std::uint8_t>(cx);  // 256 is written as 0
    file[7] = static_cast<std::uint8_t>(cy);
    file[8] = image.colorCount;
    Put16(file, 10, image.planes);
    Put16(file, 12, image.bitCount);
    Put32(file, 14, static_cast<std::uint32_t>(bytes.size()));
    Put32(file, 18, static_cast<std::uint32_t>(kImageOffset));
    file.insert(file.end(), bytes.begin(), bytes.end());
}

}  // namespace

Microsoft::WRL::ComPtr<IPictureDisp> PictureFromImage(const IconImageData& image, int cx, int cy,
                                                      std::vector<std::uint8_t>& scratch) {
    if (cx < 1 || cx > 256 || cy < 1 || cy > 256 || !HasPixelSize(image, cx, cy)) return nullptr;
    std::vector<std::uint8_t> withMask;
    const std::span<const std::uint8_t> bytes = IconResourceBytes(image, withMask);
    WriteOneImageIconFile(image, bytes, cx, cy, scratch);
    return LoadIconPicture(scratch);
}

}  // namespace tavolin
