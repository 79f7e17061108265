#include "ParseChecks.h"

#include "library/BitmapScaler.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "library/IconFileWriter.h"
#include "library/PngChunks.h"

namespace tavolin::fuzz {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Little-endian: bytes 34 12 give 0x1234. Neither this nor U32 checks bounds, so callers compare
// the size first.
std::uint32_t U16(Bytes b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t U32(Bytes b, std::size_t at) {
    return U16(b, at) | (U16(b, at + 2) << 16);
}

// An empty part passes wherever it points. The start is tested before the length, so the room left
// cannot be negative, and comparing with that room avoids a sum that could overflow.
bool Inside(Bytes part, Bytes file) {
    if (part.empty()) return true;
    const auto* begin = file.data();
    const auto* end = file.data() + file.size();
    return part.data() >= begin && part.data() <= end &&
           part.size() <= static_cast<std::size_t>(end - part.data());
}

// Bytes of one row, rounded up to a multiple of four: at 1 bit, 32 pixels take 4 bytes and 33 take
// 8. The 64-bit product keeps large sides from wrapping.
std::uint64_t Stride(std::uint64_t width, std::uint32_t bitCount) {
    return (width * bitCount + 31) / 32 * 4;
}

// The bytes the system reads of a DIB icon image before its mask, counted independently of
// the reader: header, bit-field masks, colour table, XOR rows. The reader promises they lie
// inside the image it hands over, since CreateIconFromResourceEx trusts them.
std::string CheckDib(const IconImageData& image) {
    const Bytes b = image.bytes;
    // Makes the fixed offsets below readable; the last of them, the colour count, ends at byte 36.
    if (b.size() < 40) return "DIB image shorter than its header";
    const std::uint32_t headerSize = U32(b, 0);
    const auto width = static_cast<std::int32_t>(U32(b, 4));
    // An icon's DIB height counts the colour rows and the mask rows together, so 64 means 32. The
    // signed cast lets a negative height fail the range test below.
    const std::int64_t height = static_cast<std::int32_t>(U32(b, 8)) / 2;
    const std::uint32_t bitCount = U16(b, 14);
    const std::uint32_t compression = U32(b, 16);
    const std::uint32_t colorsUsed = U32(b, 32);
    if (headerSize < 40 || headerSize > b.size()) return "DIB header outside the image";
    if (width < 1 || width > kMaxIconImageSide || height < 1 || height > kMaxIconImageSide)
        return "DIB side out of range";
    if (bitCount == 0 || bitCount > 32) return "DIB bit count out of range";
    std::uint64_t colors = colorsUsed;
    // A palette image that gives no colour count has the full table, 16 entries at 4 bits. Deeper
    // images have a table only if they state a count.
    if (bitCount <= 8 && colorsUsed == 0) colors = 1u << bitCount;
    // Bit-field images carry three 4-byte masks after a 40-byte header; a header of 52 bytes or
    // more already contains them.
    const std::uint64_t masks = compression == 3 && headerSize < 52 ? 12 : 0;
    // A 16 by 16 image at 4 bits needs 40 + 64 + 8 * 16 = 232 bytes here, and its mask 4 * 16 = 64
    // more, 296 in all. The sums are 64-bit, so a huge colour count cannot wrap to a small total.
    const std::uint64_t colorBits =
        headerSize + masks + colors * 4 +
        Stride(static_cast<std::uint64_t>(width), bitCount) * static_cast<std::uint64_t>(height);
    if (colorBits > b.size()) return "DIB colour bits reach past the image";
    const std::uint64_t withMask = colorBits + Stride(static_cast<std::uint64_t>(width), 1) *
                                                   static_cast<std::uint64_t>(height);
    // A missing mask is allowed as long as hasMask admits it.
    if (image.hasMask && withMask > b.size()) return "DIB claims a mask that is not there";
    return {};
}

std::string CheckImage(const IconImageData& image, Bytes file, IconFileKind kind) {
    if (!Inside(image.bytes, file)) return "image bytes outside the file";
    // A directory byte of 0 is 256; a refused image is known by its directory alone.
    if (image.width < 1 || image.width > 256 || image.height < 1 || image.height > 256)
        return "image side out of range";
    if (!image.Readable()) return {};
    if (image.bytes.empty()) return "image without bytes";
    if (image.planes == 0) return "image of zero planes";
    if (kind != IconFileKind::Cursor && kind != IconFileKind::AnimatedCursor &&
        (image.hotspotX != 0 || image.hotspotY != 0))
        return "icon image with a hot spot";
    if (image.isPng) return image.hasMask ? std::string() : "PNG image without its mask flag";
    return CheckDib(image);
}

// The directory LookupIconIdFromDirectoryEx reads: NEWHEADER (type 2 for a cursor's group),
// then one 14-byte entry per image naming id index + 1, with that image's byte count.
std::string CheckDirectory(const IconGroupData& group) {
    const std::vector<std::uint8_t> dir = BuildResourceDirectory(group);
    const std::size_t n = group.images.size();
    // The first image decides for the whole group, and an image of the other sort then fails in
    // the loop. An empty group counts as icons.
    const bool cursor = n > 0 && group.images.front().isCursor;
    if (dir.size() != 6 + 14 * n) return "resource directory of the wrong size";
    if (U16(dir, 0) != 0 || U16(dir, 2) != (cursor ? 2 : 1) || U16(dir, 4) != n)
        return "resource directory header wrong";
    for (std::size_t i = 0; i < n; ++i) {
        const IconImageData& image = group.images[i];
        const std::size_t e = 6 + 14 * i;
        // One byte cannot hold 256, so 0 stands for it, while 255 stays 255.
        const auto sideByte = [](int side) { return side >= 256 ? 0 : side; };
        // Cursor entries store 16-bit sides with the height doubled, so 32 by 32 reads as 32 and
        // 64. Icon entries store one byte a side and then the colour count.
        const bool fields =
            cursor ? static_cast<int>(U16(dir, e)) == image.width &&
                         static_cast<int>(U16(dir, e + 2)) == 2 * image.height &&
                         U16(dir, e + 4) == 1 && U16(dir, e + 6) == image.bitCount
                   : dir[e] == sideByte(image.width) && dir[e + 1] == sideByte(image.height) &&
                         dir[e + 2] == image.colorCount && U16(dir, e + 4) == image.planes &&
                         U16(dir, e + 6) == image.directoryBitCount;
        if (!fields || image.isCursor != cursor || U32(dir, e + 8) != image.bytes.size() ||
            U16(dir, e + 12) != i + 1)
            return "resource directory entry does not describe its image";
    }
    return {};
}

std::string CheckBitmap(const BitmapData& bitmap, Bytes file) {
    if (!Inside(bitmap.info, file) || !Inside(bitmap.bits, file))
        return "bitmap bytes outside the file";
    if (bitmap.info.size() < 12) return "bitmap header missing";
    // A negative height is legal and marks rows stored top-down, so only its size is limited; zero
    // is not.
    if (bitmap.width < 1 || bitmap.width > kMaxBitmapSide || bitmap.height == 0 ||
        std::abs(bitmap.height) > kMaxBitmapSide)
        return "bitmap side out of range";
    if (static_cast<std::uint64_t>(bitmap.width) *
            static_cast<std::uint64_t>(std::abs(bitmap.height)) >
        kMaxBitmapPixels)
        return "bitmap larger than the pixel limit";
    // Run-length rows have no fixed length, so the byte count below can be demanded only of the
    // other formats.
    const bool rle = bitmap.compression == 1 || bitmap.compression == 2;
    const std::uint64_t rows = Stride(static_cast<std::uint64_t>(bitmap.width), bitmap.bitCount) *
                               static_cast<std::uint64_t>(std::abs(bitmap.height));
    if (!rle && bitmap.bits.size() < rows) return "bitmap bits shorter than its rows";
    return {};
}

}  // namespace

std::string CheckParsed(const ParsedIconFile& parsed, Bytes file) {
    switch (parsed.kind) {
        case IconFileKind::None:
            if (!parsed.icons.empty() || parsed.bitmap || parsed.Count() != 0)
                return "no kind, but icons";
            return {};
        case IconFileKind::Bitmap:
            if (!parsed.bitmap || !parsed.icons.empty() || parsed.Count() != 1)
                return "bitmap kind without exactly one bitmap";
            return CheckBitmap(*parsed.bitmap, file);
        case IconFileKind::Icon:
        case IconFileKind::Cursor:
        case IconFileKind::AnimatedCursor:
            if (parsed.icons.size() != 1 || parsed.icons[0].images.empty())
                return "icon file without exactly one icon of images";
            break;
        case IconFileKind::PeModule:
        case IconFileKind::NeModule: break;
        default: return "unknown kind";
    }
    // A file with images of which none can be read is refused as a whole.
    bool anyImage = false, anyReadable = false;
    for (const IconGroupData& group : parsed.icons)
        for (const IconImageData& image : group.images) {
            anyImage = true;
            anyReadable = anyReadable || image.Readable();
        }
    if (anyImage && !anyReadable) return "a file of only refused images was let through";
    if (parsed.bitmap) return "icons and a bitmap";
    if (parsed.Count() != static_cast<int>(parsed.icons.size())) return "Count disagrees";
    for (const IconGroupData& group : parsed.icons) {
        for (const IconImageData& image : group.images)
            if (std::string fault = CheckImage(image, file, parsed.kind); !fault.empty())
                return fault;
        if (std::string fault = CheckDirectory(group); !fault.empty()) return fault;
    }
    return {};
}

namespace {

// PNG numbers are big-endian, unlike those U32 reads: bytes 00 00 00 0D give 13.
std::uint32_t U32BE(Bytes b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// What the PNG walker hands the system's decoder for `png`, checked against what it promises,
// counted here without the walker: the signature, then whole chunks of the four kinds a
// decoder needs and one IEND at the very end; nothing at all when it refuses. `walked` says
// the parser has walked the PNG already, which the hand-over then must not refuse for its
// structure.
std::string CheckPngHandOver(Bytes png, bool walked) {
    std::vector<std::uint8_t> out;
    try {
        // A refusal by return value is accepted for any PNG, provided that no bytes were left in
        // the output.
        if (!SoundPngForDecoder(png, out)) return out.empty() ? "" : "a refused PNG handed bytes";
    } catch (const IconFormatError&) {
        return walked ? "a PNG the parser let through was refused as broken" : "";
    }
    // Eight bytes of signature and 12 for the smallest chunk: length, type and checksum around no
    // data. Testing the size first keeps the comparison within the output.
    if (out.size() < 8 + 12 || !std::equal(out.begin(), out.begin() + 8, png.begin()))
        return "the PNG handed over lost its signature";
    // The allowance of 12 bytes is exactly one chunk without data.
    if (out.size() > png.size() + 12) return "the PNG handed over grew";
    for (std::size_t at = 8;;) {
        if (out.size() - at < 12) return "the PNG handed over ends inside a chunk";
        const std::uint64_t length = U32BE(out, at);
        // The 12 bytes are known to be there, so the subtraction cannot wrap. A first chunk of
        // length 13 in 33 bytes just fits, 33 - 8 - 12 = 13, and at moves on to 33. Each round
        // advances by at least 12, so the loop ends.
        if (length > out.size() - at - 12) return "a chunk handed over runs past the end";
        const std::string type(out.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                               out.begin() + static_cast<std::ptrdiff_t>(at) + 8);
        at += 12 + length;
        if (type == "IEND") return at == out.size() ? "" : "bytes handed over after IEND";
        if (type != "IHDR" && type != "PLTE" && type != "tRNS" && type != "IDAT")
            return "a " + type + " chunk was handed to the decoder";
    }
}

}  // namespace

std::string ParseAndCheck(Bytes file) {
    // A bare PNG is no icon file, but the walker that stands before the decoder reads it.
    if (file.size() >= 8 && file[0] == 0x89 && file[1] == 'P' && file[2] == 'N' && file[3] == 'G')
        if (std::string fault = CheckPngHandOver(file, false); !fault.empty()) return fault;
    ParsedIconFile parsed;
    try {
        parsed = ParseIconFile(file);
    } catch (const IconFormatError&) {
        return {};
    }
    if (std::string fault = CheckParsed(parsed, file); !fault.empty()) return fault;
    for (const IconGroupData& group : parsed.icons)
        for (const IconImageData& image : group.images)
            if (image.isPng && image.Readable())
                if (std::string fault = CheckPngHandOver(image.bytes, true); !fault.empty())
                    return fault;
    if (parsed.bitmap) {
        // The scaler reads every bit the parser let through, and nothing past them.
        const auto pictures = ScaleBitmap(*parsed.bitmap, {{32, 32}, {16, 16}});
        if (pictures.size() != 2 || pictures[0].bgra.size() != 32 * 32 ||
            pictures[1].bgra.size() != 16 * 16)
            return "scaled bitmap of the wrong size";
    }
    return {};
}

namespace {

// Pixels the input describes: byte 0 the width, byte 1 the height, byte 2 the variations,
// the rest the pixel and mask bytes, repeated as needed.
struct WriterCase {
    IconPixels pixels;
    bool possible = true;  // false: the writer must refuse it
};

// Mostly small sides, which keep the runs fast; one byte in sixteen gives one of the largest.
int SideOf(std::uint8_t b) {
    // 0x00 to 0x3F give 1 to 64, and higher bytes repeat that range up to 0xEF. 0xF0 gives 256 and
    // 0xF7 gives 249, so the result stays within 1 to 256.
    return (b & 0xF0) == 0xF0 ? 256 - (b & 7) : 1 + (b & 0x3F);
}

// Missing bytes count as zero, so even an empty input gives a case: one pixel, top-down, all
// zeros. The branches exclude each other, so an impossible case has a single defect.
WriterCase MakeCase(Bytes input) {
    WriterCase c;
    const std::uint8_t w = input.size() > 0 ? input[0] : 0;
    const std::uint8_t h = input.size() > 1 ? input[1] : 0;
    const std::uint8_t flags = input.size() > 2 ? input[2] : 0;
    const Bytes fill = input.size() > 3 ? input.subspan(3) : Bytes();
    IconPixels& p = c.pixels;
    p.width = SideOf(w);
    p.height = SideOf(h);
    p.rows = (flags & 1) ? RowOrder::BottomUp : RowOrder::TopDown;
    // Both sizes are taken from the valid sides before a flag may replace one, so a side of -1
    // does not reach the resizes below.
    std::size_t colourBytes = static_cast<std::size_t>(p.width) * p.height * 4;
    std::size_t maskBytes = MaskStride(p.width) * static_cast<std::size_t>(p.height);
    if (flags & 2) {  // one side outside 1 to 256
        // Bit 2 picks the side and bits 3 and 4 the value: flags 0x0E set the height to -1.
        const int bad[] = {0, -1, 257, 1000};
        (flags & 4 ? p.height : p.width) = bad[(flags >> 3) & 3];
        c.possible = false;
    } else if (flags & 0x20) {  // a colour array of the wrong size
        // Either one whole pixel too many or a single byte too few.
        if (flags & 0x40)
            colourBytes += 4;
        else
            colourBytes -= 1;
        c.possible = false;
    } else if (flags & 0x40 && flags & 0x80) {  // a mask of the wrong size
        maskBytes -= 1;
        c.possible = false;
    }
    p.bgra.resize(colourBytes);
    p.mask.resize(maskBytes);
    // With bit 4 set the alpha bytes stay 0, so the writer must take alpha from the mask.
    const bool noAlpha = flags & 0x10;
    // The mask goes on where the colours stopped: with one pixel and five fill bytes, the colours
    // take the first four and the mask starts at the fifth. Alpha bytes held at zero use up no
    // fill.
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.bgra.size(); ++i)
        p.bgra[i] = (noAlpha && i % 4 == 3) || fill.empty() ? 0 : fill[k++ % fill.size()];
    for (std::uint8_t& m : p.mask) m = fill.empty() ? 0 : fill[k++ % fill.size()];
    return c;
}

bool AllAlphaZero(const IconPixels& p) {
    for (std::size_t i = 3; i < p.bgra.size(); i += 4)
        if (p.bgra[i] != 0) return false;
    return true;
}

// The written DIB holds the source pixels bottom-up, alpha from the mask when the source has
// none, and the source mask rows.
std::string CheckPixels(const IconPixels& p, Bytes dib) {
    const auto w = static_cast<std::size_t>(p.width);
    const auto h = static_cast<std::size_t>(p.height);
    const std::size_t stride = MaskStride(p.width);
    // At 32 bits a row is a multiple of four bytes already, so colour rows need no padding. This
    // test also keeps the indexes into dib below in range.
    if (dib.size() != 40 + w * h * 4 + stride * h) return "image of the wrong byte count";
    if (U32(dib, 4) != w || U32(dib, 8) != 2 * h || U16(dib, 14) != 32)
        return "image header does not match the pixels";
    // Decided once for the whole picture: a single nonzero alpha keeps all the source alphas,
    // zeros included.
    const bool alphaFromMask = AllAlphaZero(p);
    for (std::size_t fileRow = 0; fileRow < h; ++fileRow) {
        // The file starts with the bottom row, so in a top-down source of 4 rows file row 0 is
        // source row 3.
        const std::size_t row = p.rows == RowOrder::BottomUp ? fileRow : h - 1 - fileRow;
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t from = (row * w + x) * 4;
            const std::size_t to = 40 + (fileRow * w + x) * 4;
            for (int c = 0; c < 3; ++c)
                if (dib[to + c] != p.bgra[from + c]) return "colour changed";
            // The leftmost pixel is the highest bit: x = 10 lies in byte 1, shifted down by 5. A
            // set bit means transparent.
            const bool transparent = (p.mask[row * stride + x / 8] >> (7 - x % 8)) & 1;
            const std::uint8_t alpha = alphaFromMask ? (transparent ? 0 : 255) : p.bgra[from + 3];
            if (dib[to + 3] != alpha) return "alpha changed";
        }
        // The mask follows the colour rows in the same bottom-up order, and its padding bytes are
        // compared as well.
        const std::size_t maskAt = 40 + w * h * 4 + fileRow * stride;
        for (std::size_t i = 0; i < stride; ++i)
            if (dib[maskAt + i] != p.mask[row * stride + i]) return "mask changed";
    }
    return {};
}

}  // namespace

