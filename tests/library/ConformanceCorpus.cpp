#include "library/ConformanceCorpus.h"

#include "library/PngBuilders.h"

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdlib>

namespace tavolin::conformance {
namespace {

using fixtures::Put16;
using fixtures::Put32;
using fixtures::PutTag;

// The same numbers in every run: a 32-bit linear congruential generator.
class Pixels {
  public:
    explicit Pixels(std::uint32_t seed) : state_(seed * 2654435761u + 12345u) {}
    std::uint32_t Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    std::uint32_t Below(std::uint32_t n) { return Next() % n; }
    std::uint32_t Colour() { return Next() & 0xFFFFFF; }

  private:
    std::uint32_t state_;
};

std::size_t Stride(int width, int bitCount) {
    return static_cast<std::size_t>((width * bitCount + 31) / 32) * 4;
}

void PutBits(ByteVec& row, int x, int bitCount, std::uint32_t value) {
    const std::size_t bit = static_cast<std::size_t>(x) * bitCount;
    if (bitCount < 8) {
        const int shift = 8 - bitCount - static_cast<int>(bit % 8);
        row[bit / 8] |= static_cast<std::uint8_t>(value << shift);
        return;
    }
    for (int b = 0; b < bitCount / 8; ++b)
        row[bit / 8 + b] = static_cast<std::uint8_t>(value >> (8 * b));
}

void Put32BE(ByteVec& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutPngChunk(ByteVec& out, const char* tag, const ByteVec& data) {
    const ByteVec chunk = fixtures::PngChunk(tag, data);
    out.insert(out.end(), chunk.begin(), chunk.end());
}

int PngChannels(PngColor color) {
    switch (color) {
        case PngColor::Grey:
        case PngColor::Palette: return 1;
        case PngColor::GreyAlpha: return 2;
        case PngColor::Rgb: return 3;
        case PngColor::Rgba: return 4;
    }
    return 4;
}

// An alpha value: a third transparent, a third opaque, a third in between.
std::uint8_t MixedAlpha(Pixels& random) {
    switch (random.Below(3)) {
        case 0: return 0;
        case 1: return 255;
    }
    return static_cast<std::uint8_t>(1 + random.Below(254));
}

}  // namespace

ByteVec DibBytes(const DibRecipe& recipe) {
    Pixels random(recipe.seed);
    const int w = recipe.width, h = recipe.height, bpp = recipe.bitCount;
    const std::size_t stride = Stride(w, bpp), maskStride = Stride(w, 1);
    const std::uint32_t colors = bpp <= 8 ? 1u << bpp : 0;
    ByteVec out;
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(w));
    Put32(out, static_cast<std::uint32_t>(h * 2));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(bpp));
    Put32(out, 0);  // BI_RGB
    Put32(out, static_cast<std::uint32_t>((stride + maskStride) * h));
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    // Entry 0 is black, so that a set mask bit over it is transparent, not inverting.
    for (std::uint32_t i = 0; i < colors; ++i) {
        std::uint32_t c = random.Colour();
        if (i == 0) c = 0;
        if (recipe.blackAndWhite && i == 1) c = 0xFFFFFF;
        Put32(out, c);
    }
    // The mask first: about one pixel in four is set; half of those are black (transparent),
    // the others keep their colour and invert the screen.
    std::vector<ByteVec> maskRows(static_cast<std::size_t>(h), ByteVec(maskStride, 0));
    std::vector<ByteVec> colorRows(static_cast<std::size_t>(h), ByteVec(stride, 0));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool set = random.Below(4) == 0;
            const bool black = set && random.Below(2) == 0;
            if (set) PutBits(maskRows[static_cast<std::size_t>(y)], x, 1, 1);
            std::uint32_t value = 0;
            if (colors) {
                value = black ? 0 : random.Below(colors);
            } else if (bpp == 16) {
                value = black ? 0 : random.Next() & 0x7FFF;
            } else if (bpp == 24) {
                value = black ? 0 : random.Colour();
            } else {
                std::uint32_t alpha = 0;
                switch (recipe.alpha) {
                    case AlphaKind::None:
                    case AlphaKind::AllZero: alpha = 0; break;
                    case AlphaKind::AllOpaque: alpha = 255; break;
                    case AlphaKind::Mixed: alpha = MixedAlpha(random); break;
                }
                value = (black ? 0 : random.Colour()) | (alpha << 24);
            }
            PutBits(colorRows[static_cast<std::size_t>(y)], x, bpp, value);
        }
    }
    for (const ByteVec& row : colorRows) out.insert(out.end(), row.begin(), row.end());
    if (recipe.andMask)
        for (const ByteVec& row : maskRows) out.insert(out.end(), row.begin(), row.end());
    return out;
}

