// The library's icons against the system's own reading (IconConformance.h) of a corpus: the
// prefix's modules, nsis's icons and stubs, and generated files of every kind the library
// reads, at the system's sizes and (for nsis and the generated files) those of 120, 144 and
// 192 dpi.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "IconConformance.h"
#include "library/clsIconLibrary.h"
#include "support/TestPaths.h"

namespace tavolin {
namespace {

using test::FilesMatching;
using test::Narrow;
using namespace conformance;

// True when every entry of an .ico or .cur file lies inside it. The system's extractor reads
// past the end of the file for one that does not, and crashes.
bool EntriesInsideFile(const ByteVec& file) {
    if (file.size() < 6) return false;
    const std::uint32_t count = file[4] | (file[5] << 8);
    if (file.size() < 6 + count * 16u) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t size = fixtures::Get32(file, 6 + i * 16 + 8);
        const std::uint64_t offset = fixtures::Get32(file, 6 + i * 16 + 12);
        if (offset > file.size() || size > file.size() - offset) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Real files.

std::vector<CorpusFile> RealFiles(const std::vector<std::wstring>& patterns) {
    std::vector<CorpusFile> files;
    for (const std::wstring& pattern : patterns)
        for (const std::wstring& path : FilesMatching(pattern)) {
            const ByteVec bytes = test::ReadAll(std::filesystem::path(path));
            // An icon file with an entry past its end would crash the system's extractor.
            if (bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 &&
                !EntriesInsideFile(bytes))
                ADD_FAILURE() << Narrow(path) << ": an entry lies past the end of the file";
            else
                files.push_back({Narrow(path), path, Reading::Extractor, nullptr, L"", L""});
        }
    return files;
}

TEST(IconConformance, EveryIconOfThePrefixsModules) {
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring system = test::SystemPath(L"");
    const std::vector<CorpusFile> files =
        RealFiles({system + L"*.dll", system + L"*.exe", system + L"*.cpl", system + L"*.ocx",
                   system + L"*.scr", std::wstring(windows) + L"\\*.exe"});
    ASSERT_GE(files.size(), 300u);
    CompareAll("prefix modules", files, 200, {SystemIconSizes()});
}

TEST(IconConformance, EveryIconOfNsis) {
    const std::vector<CorpusFile> files =
        RealFiles({test::HostPath("/usr/share/nsis/Contrib/Graphics/Icons/*.ico"),
                   test::HostPath("/usr/share/nsis/Stubs/*")});
    ASSERT_GE(files.size(), 40u) << "the nsis package is missing";
    CompareAll("nsis", files, 40, AllSizes());
}

void AddDepths(GeneratedCorpus& corpus) {
    struct Depth {
        int bitCount;
        AlphaKind alpha;
        bool blackAndWhite;
    };
    const Depth depths[] = {{1, AlphaKind::None, true},      {1, AlphaKind::None, false},
                            {4, AlphaKind::None, false},     {8, AlphaKind::None, false},
                            {16, AlphaKind::None, false},    {24, AlphaKind::None, false},
                            {32, AlphaKind::AllZero, false}, {32, AlphaKind::AllOpaque, false},
                            {32, AlphaKind::Mixed, false}};
    std::uint32_t seed = 100;
    for (const Depth& depth : depths) {
        for (const bool mask : {true, false}) {
            auto recipe = [&](int side) {
                return DibRecipe{
                    side, side, depth.bitCount, depth.alpha, mask, depth.blackAndWhite, seed++};
            };
            const DibRecipe small = recipe(16), large = recipe(32);
            corpus.Add(DibName(large) + "+16.ico", fixtures::IcoFile({Dib(small), Dib(large)}));
            for (const int side : {48, 24}) {
                const DibRecipe only = recipe(side);
                corpus.Add(DibName(only) + ".ico", fixtures::IcoFile({Dib(only)}));
            }
        }
    }
}

// PNG images at every size the system serves, of every colour type, with chunks a decoder
// skips, beside DIB images, and with more image data than their header needs.
void AddPngs(GeneratedCorpus& corpus) {
    std::uint32_t seed = 500;
    for (const int side : {16, 24, 32, 48, 64, 128, 256})
        corpus.Add("png-" + std::to_string(side) + ".ico",
                   fixtures::IcoFile({Png({side, PngColor::Rgba, seed++})}));
    const struct {
        const char* name;
        PngColor color;
    } colors[] = {{"grey", PngColor::Grey},
                  {"rgb", PngColor::Rgb},
                  {"palette", PngColor::Palette},
                  {"greyalpha", PngColor::GreyAlpha}};
    for (const auto& c : colors)
        for (const int side : {32, 48})
            corpus.Add("png-" + std::string(c.name) + "-" + std::to_string(side) + ".ico",
                       fixtures::IcoFile({Png({side, c.color, seed++})}));
    for (const int side : {32, 256})
        corpus.Add("png-junk-chunks-" + std::to_string(side) + ".ico",
                   fixtures::IcoFile({Png({side, PngColor::Rgba, seed++, true})}));
    corpus.Add("png-256+dib-16-32.ico",
               fixtures::IcoFile({Dib({16, 16, 8, AlphaKind::None, true, false, seed++}),
                                  Dib({32, 32, 32, AlphaKind::Mixed, true, false, seed++}),
                                  Png({256, PngColor::Rgba, seed++})}));
    for (const int side : {32, 48})
        corpus
            .Add("png-data-past-header-" + std::to_string(side) + ".ico",
                 fixtures::IcoFile({Png({side, PngColor::Rgba, seed++, false, side})}))
            .madeToShow = &kUnsoundPng;
}

// Directories whose entries say something else than their images.
void AddLyingDirectories(GeneratedCorpus& corpus) {
    std::uint32_t seed = 700;
    auto dib = [&seed](int side, int bitCount, AlphaKind alpha = AlphaKind::None) {
        return Dib({side, side, bitCount, alpha, true, false, seed++});
    };
    {  // claims 32 px for a 16 px image and 16 for a 32 px one
        IconEntry a = dib(16, 8), b = dib(32, 8);
        std::swap(a.width, b.width);
        std::swap(a.height, b.height);
        corpus.Add("lie-sizes-swapped.ico", fixtures::IcoFile({a, b}));
    }
    {  // claims 32 px for its only image, of 16 px; and 48 px for one of 20
        IconEntry a = dib(16, 4);
        a.width = a.height = 32;
        corpus.Add("lie-16-as-32.ico", fixtures::IcoFile({a}));
        IconEntry b = dib(20, 24);
        b.width = b.height = 48;
        corpus.Add("lie-20-as-48.ico", fixtures::IcoFile({b}));
    }
    {  // claims 4 bpp for a 32 bpp image, beside a true 8 bpp one of the same size
        IconEntry a = dib(32, 32, AlphaKind::Mixed), b = dib(32, 8);
        a.bitCount = 4;
        a.colorCount = 16;
        corpus.Add("lie-depth.ico", fixtures::IcoFile({a, b}));
    }
    {  // planes and bit count 0, colour count wrong
        IconEntry a = dib(16, 4), b = dib(32, 8);
        a.planes = b.planes = 0;
        a.bitCount = b.bitCount = 0;
        b.colorCount = 16;
        corpus.Add("lie-zero-depth.ico", fixtures::IcoFile({a, b}));
    }
    {  // width 0 (256) for a 48 px image; a PNG of 64 px claiming 32
        IconEntry a = dib(48, 32, AlphaKind::Mixed);
        a.width = a.height = 0;
        corpus.Add("lie-48-as-256.ico", fixtures::IcoFile({a}));
        IconEntry b = Png({64, PngColor::Rgba, seed++});
        b.width = b.height = 32;
        corpus.Add("lie-png-64-as-32.ico", fixtures::IcoFile({b}));
    }
    {  // a byte count larger than the image, still inside the file
        IconEntry a = dib(32, 4);
        a.image.resize(a.image.size() + 200, 0xA5);
        corpus.Add("lie-byte-count.ico", fixtures::IcoFile({a}));
    }
    {  // an entry that runs past the end of the file, its image whole
        ByteVec file = fixtures::IcoFile({dib(16, 4), dib(32, 4)});
        fixtures::Set32(file, fixtures::IcoEntryOffset(1) + 8, 1u << 20);
        corpus.Add("lie-past-the-end.ico", file);
    }
}

// Modules whose groups share their images, for every kind of image: the later groups must
// show exactly what the first shows.
void AddSharedImages(GeneratedCorpus& corpus) {
    std::uint32_t seed = 900;
    struct Kind {
        const char* name;
        IconEntry image;
    };
    const Kind kinds[] = {
        {"1bpp-bw-48", Dib({48, 48, 1, AlphaKind::None, true, true, seed++})},
        {"4bpp-48", Dib({48, 48, 4, AlphaKind::None, true, false, seed++})},
        {"4bpp-32", Dib({32, 32, 4, AlphaKind::None, true, false, seed++})},
        {"8bpp-16", Dib({16, 16, 8, AlphaKind::None, true, false, seed++})},
        {"16bpp-48", Dib({48, 48, 16, AlphaKind::None, true, false, seed++})},
        {"24bpp-48", Dib({48, 48, 24, AlphaKind::None, true, false, seed++})},
        {"32bpp-alphamixed-48", Dib({48, 48, 32, AlphaKind::Mixed, true, false, seed++})},
        {"32bpp-alpha0-nomask-48", Dib({48, 48, 32, AlphaKind::AllZero, false, false, seed++})},
        {"32bpp-alpha0-nomask-32", Dib({32, 32, 32, AlphaKind::AllZero, false, false, seed++})},
        {"32bpp-alpha255-64", Dib({64, 64, 32, AlphaKind::AllOpaque, true, false, seed++})},
        {"png-256", Png({256, PngColor::Rgba, seed++})},
        {"png-32", Png({32, PngColor::Rgba, seed++})},
        {"png-palette-48", Png({48, PngColor::Palette, seed++})},
    };
    std::vector<Kind> all(std::begin(kinds), std::end(kinds));
    IconEntry compressed;
    compressed.image = CompressedPng(1024);
    compressed.bitCount = 8;
    ASSERT_FALSE(compressed.image.empty()) << "the system's PNG encoder failed";
    all.push_back({"png-1024-compressed", compressed});
    for (const Kind& kind : all) {
        const std::vector<IconEntry> images = {kind.image};
        corpus.Add(
            std::string("shared-") + kind.name + ".dll",
            Module(images, {GroupOf(images, {1}), GroupOf(images, {1}), GroupOf(images, {1})}));
    }
    // Groups of several images sharing some of them, in different layouts.
    const std::vector<IconEntry> images = {
        Dib({16, 16, 4, AlphaKind::None, true, false, seed++}),
        Dib({32, 32, 8, AlphaKind::None, true, false, seed++}),
        Dib({48, 48, 32, AlphaKind::Mixed, true, false, seed++}),
        Png({256, PngColor::Rgba, seed++}),
        Dib({32, 32, 32, AlphaKind::AllZero, false, false, seed++}),
    };
    corpus.Add("shared-layouts.dll",
               Module(images, {GroupOf(images, {1, 2, 3, 4}), GroupOf(images, {1, 2, 3, 4}),
                               GroupOf(images, {2, 4}), GroupOf(images, {4}), GroupOf(images, {3}),
                               GroupOf(images, {1}), GroupOf(images, {5}), GroupOf(images, {1, 5}),
                               GroupOf(images, {4, 3, 2, 1})}));
    corpus.Add("shared-layouts.exe16",
               NeModule(images, {GroupOf(images, {1, 2, 3}), GroupOf(images, {1, 2, 3}),
                                 GroupOf(images, {2}), GroupOf(images, {3, 1})}));
    // A group whose first entry names an image the module does not hold.
    const std::vector<IconEntry> two = {Dib({48, 48, 4, AlphaKind::None, true, false, seed++}),
                                        Dib({16, 16, 8, AlphaKind::None, true, false, seed++})};
    GroupRecipe missing = GroupOf(two, {1, 2});
    missing.ids.insert(missing.ids.begin(), 99);
    missing.claims.insert(missing.claims.begin(),
                          Dib({32, 32, 32, AlphaKind::Mixed, true, false, seed++}));
    CorpusFile& file = corpus.Add("missing-image-first.dll",
                                  Module(two, {GroupOf(two, {1}), missing, GroupOf(two, {2})}));
    file.madeToShow = &kMissingImageNamedFirst;
    file.twin =
        corpus.Twin("missing-image-first.dll",
                    Module(two, {GroupOf(two, {1}), GroupOf(two, {1, 2}), GroupOf(two, {2})}));
}

// Cursors, and animated cursors with and without a sequence; each animated cursor's second
// reference is the frame it shows first, as a file of its own.
void AddCursors(GeneratedCorpus& corpus) {
    std::uint32_t seed = 1100;
    auto cursor = [](std::vector<IconEntry> entries) {
        for (IconEntry& e : entries) {
            e.planes = 3;  // the hot spot
            e.bitCount = 5;
        }
        return fixtures::IcoFile(entries, 2);
    };
    for (const DibRecipe& recipe : {DibRecipe{32, 32, 1, AlphaKind::None, true, true, seed++},
                                    DibRecipe{32, 32, 4, AlphaKind::None, true, false, seed++},
                                    DibRecipe{32, 32, 32, AlphaKind::Mixed, true, false, seed++},
                                    DibRecipe{48, 48, 8, AlphaKind::None, true, false, seed++}})
        corpus.Add("cursor-" + DibName(recipe) + ".cur", cursor({Dib(recipe)}), Reading::Cursor);
    corpus.Add("cursor-16+32.cur",
               cursor({Dib({16, 16, 4, AlphaKind::None, true, false, seed++}),
                       Dib({32, 32, 32, AlphaKind::Mixed, true, false, seed++})}),
               Reading::Cursor);
    // Equally far from 40: a cursor takes the smaller, an icon the deeper.
    corpus.Add("cursor-32+48.cur",
               cursor({Dib({32, 32, 4, AlphaKind::None, true, false, seed++}),
                       Dib({48, 48, 32, AlphaKind::Mixed, true, false, seed++})}),
               Reading::Cursor);

    std::vector<ByteVec> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back(cursor({Dib({32, 32, 32, AlphaKind::Mixed, true, false, seed++})}));
    struct Animation {
        const char* name;
        std::vector<std::uint32_t> sequence;
        std::vector<std::uint32_t> rates;
    };
    const Animation animations[] = {{"no-seq", {}, {}},
                                    {"seq-2-0-1", {2, 0, 1}, {}},
                                    {"seq-1-1-2-rate", {1, 1, 2}, {5, 10, 5}}};
    for (const Animation& a : animations) {
        const std::size_t first = a.sequence.empty() ? 0 : a.sequence[0];
        CorpusFile& file = corpus.Add(
            std::string("ani-") + a.name + ".ani",
            fixtures::AniFile(frames, 1, {}, a.sequence, a.rates, fixtures::StepsAt::BeforeFrames),
            Reading::Cursor);
        file.twin = corpus.Twin(std::string("ani-") + a.name + "-first.cur", frames[first]);
    }
}

// Bitmaps of every depth and header at the two sizes, each taken as it is for one size and
// scaled for the other, and at 24 px, scaled for both.
void AddBitmaps(GeneratedCorpus& corpus) {
    std::uint32_t seed = 1300;
    struct Format {
        const char* name;
        int bitCount;
        BmpFormat format;
    };
    const Format formats[] = {{"1bpp", 1, BmpFormat::Rgb},
                              {"4bpp", 4, BmpFormat::Rgb},
                              {"8bpp", 8, BmpFormat::Rgb},
                              {"24bpp", 24, BmpFormat::Rgb},
                              {"32bpp", 32, BmpFormat::Rgb},
                              {"16bpp-555", 16, BmpFormat::Rgb},
                              {"16bpp-565", 16, BmpFormat::Bitfields565},
                              {"core-1bpp", 1, BmpFormat::Core},
                              {"core-4bpp", 4, BmpFormat::Core},
                              {"core-8bpp", 8, BmpFormat::Core},
                              {"core-24bpp", 24, BmpFormat::Core}};
    for (const Format& f : formats) {
        for (const int side : {32, 16, 24}) {
            const BmpRecipe recipe{side, side, f.bitCount, f.format, false, seed++};
            corpus.Add("bmp-" + std::string(f.name) + "-" + std::to_string(side) + ".bmp",
                       BmpBytes(recipe), Reading::Bitmap);
            if (f.format == BmpFormat::Core) continue;
            BmpRecipe topDown = recipe;
            topDown.topDown = true;
            CorpusFile& flipped = corpus.Add(
                "bmp-" + std::string(f.name) + "-" + std::to_string(side) + "-topdown.bmp",
                BmpBytes(topDown), Reading::Bitmap);
            flipped.twin =
                corpus.Twin("bmp-" + std::string(f.name) + "-" + std::to_string(side) + ".bmp",
                            BmpBytes(recipe));
        }
    }
}

TEST(IconConformance, EveryIconOfGeneratedFiles) {
    GeneratedCorpus corpus;
    AddDepths(corpus);
    AddPngs(corpus);
    AddLyingDirectories(corpus);
    AddSharedImages(corpus);
    AddCursors(corpus);
    AddBitmaps(corpus);
    AddPngKinds(corpus);
    AddEntriesPastTheEnd(corpus);
    AddCursorKinds(corpus);
    AddBitmapKinds(corpus);
    CompareAll("generated", corpus.Files(), 150, AllSizes());
}

// Milliseconds of one load of the file.
double LoadMilliseconds(const std::wstring& path) {
    clsIconLibrary library;
    const auto start = std::chrono::steady_clock::now();
    library.LoadLibrary(path);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// An image shared by many groups is decoded once per size however few bytes it takes: a
// large PNG that compresses well costs one decode, then a copy of its icon per group. Paired
// with as many groups sharing a 32 px DIB (a copy per group and nothing to decode), the
// ratio of the loads stays small; decoded for every group, it is tens of times as large.
TEST(IconConformance, AWellCompressedSharedImageIsDecodedOnce) {
    const ByteVec png = CompressedPng(1024);
    ASSERT_FALSE(png.empty()) << "the system's PNG encoder failed";
    ASSERT_LT(png.size(), 4096u) << "the PNG should be smaller than the icon made from it";
    constexpr int kGroups = 100;
    test::TempFolder folder;
    auto module = [&](const wchar_t* name, const IconEntry& entry) {
        const std::vector<IconEntry> images = {entry};
        const std::wstring path = folder.File(name);
        test::WriteFileBytes(
            std::filesystem::path(path),
            Module(images, std::vector<GroupRecipe>(kGroups, GroupOf(images, {1}))));
        return path;
    };
    IconEntry compressed;
    compressed.image = png;
    compressed.bitCount = 8;
    const std::wstring decoded = module(L"compressed.dll", compressed);
    const std::wstring copied =
        module(L"dib.dll", Dib({32, 32, 32, AlphaKind::Mixed, true, false, 1}));
    LoadMilliseconds(decoded);  // the first load of a run pays for the decoder's start
    std::vector<double> ratios;
    for (int run = 0; run < 5; ++run) {
        const double a = LoadMilliseconds(decoded);
        const double b = LoadMilliseconds(copied);
        ratios.push_back(a / std::max(b, 0.001));
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf(
        "[conformance] %d groups sharing a %zu-byte 1024 px PNG load in %.2fx the time of as "
        "many sharing a 32 px DIB (median of 5)\n",
        kGroups, png.size(), ratios[2]);
    EXPECT_LT(ratios[2], 4.0) << "the well compressed PNG is decoded again for every group";
}

}  // namespace
}  // namespace tavolin
