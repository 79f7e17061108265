#include "library/IconHandles.h"

#include <cstring>
#include <span>

#include "library/IconFileReader.h"
#include "library/IconFileWriter.h"
#include "library/IconPixelsReader_win.h"
#include "library/PngChunks.h"

namespace tavolin {

namespace {

// The resource format version that CreateIconFromResourceEx expects for Windows 3.x and
// later images.
constexpr DWORD kIconResourceVersion = 0x00030000;

// Rows of a 1 bpp bitmap as a DIB stores them: padded to 32 bits.
std::size_t MaskBytes(int width, int height) {
    return MaskStride(width) * static_cast<std::size_t>(height);
}

// Where a DIB's colour rows lie, from its header (which the parser has checked).
struct DibLayout {
    std::int64_t width = 0;
    std::int64_t height = 0;  // of the image, not the doubled DIB height
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint64_t colorBits = 0;  // offset of the colour rows
};

DibLayout LayoutOf(const IconImageData& image) {
    const iconfile::Reader header(image.bytes);
    DibLayout dib;
    const std::uint32_t headerSize = header.U32(0, "image header");
    dib.width = header.I32(4, "image header");
    dib.height = header.I32(8, "image header") / 2;
    dib.bitCount = header.U16(14, "image header");
    dib.compression = header.U32(16, "image header");
    dib.colorBits = headerSize + iconfile::DibTableOf(headerSize, dib.bitCount, dib.compression,
                                                      header.U32(32, "image header"))
                                     .Bytes();
    return dib;
}

// Some alpha byte of a 32 bpp DIB is not zero; the system reads an image whose alpha bytes
// are all zero as one without alpha.
bool DibHasAlpha(const IconImageData& image, const DibLayout& dib) {
    if (dib.bitCount != 32) return false;
    const std::uint8_t* colour = image.bytes.data() + dib.colorBits;
    const std::uint64_t bytes = static_cast<std::uint64_t>(dib.width) * 4 * dib.height;
    for (std::uint64_t i = 3; i < bytes; i += 4)
        if (colour[i] != 0) return true;
    return false;
}

// The AND mask of a DIB stored without one, as the system's own reader makes it: from the
// alpha of a 32 bpp image (a pixel with alpha below 255 is transparent), all opaque (zero
// bits) for the other depths and for a 32 bpp image whose alpha bytes are all zero, which
// the system draws as an image without alpha. Rows are bottom-up like the colour rows they
// follow.
void AppendMask(const IconImageData& image, std::vector<std::uint8_t>& out) {
    const DibLayout dib = LayoutOf(image);
    const std::size_t stride = MaskStride(static_cast<int>(dib.width));
    const std::size_t start = out.size();
    out.resize(start + stride * static_cast<std::size_t>(dib.height), 0);
    if (dib.compression != iconfile::kBiRgb || !DibHasAlpha(image, dib)) return;
    const std::uint8_t* colour = image.bytes.data() + dib.colorBits;
    for (std::int64_t y = 0; y < dib.height; ++y) {
        const std::uint8_t* row = colour + y * dib.width * 4;
        std::uint8_t* mask = out.data() + start + static_cast<std::size_t>(y) * stride;
        for (std::int64_t x = 0; x < dib.width; ++x)
            if (row[x * 4 + 3] < 0xFF) mask[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
}

UniqueIcon IconFromResource(std::span<const std::uint8_t> bytes, int cx, int cy) {
    if (bytes.empty()) {
        SetLastError(0);  // an image refused before the system saw it: a broken image
        return {};
    }
    // The call takes a non-const pointer but only reads: the bytes may be a read-only view.
    return UniqueIcon(CreateIconFromResourceEx(const_cast<PBYTE>(bytes.data()),
                                               static_cast<DWORD>(bytes.size()), TRUE,
                                               kIconResourceVersion, cx, cy, LR_DEFAULTCOLOR));
}

// The icon's pixels as a 32 bpp image, as an icon file stores it: colour, alpha and mask as
// the icon holds them. Empty for a monochrome icon.
std::vector<std::uint8_t> CompactImage(HICON icon) {
    try {
        const IconHandlePixels read = ReadIconPixels(icon);
        if (read.monochrome) return {};
        std::vector<std::uint8_t> file = WriteIconFile(read.pixels, MissingAlpha::LeftZero);
        file.erase(file.begin(), file.begin() + kOneImageIconHeaderSize);
        return file;
    } catch (...) {
        return {};  // the bytes serve as before
    }
}

// The icon drawn at its own size over a plain background, as 0x00RRGGBB pixels; empty when
// the system could not draw it.
std::vector<std::uint32_t> DrawnPixels(HICON icon, int width, int height, COLORREF background) {
    const BITMAPINFO info = TopDown32BitmapInfo(width, height);
    void* bits = nullptr;
    const UniqueBitmap picture(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    const UniqueMemDC dc(CreateCompatibleDC(nullptr));
    const UniqueBrush brush(CreateSolidBrush(background));
    if (!picture || !bits || !dc || !brush) return {};
    const RECT all{0, 0, width, height};
    {
        const SelectedObject selected(dc.get(), picture.get());
        if (!FillRect(dc.get(), &all, brush.get()) ||
            !DrawIconEx(dc.get(), 0, 0, icon, width, height, 0, nullptr, DI_NORMAL))
            return {};
    }
    GdiFlush();
    const auto* first = static_cast<const std::uint32_t*>(bits);
    std::vector<std::uint32_t> pixels(first, first + static_cast<std::size_t>(width) * height);
    for (std::uint32_t& pixel : pixels) pixel &= 0x00FFFFFF;
    return pixels;
}

// Two icons alike in everything a caller can see: colour, alpha, mask, and drawn over white
// and over black. The system may keep an icon's transparency where its pixels do not show
// it (a PNG it shrinks to pixels that read back clear but without alpha), and an icon made
// of those pixels again draws otherwise.
bool SameIcon(HICON a, HICON b) {
    try {
        const IconHandlePixels first = ReadIconPixels(a);
        const IconHandlePixels second = ReadIconPixels(b);
        const IconPixels& p = first.pixels;
        if (first.monochrome != second.monochrome || p.width != second.pixels.width ||
            p.height != second.pixels.height || p.bgra != second.pixels.bgra ||
            p.mask != second.pixels.mask)
            return false;
        for (const COLORREF background : {RGB(255, 255, 255), RGB(0, 0, 0)}) {
            const std::vector<std::uint32_t> drawn = DrawnPixels(a, p.width, p.height, background);
            if (drawn.empty() || drawn != DrawnPixels(b, p.width, p.height, background))
                return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

// Decoding the image costs more than copying the icon made of it: a PNG is inflated and
// converted, an image of another size is scaled. A DIB of the icon's own size is a copy
// either way, however many bytes it has.
bool DecodingCostsMoreThanACopy(const IconImageData& image, int cx, int cy) {
    return image.isPng || !ImageHasPixelSize(image, cx, cy);
}

}  // namespace

std::span<const std::uint8_t> IconResourceBytes(const IconImageData& image,
                                                std::vector<std::uint8_t>& scratch) {
    if (!image.Readable()) return {};
    if (image.isPng) {
        try {
            if (SoundPngForDecoder(image.bytes, scratch)) return scratch;
        } catch (const IconFormatError&) {
        }
        return {};
    }
    if (image.hasMask) return image.bytes;
    scratch.assign(image.bytes.begin(), image.bytes.end());
    AppendMask(image, scratch);
    return scratch;
}

int ChooseIconImage(const std::vector<std::uint8_t>& directory, std::size_t imageCount, int cx,
                    int cy) {
    if (imageCount == 0) return -1;
    const BOOL icon = directory.size() < 4 || directory[2] != 2;
    // The call takes a non-const pointer but only reads.
    const int id = LookupIconIdFromDirectoryEx(const_cast<PBYTE>(directory.data()), icon, cx, cy,
                                               LR_DEFAULTCOLOR);
    return id >= 1 && static_cast<std::size_t>(id) <= imageCount ? id - 1 : -1;
}

bool ImageHasPixelSize(const IconImageData& image, int cx, int cy) {
    const iconfile::Reader header(image.bytes);
    if (image.isPng) {
        return header.Has(16, 8) &&
               header.U32BE(16, "PNG header") == static_cast<std::uint32_t>(cx) &&
               header.U32BE(20, "PNG header") == static_cast<std::uint32_t>(cy);
    }
    return header.Has(4, 8) && header.I32(4, "image header") == cx &&
           header.I32(8, "image header") == 2 * cy;
}

UniqueIcon IconMaker::Make(const IconImageData& image, int cx, int cy) {
    const Key key{image.bytes.data(), image.bytes.size(), cx, cy};
    const auto known = made_.find(key);
    if (known == made_.end()) {
        UniqueIcon icon = IconFromResource(IconResourceBytes(image, scratch_), cx, cy);
        if (icon && DecodingCostsMoreThanACopy(image, cx, cy))
            made_.emplace(key, Made{icon.get(), false, {}});
        return icon;
    }
    Made& made = known->second;
    if (!made.compacted) {
        // Checked once: the copy serves the later groups only where it makes the same icon.
        made.compacted = true;
        made.compact = CompactImage(made.icon);
        if (!made.compact.empty()) {
            UniqueIcon copy = IconFromResource(made.compact, cx, cy);
            if (copy && SameIcon(copy.get(), made.icon)) return copy;
            made.compact.clear();
        }
    }
    return IconFromResource(
        made.compact.empty() ? IconResourceBytes(image, scratch_) : std::span(made.compact), cx,
        cy);
}

namespace {

// An opaque icon of the picture: a 32 bpp colour bitmap with the alpha the picture carries
// and a mask of zero bits.
UniqueIcon IconFromPicture(const ScaledPicture& picture) {
    if (picture.width <= 0 || picture.height <= 0) return {};
    const BITMAPINFO colorInfo = TopDown32BitmapInfo(picture.width, picture.height);
    void* pixels = nullptr;
    const UniqueBitmap color(
        CreateDIBSection(nullptr, &colorInfo, DIB_RGB_COLORS, &pixels, nullptr, 0));
    if (!color || !pixels) return {};
    std::memcpy(pixels, picture.bgra.data(), picture.bgra.size() * sizeof(std::uint32_t));
    GdiFlush();
    // Rows padded to 32 bits are at least as long as the 16-bit rows CreateBitmap reads.
    const std::vector<std::uint8_t> maskBits(MaskBytes(picture.width, picture.height), 0);
    const UniqueBitmap mask(CreateBitmap(picture.width, picture.height, 1, 1, maskBits.data()));
    if (!mask) return {};
    ICONINFO info{TRUE, 0, 0, mask.get(), color.get()};
    return UniqueIcon(CreateIconIndirect(&info));
}

}  // namespace

std::vector<UniqueIcon> IconsFromBitmap(const BitmapData& bitmap,
                                        const std::vector<PictureSize>& sizes) {
    std::vector<UniqueIcon> icons;
    for (const ScaledPicture& picture : ScaleBitmap(bitmap, sizes))
        icons.push_back(IconFromPicture(picture));
    return icons;
}

}  // namespace tavolin