IconEntry Dib(const DibRecipe& recipe) {
    IconEntry e;
    e.image = DibBytes(recipe);
    e.width = static_cast<std::uint8_t>(recipe.width);
    e.height = static_cast<std::uint8_t>(recipe.height);
    e.colorCount = recipe.bitCount < 8 ? static_cast<std::uint8_t>(1u << recipe.bitCount) : 0;
    e.bitCount = static_cast<std::uint16_t>(recipe.bitCount);
    return e;
}

namespace {

// The samples of a PNG's pixels, row by row, each pixel's channels in order.
std::vector<std::uint32_t> PngSamples(const PngRecipe& recipe, Pixels& random, int rows,
                                      int paletteSize) {
    const int side = recipe.side, channels = PngChannels(recipe.color);
    const bool alpha = channels == 2 || channels == 4;
    const bool wide = recipe.depth == 16;
    std::vector<std::uint32_t> samples;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < side; ++x) {
            if (recipe.color == PngColor::Palette) {
                samples.push_back(random.Below(static_cast<std::uint32_t>(paletteSize)));
                continue;
            }
            if (recipe.depth < 8) {
                samples.push_back(random.Below(1u << recipe.depth));
                continue;
            }
            const std::uint32_t c = random.Colour();
            for (int k = 0; k < channels - (alpha ? 1 : 0); ++k) {
                const std::uint32_t byte = (c >> (8 * k)) & 0xFF;
                samples.push_back(wide ? byte << 8 | random.Below(256) : byte);
            }
            if (alpha) {
                const std::uint32_t a = MixedAlpha(random);
                samples.push_back(wide ? a << 8 | random.Below(256) : a);
            }
        }
    return samples;
}

// Filtered rows (filter byte 0) of the pixels at columns x0, x0 + dx, ... of rows y0, y0 +
// dy, ... below `rows`, packed at the recipe's depth.
void PutPngRows(ByteVec& raw, const PngRecipe& recipe, const std::vector<std::uint32_t>& samples,
                int rows, int x0, int y0, int dx, int dy) {
    const int channels = PngChannels(recipe.color), depth = recipe.depth;
    for (int y = y0; y < rows; y += dy) {
        if (x0 >= recipe.side) return;
        raw.push_back(0);
        unsigned bits = 0, used = 0;
        for (int x = x0; x < recipe.side; x += dx)
            for (int k = 0; k < channels; ++k) {
                const std::uint32_t v =
                    samples[(static_cast<std::size_t>(y) * recipe.side + x) * channels + k];
                if (depth == 16) {
                    raw.insert(raw.end(),
                               {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
                } else if (depth == 8) {
                    raw.push_back(static_cast<std::uint8_t>(v));
                } else {
                    bits = bits << depth | v;
                    used += static_cast<unsigned>(depth);
                    if (used == 8) {
                        raw.push_back(static_cast<std::uint8_t>(bits));
                        bits = used = 0;
                    }
                }
            }
        if (used > 0) raw.push_back(static_cast<std::uint8_t>(bits << (8 - used)));
    }
}

}  // namespace

ByteVec PngBytes(const PngRecipe& recipe) {
    Pixels random(recipe.seed);
    const int side = recipe.side;
    ByteVec png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ByteVec header;
    Put32BE(header, static_cast<std::uint32_t>(side));
    Put32BE(header, static_cast<std::uint32_t>(side));
    header.insert(header.end(),
                  {static_cast<std::uint8_t>(recipe.depth), static_cast<std::uint8_t>(recipe.color),
                   0, 0, static_cast<std::uint8_t>(recipe.interlaced ? 1 : 0)});
    PutPngChunk(png, "IHDR", header);
    if (recipe.gamma) PutPngChunk(png, "gAMA", {0, 0x01, 0x86, 0xA0});  // 100000: 1.0
    const int paletteSize = std::min(16, 1 << std::min(recipe.depth, 8));
    if (recipe.color == PngColor::Palette) {
        ByteVec palette, transparency;
        for (int i = 0; i < paletteSize; ++i) {
            const std::uint32_t c = random.Colour();
            palette.insert(palette.end(),
                           {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                            static_cast<std::uint8_t>(c)});
            transparency.push_back(i < 4 ? static_cast<std::uint8_t>(i * 80) : 255);
        }
        PutPngChunk(png, "PLTE", palette);
        PutPngChunk(png, "tRNS", transparency);
    }
    if (recipe.junkChunks) {
        const char text[] = "Comment\0made for a comparison, nothing a decoder needs";
        PutPngChunk(png, "tEXt", ByteVec(text, text + sizeof text - 1));
    }
    const int rows = side + recipe.extraDataRows;
    const std::vector<std::uint32_t> samples = PngSamples(recipe, random, rows, paletteSize);
    ByteVec raw;
    if (!recipe.interlaced) {
        PutPngRows(raw, recipe, samples, rows, 0, 0, 1, 1);
    } else {
        constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& pass : kPasses)
            PutPngRows(raw, recipe, samples, side, pass[0], pass[1], pass[2], pass[3]);
    }
    PutPngChunk(png, "IDAT", fixtures::StoredZlibStream(raw));
    if (recipe.junkChunks) PutPngChunk(png, "prVt", ByteVec(300, 0x5A));
    PutPngChunk(png, "IEND", {});
    return png;
}

