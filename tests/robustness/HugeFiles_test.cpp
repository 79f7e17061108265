// Huge files, made here: bitmaps of 32768 pixels a side, modules of thousands of icon groups
// sharing one image, a big PNG shared by hundreds of groups, more icons than the scroll bar
// reaches. Each load ends in icons or a clear message, within its time and its memory budget
// (peak resident memory at most 256 MB above the file's own size), and a failed load leaves
// the previous icons, the window and the history as they were.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "HugeFiles.h"
#include "RobustnessSupport.h"
#include "app/mdlMain.h"
#include "library/PngBuilders.h"
#include "library/clsIconLibrary.h"
#include "support/TestPaths.h"
#include "ui/main/FilesTestSupport.h"

namespace tavolin::test {
namespace {

using namespace tavolin::fixtures;

constexpr std::uint64_t kBudget = 256ull << 20;
constexpr wchar_t kOverflowText[] = L"オーバーフローしました。";

struct HugeLoad {
    LoadOutcome outcome;
    std::uint64_t fileSize = 0;
    std::int32_t count = 0;
    bool picturesMade = false;  // every entry of the load holds a picture
};

void Print(const std::string& name, const HugeLoad& load) {
    std::printf("  %-44s %9.1f ms  peak %+7.1f MB over %7.1f MB of file  %s%s\n", name.c_str(),
                load.outcome.ms, static_cast<double>(load.outcome.peakGrowth) / (1 << 20),
                static_cast<double>(load.fileSize) / (1 << 20),
                load.outcome.raised ? "error: " : "icons: ",
                load.outcome.raised ? Narrow(load.outcome.description).c_str()
                                    : std::to_string(load.count).c_str());
}

// Loads `path` into a library that holds three icons already; a failed load must leave
// them. Memory is the process's peak resident size, reset just before the load.
HugeLoad LoadAfterThree(const std::wstring& previous, const std::wstring& path,
                        std::uint64_t fileSize) {
    clsIconLibrary library;
    library.LoadLibrary(previous);
    const auto kept = library.LargeSizeIcon(2);
    HugeLoad load;
    load.fileSize = fileSize;
    ResetPeakResident();
    const std::uint64_t before = ResidentBytes();
    load.outcome = Measure([&] { library.LoadLibrary(path); });
    load.outcome.peakGrowth =
        static_cast<std::int64_t>(PeakMemory()) - static_cast<std::int64_t>(before);
    load.count = library.Count();
    if (load.outcome.raised) {
        EXPECT_EQ(library.Count(), 3);
        EXPECT_EQ(library.LargeSizeIcon(2).Get(), kept.Get());
    } else {
        load.picturesMade = true;
        for (std::int32_t i = 0; i < library.Count(); ++i)
            load.picturesMade =
                load.picturesMade && library.LargeSizeIcon(i) && library.SmallSizeIcon(i);
    }
    return load;
}

void ExpectWithinBudget(const HugeLoad& load, double maxMs) {
    EXPECT_LT(load.outcome.ms, maxMs);
    EXPECT_LT(static_cast<std::uint64_t>(std::max<std::int64_t>(load.outcome.peakGrowth, 0)),
              kBudget + load.fileSize);
}

class HugeFiles : public ::testing::Test {
  public:
    std::wstring Write(const std::wstring& name, const ByteVec& bytes) {
        const std::wstring path = temp_.File(name);
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }

