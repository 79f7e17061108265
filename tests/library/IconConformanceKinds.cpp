// More kinds of generated files for the comparison with the system: PNGs of every depth,
// interlaced or with a gamma the system may apply, PNG entries whose directory lies beside
// other images, entries of no bytes or past the end of the file, modules with one broken PNG,
// PNG cursors, animated cursors whose frames hold several images, V4 and V5 bitmaps and
// run-length bitmaps.
#include <cstdint>
#include <string>
#include <vector>

#include "IconConformance.h"
#include "library/IconFileBuilders.h"
#include "library/PngBuilders.h"

namespace tavolin::conformance {
namespace {

using fixtures::Put16;
using fixtures::Put32;

std::string Side(int side) {
    return std::to_string(side);
}

IconEntry Dib(int side, int bitCount, std::uint32_t seed, AlphaKind alpha = AlphaKind::None) {
    return conformance::Dib({side, side, bitCount, alpha, true, false, seed});
}

// An entry whose directory claims `claimed` px (0: 256) for a PNG of `side`.
IconEntry LyingPng(int side, std::uint8_t claimed, std::uint32_t seed) {
    IconEntry e = Png({side, PngColor::Rgba, seed});
    e.width = e.height = claimed;
    return e;
}

// The entries as a cursor's: planes and bit count hold the hot spot.
ByteVec CursorFile(std::vector<IconEntry> entries) {
    for (IconEntry& e : entries) {
        e.planes = 3;
        e.bitCount = 5;
    }
    return fixtures::IcoFile(entries, 2);
}

void AddPngDepths(GeneratedCorpus& corpus, std::uint32_t& seed) {
    const struct {
        const char* name;
        PngColor color;
        int depth;
    } depths[] = {{"grey1", PngColor::Grey, 1},
                  {"grey2", PngColor::Grey, 2},
                  {"grey4", PngColor::Grey, 4},
                  {"grey16", PngColor::Grey, 16},
                  {"palette1", PngColor::Palette, 1},
                  {"palette2", PngColor::Palette, 2},
                  {"palette4", PngColor::Palette, 4},
                  {"rgb16", PngColor::Rgb, 16},
                  {"greyalpha16", PngColor::GreyAlpha, 16},
                  {"rgba16", PngColor::Rgba, 16}};
    for (const auto& d : depths) {
        PngRecipe recipe{32, d.color, seed++};
        recipe.depth = d.depth;
        corpus.Add("png-" + std::string(d.name) + "-32.ico", fixtures::IcoFile({Png(recipe)}));
    }
    // Adam7, at sizes whose last passes are partly empty too.
    const struct {
        const char* name;
        PngColor color;
        int depth;
        int side;
    } interlaced[] = {{"rgba", PngColor::Rgba, 8, 32},       {"rgba", PngColor::Rgba, 8, 48},
                      {"rgba", PngColor::Rgba, 8, 21},       {"palette", PngColor::Palette, 8, 32},
                      {"grey4", PngColor::Grey, 4, 48},      {"rgba16", PngColor::Rgba, 16, 32},
                      {"palette1", PngColor::Palette, 1, 17}};
    for (const auto& i : interlaced) {
        PngRecipe recipe{i.side, i.color, seed++};
        recipe.depth = i.depth;
        recipe.interlaced = true;
        corpus.Add("png-adam7-" + std::string(i.name) + "-" + Side(i.side) + ".ico",
                   fixtures::IcoFile({Png(recipe)}));
    }
    for (const PngColor color : {PngColor::Rgba, PngColor::Palette, PngColor::Grey}) {
        PngRecipe recipe{32, color, seed++};
        recipe.gamma = true;
        corpus.Add("png-gama-" + std::to_string(static_cast<int>(color)) + "-32.ico",
                   fixtures::IcoFile({Png(recipe)}));
    }
}

// PNG entries whose directory says another size than their IHDR, beside other images: the
// system chooses by the directory.
void AddLyingPngs(GeneratedCorpus& corpus, std::uint32_t& seed) {
    corpus.Add(
        "lie-png-32-holds-64+dib-48.ico",
        fixtures::IcoFile({LyingPng(64, 32, seed++), Dib(48, 32, seed++, AlphaKind::Mixed)}));
    corpus.Add(
        "lie-png-48-holds-16+dib-16-32.ico",
        fixtures::IcoFile({Dib(16, 8, seed++), LyingPng(16, 48, seed++), Dib(32, 4, seed++)}));
    corpus.Add("lie-png-256-holds-48+dib-32.ico",
               fixtures::IcoFile({Dib(32, 32, seed++, AlphaKind::Mixed), LyingPng(48, 0, seed++)}));
    corpus.Add("lie-png-16-holds-32+png-32.ico",
               fixtures::IcoFile({LyingPng(32, 16, seed++), Png({32, PngColor::Rgba, seed++})}));
    const std::vector<IconEntry> images = {
        LyingPng(64, 32, seed++), Dib(48, 32, seed++, AlphaKind::Mixed), Dib(16, 4, seed++)};
    corpus.Add("lie-png-32-holds-64.dll",
               Module(images,
                      {GroupOf(images, {1, 2}), GroupOf(images, {2, 1, 3}), GroupOf(images, {1})}));
}

// Modules of three groups whose middle one's PNG breaks the format after its data; the twin's
// PNG ends soundly there.
void AddBrokenPngModules(GeneratedCorpus& corpus, std::uint32_t& seed) {
    const struct {
        const char* name;
        ByteVec png;
    } broken[] = {{"text-past-the-end", fixtures::PngWithTextPastTheEnd()},
                  {"unknown-critical-chunk", fixtures::PngWithUnknownCriticalChunk()}};
    const IconEntry first = Dib(16, 4, seed++), last = Dib(48, 8, seed++);
    for (const auto& b : broken) {
        auto module = [&](const ByteVec& png) {
            IconEntry middle;
            middle.image = png;
            middle.width = middle.height = 16;
            middle.bitCount = 32;
            const std::vector<IconEntry> images = {first, middle, last};
            return Module(images,
                          {GroupOf(images, {1}), GroupOf(images, {2}), GroupOf(images, {3})});
        };
        const std::string name = std::string("broken-png-") + b.name + ".dll";
        CorpusFile& file = corpus.Add(name, module(b.png));
        file.madeToShow = &kBrokenPng;
        file.twin = corpus.Twin(name, module(fixtures::PngEndedAfterItsData()));
    }
}

}  // namespace

void AddPngKinds(GeneratedCorpus& corpus) {
    std::uint32_t seed = 2000;
    AddPngDepths(corpus, seed);
    AddLyingPngs(corpus, seed);
    AddBrokenPngModules(corpus, seed);
}

// Entries of no bytes, starting past the end, claiming more than the file holds (with the
// image whole), and cut by the end; the last in a small file (the system reads zeros of the
// mapping's page past the end) and in a large one (it reads past the page and faults).
void AddEntriesPastTheEnd(GeneratedCorpus& corpus) {
    std::uint32_t seed = 2200;
    const IconEntry small = Dib(16, 4, seed++), large = Dib(32, 8, seed++);
    const ByteVec file = fixtures::IcoFile({small, large});
    const std::size_t second = fixtures::IcoEntryOffset(1), first = fixtures::IcoEntryOffset(0);
    auto edited = [&](std::size_t at, std::uint32_t value) {
        ByteVec bytes = file;
        fixtures::Set32(bytes, at, value);
        return bytes;
    };
    corpus.Add("count0-second.ico", edited(second + 8, 0));
    corpus.Add("count0-first.ico", edited(first + 8, 0));
    {
        constexpr std::uint32_t kOffset = 1u << 16;
        CorpusFile& added = corpus.Add("offset-past-the-end.ico", edited(second + 12, kOffset));
        added.madeToShow = &kPastTheEnd;
        added.twin = corpus.Twin("offset-past-the-end.ico", fixtures::IcoFile({small}));
        ByteVec padded = edited(second + 12, kOffset);
        padded.resize(kOffset + large.image.size(), 0);
        added.padded = corpus.Twin("padded-offset-past-the-end.ico", padded);
    }
    corpus.Add("count-past-the-end.ico", edited(second + 8, 1u << 20));
    {
        const std::vector<IconEntry> images = {small, IconEntry{{}, 32, 32, 0, 1, 8}, large};
        corpus.Add("module-count0-image.dll",
                   Module(images, {GroupOf(images, {1, 2}), GroupOf(images, {2}),
                                   GroupOf(images, {3, 2})}));
    }
    const struct {
        const char* name;
        IconEntry cut;
        std::size_t lost;
    } cuts[] = {{"cut-by-the-end.ico", large, 300},
                {"cut-by-the-end-far.ico", Dib(48, 32, seed++, AlphaKind::Mixed), 6000}};
    for (const auto& c : cuts) {
        ByteVec whole = fixtures::IcoFile({small, c.cut});
        ByteVec cut(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(c.lost));
        CorpusFile& added = corpus.Add(c.name, cut);
        added.madeToShow = &kPastTheEnd;
        added.twin = corpus.Twin(c.name, fixtures::IcoFile({small}));
        std::fill(whole.end() - static_cast<std::ptrdiff_t>(c.lost), whole.end(), 0);
        added.padded = corpus.Twin(std::string("padded-") + c.name, whole);
    }
}

// PNG cursors, and animated cursors whose frames hold two images each.
void AddCursorKinds(GeneratedCorpus& corpus) {
    std::uint32_t seed = 2400;
    corpus.Add("cursor-png-32.cur", CursorFile({Png({32, PngColor::Rgba, seed++})}),
               Reading::Cursor);
    corpus.Add("cursor-png-palette-48.cur", CursorFile({Png({48, PngColor::Palette, seed++})}),
               Reading::Cursor);
    corpus.Add(
        "cursor-png-48+dib-32.cur",
        CursorFile({Dib(32, 32, seed++, AlphaKind::Mixed), Png({48, PngColor::Rgba, seed++})}),
        Reading::Cursor);
    std::vector<ByteVec> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back(CursorFile({Dib(16, 4, seed++), Dib(32, 32, seed++, AlphaKind::Mixed)}));
    for (const bool sequence : {false, true}) {
        const std::vector<std::uint32_t> steps =
            sequence ? std::vector<std::uint32_t>{2, 0, 1} : std::vector<std::uint32_t>{};
        const std::string name = std::string("ani-two-images") + (sequence ? "-seq" : "") + ".ani";
        CorpusFile& file = corpus.Add(
            name, fixtures::AniFile(frames, 1, {}, steps, {}, fixtures::StepsAt::BeforeFrames),
            Reading::Cursor);
        file.twin = corpus.Twin(name + "-first.cur", frames[sequence ? 2 : 0]);
    }
}

namespace {

// A bottom-up bitmap file of side x side at 16, 24 or 32 bpp with a BITMAPV4HEADER (108
// bytes) or BITMAPV5HEADER (124), its masks in the header when `bitfields`.
ByteVec VersionedBitmap(int side, int bitCount, std::uint32_t headerSize, bool bitfields,
                        std::uint32_t seed) {
    const std::size_t stride = (static_cast<std::size_t>(side) * bitCount + 31) / 32 * 4;
    const std::uint32_t bits = static_cast<std::uint32_t>(stride * side);
    ByteVec out;
    out.insert(out.end(), {'B', 'M'});
    Put32(out, 14 + headerSize + bits);
    Put32(out, 0);
    Put32(out, 14 + headerSize);
    Put32(out, headerSize);
    Put32(out, static_cast<std::uint32_t>(side));
    Put32(out, static_cast<std::uint32_t>(side));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(bitCount));
    Put32(out, bitfields ? 3 : 0);
    Put32(out, bits);
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    const bool wide = bitCount == 32;
    for (const std::uint32_t mask : {wide ? 0x00FF0000u : 0xF800u, wide ? 0x0000FF00u : 0x07E0u,
                                     wide ? 0x000000FFu : 0x001Fu, 0u})
        Put32(out, bitfields ? mask : 0);
    Put32(out, 0x73524742);  // LCS_sRGB
    out.resize(14 + headerSize, 0);
    std::uint32_t state = seed * 2654435761u;
    for (std::uint32_t i = 0; i < bits; ++i) {
        state = state * 1664525u + 1013904223u;
        out.push_back(static_cast<std::uint8_t>(state >> 24));
    }
    return out;
}

// A run-length bitmap (BI_RLE8 at 8 bpp, BI_RLE4 at 4) of side x side: each row runs of a few
// colours, then an absolute stretch, then the end of the line; the end of the bitmap last.
ByteVec RunLengthBitmap(int side, int bitCount, std::uint32_t seed) {
    const std::uint32_t colors = 1u << bitCount;
    ByteVec bits;
    std::uint32_t state = seed * 2654435761u;
    auto next = [&state](std::uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    for (int y = 0; y < side; ++y) {
        int x = 0;
        while (x < side - 8) {
            const int run = 1 + static_cast<int>(next(6));
            const std::uint32_t a = next(colors), b = next(colors);
            bits.push_back(static_cast<std::uint8_t>(run));
            bits.push_back(static_cast<std::uint8_t>(bitCount == 8 ? a : a << 4 | b));
            x += run;
        }
        // An absolute stretch of the rest of the row, padded to a word.
        const int left = side - x;
        if (left >= 3) {
            bits.push_back(0);
            bits.push_back(static_cast<std::uint8_t>(left));
            const int bytes = bitCount == 8 ? left : (left + 1) / 2;
            for (int i = 0; i < bytes; ++i)
                bits.push_back(static_cast<std::uint8_t>(
                    bitCount == 8 ? next(colors) : next(colors) << 4 | next(colors)));
            if (bytes % 2) bits.push_back(0);
        }
        bits.insert(bits.end(), {0, 0});
    }
    bits.insert(bits.end(), {0, 1});
    ByteVec out = fixtures::BitmapFileHeaders(side, side, static_cast<std::uint16_t>(bitCount),
                                              bitCount == 8 ? 1 : 2, colors * 4,
                                              static_cast<std::uint32_t>(bits.size()));
    for (std::uint32_t i = 0; i < colors; ++i) Put32(out, next(0x1000000));
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

}  // namespace

void AddBitmapKinds(GeneratedCorpus& corpus) {
    std::uint32_t seed = 2600;
    for (const std::uint32_t header : {108u, 124u}) {
        const std::string version = header == 108 ? "v4" : "v5";
        const struct {
            int bitCount;
            bool bitfields;
            const char* name;
        } formats[] = {{24, false, "24bpp"},
                       {32, false, "32bpp"},
                       {16, true, "565"},
                       {32, true, "32bpp-bitfields"}};
        for (const auto& f : formats)
            for (const int side : {32, 16})
                corpus.Add("bmp-" + version + "-" + f.name + "-" + Side(side) + ".bmp",
                           VersionedBitmap(side, f.bitCount, header, f.bitfields, seed++),
                           Reading::Bitmap);
    }
    for (const int bitCount : {8, 4})
        for (const int side : {32, 16, 24})
            corpus.Add("bmp-rle" + std::to_string(bitCount) + "-" + Side(side) + ".bmp",
                       RunLengthBitmap(side, bitCount, seed++), Reading::Bitmap);
}

}  // namespace tavolin::conformance