IconEntry Png(const PngRecipe& recipe) {
    IconEntry e;
    e.image = PngBytes(recipe);
    e.width = static_cast<std::uint8_t>(recipe.side >= 256 ? 0 : recipe.side);
    e.height = e.width;
    e.bitCount = 32;
    return e;
}

ByteVec CompressedPng(int side) {
    using Microsoft::WRL::ComPtr;
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&factory))))
        return {};
    ComPtr<IStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) ||
        FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) ||
        FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(&frame, nullptr)) || FAILED(frame->Initialize(nullptr)) ||
        FAILED(frame->SetSize(static_cast<UINT>(side), static_cast<UINT>(side))))
        return {};
    // Grey: a picture this smooth takes about a thousandth of its pixels' bytes.
    WICPixelFormatGUID format = GUID_WICPixelFormat8bppGray;
    if (FAILED(frame->SetPixelFormat(&format)) || format != GUID_WICPixelFormat8bppGray) return {};
    const UINT stride = static_cast<UINT>(side + 3) / 4 * 4;
    ByteVec pixels(static_cast<std::size_t>(stride) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            pixels[static_cast<std::size_t>(y) * stride + x] =
                x < side / 4 && y < side / 4 ? 0x30 : 0xC8;
    if (FAILED(frame->WritePixels(static_cast<UINT>(side), stride, stride * side, pixels.data())) ||
        FAILED(frame->Commit()) || FAILED(encoder->Commit()))
        return {};
    STATSTG stat{};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return {};
    ByteVec bytes(static_cast<std::size_t>(stat.cbSize.QuadPart));
    LARGE_INTEGER start{};
    ULONG read = 0;
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) ||
        FAILED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read)))
        return {};
    bytes.resize(read);
    return bytes;
}

GroupRecipe GroupOf(const std::vector<IconEntry>& images, const std::vector<std::uint16_t>& ids) {
    GroupRecipe group;
    group.ids = ids;
    for (const std::uint16_t id : ids) group.claims.push_back(images.at(id - 1u));
    return group;
}

namespace {

// GRPICONDIR: the group's entries with the ids of the images they name.
ByteVec GroupDirectory(const GroupRecipe& group) {
    ByteVec dir;
    Put16(dir, 0);
    Put16(dir, 1);
    Put16(dir, static_cast<std::uint32_t>(group.ids.size()));
    for (std::size_t k = 0; k < group.ids.size(); ++k) {
        const IconEntry& e = group.claims[k];
        dir.insert(dir.end(), {e.width, e.height, e.colorCount, 0});
        Put16(dir, e.planes);
        Put16(dir, e.bitCount);
        Put32(dir, static_cast<std::uint32_t>(e.image.size()));
        Put16(dir, group.ids[k]);
    }
    return dir;
}

}  // namespace