  protected:
    TempFolder temp_;
    const std::wstring previous_ = WriteIconModule(temp_, L"previous.dll", DistinctColors(3));
};

// --- bitmaps: claimed and real sizes up to 32768 x 32768

struct BitmapCase {
    const char* name;
    int width;
    int height;
    std::uint16_t bitCount;
    bool runLength;  // a run-length file of a few bytes; otherwise every bit, written sparse
    bool opens;      // icons; otherwise the message that a too large picture gets
};

// Names the case in test lists and failures.
void PrintTo(const BitmapCase& c, std::ostream* out) {
    *out << c.name;
}

class HugeBitmaps : public HugeFiles, public ::testing::WithParamInterface<BitmapCase> {
  protected:
    HugeLoad Load(const BitmapCase& c) {
        const std::wstring path = temp_.File(L"huge.bmp");
        std::uint64_t size = 0;
        if (c.runLength) {
            const ByteVec bytes = TinyRunLengthBitmap(c.width, c.height, c.bitCount);
            EXPECT_TRUE(WriteBytes(path, bytes));
            size = bytes.size();
        } else {
            size = WriteSparseBitmap(path, c.width, c.height, c.bitCount);
            EXPECT_GT(size, 0u);
        }
        const HugeLoad load = LoadAfterThree(previous_, path, size);
        Print(c.name, load);
        return load;
    }
    // The message of a picture too large to open, as a bitmap just under 32768 x 32768 has
    // always had it.
    std::wstring TooLargeText() {
        return Load({"1 bpp 32768 x 32767 (reference)", 32768, 32767, 1, false, false})
            .outcome.description;
    }
};

TEST_P(HugeBitmaps, OpenOrGiveTheTooLargeMessageWithinBudget) {
    const BitmapCase& c = GetParam();
    const std::wstring tooLarge = TooLargeText();
    EXPECT_NE(tooLarge, L"");
    const HugeLoad load = Load(c);
    ExpectWithinBudget(load, 15000);
    if (c.opens) {
        EXPECT_FALSE(load.outcome.raised) << Narrow(load.outcome.description);
        EXPECT_EQ(load.count, 1);
        EXPECT_TRUE(load.picturesMade);
    } else {
        EXPECT_TRUE(load.outcome.raised);
        EXPECT_EQ(load.outcome.description, tooLarge);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, HugeBitmaps,
    ::testing::Values(BitmapCase{"RLE4 32768 x 32768, 120 bytes", 32768, 32768, 4, true, false},
                      BitmapCase{"RLE8 32768 x 32768, 1080 bytes", 32768, 32768, 8, true, false},
                      BitmapCase{"1 bpp 32768 x 32768", 32768, 32768, 1, false, false},
                      BitmapCase{"4 bpp 32768 x 32768", 32768, 32768, 4, false, false},
                      BitmapCase{"RLE8 16384 x 16384, 1080 bytes", 16384, 16384, 8, true, true},
                      BitmapCase{"RLE8 23170 x 23170, 1080 bytes", 23170, 23170, 8, true, false},
                      BitmapCase{"1 bpp 32768 x 16384", 32768, 16384, 1, false, false},
                      BitmapCase{"1 bpp 16384 x 16384, at the pixel limit", 16384, 16384, 1, false,
                                 true},
                      BitmapCase{"24 bpp 4000 x 3000 photo", 4000, 3000, 24, false, true}),
    [](const auto& info) { return std::to_string(info.index); });

// --- handles: a load that needs more than the process may hold

TEST_F(HugeFiles, ALoadOfMoreHandlesThanTheSystemGivesFailsQuicklyAndReleasesThem) {
    const std::wstring path = Write(L"groups.dll", SharedImageModule(DibEntry(32, 32, 4), 16400));
    const HugeLoad load = LoadAfterThree(previous_, path, 0);
    Print("16,400 groups sharing one 32 x 32 image", load);
    EXPECT_TRUE(load.outcome.raised) << "loaded " << load.count;
    EXPECT_NE(load.outcome.description, L"");
    EXPECT_LT(load.outcome.ms, 10000);
    // Everything the load made is released: windows, message boxes and icons can be made.
    const HWND window = CreateWindowExW(0, L"STATIC", L"after", WS_POPUP, 0, 0, 10, 10, nullptr,
                                        nullptr, nullptr, nullptr);
    EXPECT_NE(window, nullptr);
    if (window) DestroyWindow(window);
    clsIconLibrary after;
    after.LoadLibrary(previous_);
    ASSERT_EQ(after.Count(), 3);
    EXPECT_TRUE(after.LargeSizeIcon(2));
}

// --- pace: sharing and size

// Load times of two files on fresh libraries, the medians of five loads each, taken in turns
// so that a change of the machine's pace falls on both alike.
std::pair<double, double> PairedLoadMs(const std::wstring& first, const std::wstring& second) {
    std::vector<double> times[2];
    for (int i = 0; i < 5; ++i)
        for (int which = 0; which < 2; ++which) {
            clsIconLibrary library;
            const LoadOutcome outcome =
                Measure([&] { library.LoadLibrary(which == 0 ? first : second); });
            EXPECT_FALSE(outcome.raised) << Narrow(outcome.description);
            times[which].push_back(outcome.ms);
        }
    for (auto& t : times) std::sort(t.begin(), t.end());
    return {times[0][2], times[1][2]};
}

// 500 groups sharing `png` against 500 sharing a 32 x 32 DIB, paired: the PNG is decoded
// once per size, so both open about as fast.
std::pair<double, double> LoadGroupsSharing(HugeFiles& test, const ByteVec& png) {
    const std::wstring big =
        test.Write(L"png.dll", SharedImageModule(IconEntry{png, 0, 0, 0, 1, 32}, 500));
    const std::wstring small = test.Write(L"dib.dll", SharedImageModule(DibEntry(32, 32, 32), 500));
    clsIconLibrary library;
    library.LoadLibrary(big);
    EXPECT_EQ(library.Count(), 500);
    if (library.Count() == 500) {
        EXPECT_TRUE(library.LargeSizeIcon(499));
        EXPECT_TRUE(library.SmallSizeIcon(499));
    }
    const auto times = PairedLoadMs(big, small);
    std::printf(
        "  500 groups sharing a %zu-byte 1024 x 1024 PNG: %.1f ms; sharing a 32 x 32 "
        "DIB: %.1f ms\n",
        png.size(), times.first, times.second);
    return times;
}

TEST_F(HugeFiles, AnImageSharedByManyGroupsIsDecodedOncePerSize) {
    const auto [shared, reference] = LoadGroupsSharing(*this, RealPng(1024, 1024));
    EXPECT_LT(shared, 3 * reference + 500);
}

TEST_F(HugeFiles, AWellCompressedPngSharedByManyGroupsIsDecodedOncePerSize) {
    // However few bytes it has, a PNG of 1024 x 1024 costs a decode and a scale per icon.
    const ByteVec png = CompressedPng(1024, 1024);
    ASSERT_LT(png.size(), 4500u);
    const auto [shared, reference] = LoadGroupsSharing(*this, png);
    // 1.5 s, or 2.5 times the DIB groups' load where the machine is slower or loaded: both
    // loads stretch alike (measured 1.3 to 1.6 times the reference, 1.05 s against 0.75 s
    // on an idle machine). Decoded again for every group, the PNG's load is 17 times it.
    EXPECT_LT(shared, std::max(1500.0, 2.5 * reference));
    EXPECT_LT(shared, 3 * reference + 500);
}

TEST_F(HugeFiles, PerIconCostStaysFlatWithTheNumberOfGroups) {
    const std::wstring few = Write(L"few.dll", DistinctGroupsModule(300));
    const std::wstring many = Write(L"many.dll", DistinctGroupsModule(1500));
    const auto [fewTotal, manyTotal] = PairedLoadMs(few, many);
    const double fewMs = fewTotal / 300;
    const double manyMs = manyTotal / 1500;
    std::printf("  per icon: 300 groups %.3f ms, 1500 groups %.3f ms\n", fewMs, manyMs);
    EXPECT_LT(manyMs, 1.5 * fewMs);
}

// --- memory: what a loaded icon keeps

// The process's memory growth over `step`, which keeps what it made.
std::int64_t GrowthOf(const std::function<void()>& step) {
    const std::size_t before = PrivateBytes();
    step();
    return static_cast<std::int64_t>(PrivateBytes()) - static_cast<std::int64_t>(before);
}

// The icons of every group at 32 and at 16, as the system extracts them one at a time; held
// by `held`.
void ExtractBare(const std::wstring& path, int count, std::vector<UniqueIcon>& held) {
    for (int i = 0; i < count; ++i)
        for (const int size : {32, 16}) {
            HICON icon = nullptr;
            UINT id = 0;
            if (PrivateExtractIconsW(path.c_str(), i, size, size, &icon, &id, 1, 0) == 1 && icon)
                held.emplace_back(icon);
        }
}

TEST_F(HugeFiles, ALoadedIconKeepsAboutAsMuchMemoryAsTheSystemsOwnExtraction) {
    // 1,000 groups of distinct 32 bpp images at 16 and 32 px, loaded at those sizes, against
    // the system's extraction of the same icons with its handles held; after a warm-up of
    // each, whose results stay held so that neither measure reuses memory the other let go.
    constexpr int kGroups = 1000;
    const std::wstring warmPath = Write(L"warm.dll", DistinctGroupsModule(100, 32));
    const std::wstring path = Write(L"distinct.dll", DistinctGroupsModule(kGroups, 32));
    const IconSizes sizes{32, 32, 16, 16};
    clsIconLibrary warm;
    warm.LoadLibrary(warmPath, INT32_MAX, sizes);
    std::vector<UniqueIcon> warmBare;
    ExtractBare(warmPath, 100, warmBare);

    clsIconLibrary library;
    const std::int64_t ours = GrowthOf([&] { library.LoadLibrary(path, INT32_MAX, sizes); });
    std::vector<UniqueIcon> bare;
    const std::int64_t theirs = GrowthOf([&] { ExtractBare(path, kGroups, bare); });
    ASSERT_EQ(library.Count(), kGroups);
    ASSERT_EQ(bare.size(), 2u * kGroups);
    ASSERT_GT(theirs, 0);
    std::printf("  per group: %.0f B loaded, %.0f B extracted by the system (%.2fx)\n",
                static_cast<double>(ours) / kGroups, static_cast<double>(theirs) / kGroups,
                static_cast<double>(ours) / static_cast<double>(theirs));
    EXPECT_LE(static_cast<double>(ours), 1.15 * static_cast<double>(theirs));
    // The icons are whole: the first and the last of both sizes become pictures.
    for (const std::int32_t i : {0, kGroups - 1}) {
        EXPECT_TRUE(library.LargeSizeIcon(i));
        EXPECT_TRUE(library.SmallSizeIcon(i));
    }
}

// --- PNG bombs: a chunk that claims far more than the image holds, image data that inflates
// far past what its header needs, a real chunk of 64 MB. The system's decoder, which
// allocates what a chunk claims, never sees them.

constexpr std::uint64_t kPngBudget = 64ull << 20;

struct PngBombCase {
    const char* name;
    ByteVec (*make)();
    bool opens;  // icons; otherwise the message of a broken image
};

void PrintTo(const PngBombCase& c, std::ostream* out) {
    *out << c.name;
}

IconEntry PngBombEntry(ByteVec png, std::uint8_t side) {
    return IconEntry{std::move(png), side, side, 0, 1, 32};
}

class PngBombs : public HugeFiles, public ::testing::WithParamInterface<PngBombCase> {};

TEST_P(PngBombs, GiveTheirIconOrTheBrokenImageMessageQuicklyAndWithinBudget) {
    const PngBombCase& c = GetParam();
    const std::wstring path = Write(L"bomb.dll", c.make());
    const std::uint64_t size = ReadAll(path).size();
    const HugeLoad load = LoadAfterThree(previous_, path, size);
    Print(c.name, load);
    EXPECT_LT(load.outcome.ms, 1000);
    EXPECT_LT(static_cast<std::uint64_t>(std::max<std::int64_t>(load.outcome.peakGrowth, 0)),
              kPngBudget + size);
    if (c.opens) {
        EXPECT_FALSE(load.outcome.raised) << Narrow(load.outcome.description);
        EXPECT_TRUE(load.picturesMade);
    } else {
        EXPECT_TRUE(load.outcome.raised);
        EXPECT_EQ(load.outcome.description, L"アイコンを取得できませんでした。");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, PngBombs,
    ::testing::Values(
        PngBombCase{"an .ico whose tEXt claims 0x7FFFFFF0 bytes",
                    [] { return IcoFile({PngBombEntry(TextChunkPng(0x7FFFFFF0, 0), 16)}); }, false},
        PngBombCase{
            "ten groups of that image in a module",
            [] { return SharedImageModule(PngBombEntry(TextChunkPng(0x7FFFFFF0, 0), 16), 10); },
            false},
        PngBombCase{"a 2 MB .ico whose IDAT inflates to 2 GB",
                    [] { return IcoFile({PngBombEntry(IdatBombPng(1ull << 31), 0)}); }, false},
        PngBombCase{"an .ico with a tEXt chunk of 64 MB",
                    [] { return IcoFile({PngBombEntry(TextChunkPng(64 << 20, 64 << 20), 16)}); },
                    true},
        // No valid image has chunks like these: refused before they are copied.
        PngBombCase{"an .ico whose PLTE holds 48 MB",
                    [] { return IcoFile({PngBombEntry(PngWithPaletteOf(48 << 20), 16)}); }, false},
        PngBombCase{"an .ico whose palette tRNS holds 48 MB",
                    [] { return IcoFile({PngBombEntry(PngWithTransparencyOf(48 << 20), 16)}); },
                    false},
        PngBombCase{"an .ico with 3 million empty IDAT chunks",
                    [] { return IcoFile({PngBombEntry(PngWithEmptyDataChunks(3000000), 16)}); },
                    false},
        // The image data is sound up to its stream's end; the junk after it is never used.
        PngBombCase{"an .ico whose IDAT holds 48 MB after its stream",
                    [] { return IcoFile({PngBombEntry(PngWithJunkAfterItsStream(48 << 20), 16)}); },
                    true}),
    [](const auto& info) { return std::to_string(info.index); });

// --- the icon-count overflow: refused before anything changes

// The window of a three-icon file at its second icon; a failed load must leave all of it.
class HugeWindow : public FilesTest {
  protected:
    void SetUp() override {
        StartWindow(L"\"" + Module(3, L"previous.dll") + L"\"");
        Window().SetScrollValue(1);
        PumpProgram();
        status_ = Status();
        history_ = History();
        display_ = Display();
    }
    LoadOutcome Load(const std::string& name, const ByteVec& bytes) {
        const std::wstring path = Temp().File(L"huge.dll");
        EXPECT_TRUE(WriteBytes(path, bytes));
        ResetPeakResident();
        const std::uint64_t before = ResidentBytes();
        LoadOutcome outcome = Measure([&] { Window().RunLoadSequence(path); });
        outcome.peakGrowth =
            static_cast<std::int64_t>(PeakMemory()) - static_cast<std::int64_t>(before);
        PumpProgram();
        std::printf("  %-44s %9.1f ms  peak %+7.1f MB  error %d: %s\n", name.c_str(), outcome.ms,
                    static_cast<double>(outcome.peakGrowth) / (1 << 20), outcome.number,
                    Narrow(outcome.description).c_str());
        EXPECT_TRUE(outcome.raised);
        EXPECT_LT(outcome.ms, 10000);
        EXPECT_LT(outcome.peakGrowth, static_cast<std::int64_t>(kBudget + bytes.size()));
        EXPECT_EQ(IconLibrary().Count(), 3);
        EXPECT_EQ(Status(), status_);
        EXPECT_EQ(History(), history_);
        EXPECT_EQ(Display().pixels, display_.pixels);
        return outcome;
    }
    std::wstring status_;
    std::vector<std::wstring> history_;
    Capture display_;
};

TEST_F(HugeWindow, MoreIconsThanTheScrollBarReachesAreRefusedBeforeTheLibraryChanges) {
    const LoadOutcome outcome = Load("32,770 icons, one of them with an image",
                                     SharedImageModule(DibEntry(16, 16, 4), 1, 32769));
    EXPECT_EQ(outcome.number, ErrOverflow);
    EXPECT_EQ(outcome.description, kOverflowText);
}

// Start-up holds to the same count: the file is refused before its icons are made, with the
// same message, and the program ends without a window.
TEST_F(FilesTest, StartUpWithMoreIconsThanTheScrollBarReachesIsRefusedBeforeTheIconsAreMade) {
    const std::wstring path = Temp().File(L"huge.dll");
    ASSERT_TRUE(WriteBytes(path, SharedImageModule(DibEntry(16, 16, 4), 1, 32769)));
    MessageBoxSeen seen;
    ModalScript script;
    script.Then(L"#32770", [&](HWND box) {
        seen = ReadMessageBox(box);
        PressButton(box, IDOK);
    });
    bool started = true;
    script.Run([&] { started = Start(L"\"" + path + L"\""); });
    EXPECT_TRUE(script.Failures().empty());
    EXPECT_FALSE(started);
    EXPECT_TRUE(ProgramEnded());
    EXPECT_EQ(seen.text, kOverflowText);
    // Neither the library nor the history took the file first.
    EXPECT_EQ(IconLibrary().Count(), 0);
    EXPECT_EQ(Settings().HistoryItem(0), L"");
}

TEST_F(HugeWindow, MoreIconsThanTheSystemHoldsAreRefusedAndTheWindowGoesOn) {
    const LoadOutcome outcome = Load("16,400 groups sharing one 32 x 32 image",
                                     SharedImageModule(DibEntry(32, 32, 4), 16400));
    EXPECT_EQ(outcome.number, ErrApiCallFailed);
    EXPECT_NE(outcome.description, L"");
    // The window still makes what it needs: a message box shows and is answered.
    const MessageBoxSeen seen = RunExpectingMessage([&] { Window().ShowError(L"after"); });
    EXPECT_EQ(seen.text, L"after");
}

}  // namespace
}  // namespace tavolin::test