std::string WriteAndReadBack(Bytes input) {
    const WriterCase c = MakeCase(input);
    std::vector<std::uint8_t> file;
    try {
        file = WriteIconFile(c.pixels);
    } catch (const IconWriteError&) {
        // A refusal is right only for a case built to be impossible; for any other it is the fault
        // reported.
        return c.possible ? "the writer refused a possible icon" : std::string();
    }
    if (!c.possible) return "the writer wrote an impossible icon";
    ParsedIconFile parsed;
    try {
        parsed = ParseIconFile(file);
    } catch (const IconFormatError& e) {
        // Here a format error is a fault, unlike in ParseAndCheck, because the writer itself made
        // these bytes.
        return std::string("written file does not read back: ") + e.what();
    }
    if (std::string fault = CheckParsed(parsed, file); !fault.empty()) return fault;
    // CheckParsed accepts any well-formed kind and several images, so the narrower shape is tested
    // here before images[0] is used.
    if (parsed.kind != IconFileKind::Icon || parsed.icons.size() != 1 ||
        parsed.icons[0].images.size() != 1)
        return "written file is not one icon of one image";
    const IconImageData& image = parsed.icons[0].images[0];
    if (image.width != c.pixels.width || image.height != c.pixels.height)
        return "written icon of another size";
    if (image.isPng || !image.hasMask || image.bitCount != 32 || image.planes != 1)
        return "written icon is not a 32-bit DIB with its mask";
    // Only possible cases get this far, so the source arrays have the sizes their sides call for
    // and CheckPixels can index them without checking.
    return CheckPixels(c.pixels, image.bytes);
}

}  // namespace tavolin::fuzz