ByteVec Module(const std::vector<IconEntry>& images, const std::vector<GroupRecipe>& groups) {
    constexpr std::uint32_t kRtIcon = 3, kRtGroupIcon = 14;
    std::vector<fixtures::PeResource> resources;
    for (std::size_t i = 0; i < images.size(); ++i)
        resources.push_back({kRtIcon, u"", static_cast<std::uint16_t>(i + 1), images[i].image});
    for (std::size_t g = 0; g < groups.size(); ++g)
        resources.push_back(
            {kRtGroupIcon, u"", static_cast<std::uint16_t>(g + 1), GroupDirectory(groups[g])});
    return fixtures::BuildPe(resources, true).bytes;
}

ByteVec NeModule(const std::vector<IconEntry>& images, const std::vector<GroupRecipe>& groups) {
    constexpr std::uint16_t kRtIcon = 0x8003, kRtGroupIcon = 0x800E;
    std::vector<fixtures::NeResource> resources;
    for (std::size_t i = 0; i < images.size(); ++i)
        resources.push_back({kRtIcon, static_cast<std::uint16_t>(i + 1), images[i].image});
    for (std::size_t g = 0; g < groups.size(); ++g)
        resources.push_back(
            {kRtGroupIcon, static_cast<std::uint16_t>(g + 1), GroupDirectory(groups[g])});
    return fixtures::BuildNe(resources).bytes;
}

ByteVec BmpBytes(const BmpRecipe& recipe) {
    Pixels random(recipe.seed);
    const bool core = recipe.format == BmpFormat::Core;
    const bool bitfields = recipe.format == BmpFormat::Bitfields565;
    const int w = recipe.width, h = recipe.height, bpp = recipe.bitCount;
    const std::uint32_t entrySize = core ? 3 : 4;
    const std::uint32_t colors = bpp <= 8 ? 1u << bpp : 0;
    const std::size_t stride = Stride(w, bpp);
    ByteVec out =
        fixtures::BmpFile(w, recipe.topDown ? -h : h, static_cast<std::uint16_t>(bpp), core);
    if (bitfields) {
        constexpr std::size_t kCompression = 14 + 16, kMasks = 14 + 40;
        fixtures::Set32(out, kCompression, 3);  // BI_BITFIELDS
        ByteVec masks;
        for (const std::uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) Put32(masks, m);
        out.insert(out.begin() + kMasks, masks.begin(), masks.end());
        fixtures::Set32(out, 2, fixtures::Get32(out, 2) + 12);
        fixtures::Set32(out, 10, fixtures::Get32(out, 10) + 12);
    }
    // The builder's palette and bits give way to the generator's.
    const std::uint32_t bitsOffset = fixtures::Get32(out, 10);
    out.resize(bitsOffset - colors * entrySize);
    for (std::uint32_t i = 0; i < colors; ++i) {
        const std::uint32_t c = random.Colour();
        out.insert(out.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                               static_cast<std::uint8_t>(c >> 16)});
        if (!core) out.push_back(0);
    }
    // Rows are made bottom-up and stored in the file's order, so a top-down file holds the
    // same picture as a bottom-up one of the same seed.
    std::vector<ByteVec> rows;
    for (int y = 0; y < h; ++y) {
        ByteVec& row = rows.emplace_back(stride, 0);
        for (int x = 0; x < w; ++x) {
            std::uint32_t value;
            if (colors) {
                value = random.Below(colors);
            } else if (bpp == 16) {
                // Every level of every channel appears: the widening of each is compared.
                value = static_cast<std::uint32_t>(y * w + x) * 37u % 65536u;
                if (!bitfields) value &= 0x7FFF;
            } else {
                value = random.Colour();  // 32 bpp: the fourth byte stays 0, as writers leave it
            }
            PutBits(row, x, bpp, value);
        }
    }
    if (recipe.topDown) std::reverse(rows.begin(), rows.end());
    for (const ByteVec& row : rows) out.insert(out.end(), row.begin(), row.end());
    return out;
}

}  // namespace tavolin::conformance
