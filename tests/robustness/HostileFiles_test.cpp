// Hostile files through the real library and the real window: broken, truncated and
// bit-flipped program files, directories and headers that claim far more than the file
// holds, empty files and folders. Each ends in a clear message or an empty library, in
// bounded time and memory, and a failed load leaves the previous icons on show.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "RobustnessSupport.h"
#include "library/IconFileBuilders.h"
#include "library/IconFileParser.h"
#include "library/clsIconLibrary.h"
#include "support/ModalScript.h"
#include "support/TestPaths.h"
#include "ui/main/FilesTestSupport.h"
#include "ui/main/HandMadeDataObject.h"

namespace tavolin::test {
namespace {

using namespace tavolin::fixtures;

// Each load, failed or not, must finish within this time and leave at most this much
// memory behind (the library keeps the icons of a load that succeeded).
constexpr double kMaxLoadMs = 2000;
constexpr std::int64_t kMaxPrivateGrowth = 64 << 20;
constexpr std::int64_t kMaxPeakGrowth = 256 << 20;
constexpr wchar_t kNoIconText[] = L"アイコンを取得できませんでした。";

// Any: a damaged real file may still hold readable icons, or none.
enum class Expect { Error, Empty, Icons, Any };

struct HostileFile {
    std::string name;
    ByteVec bytes;
    Expect expect;
};

ByteVec Patched(ByteVec bytes, std::size_t at, std::uint32_t value, int width = 4) {
    if (width == 2)
        Set16(bytes, at, value);
    else
        Set32(bytes, at, value);
    return bytes;
}

// An icon directory that really holds 65,535 entries, all naming one 16x16 image.
ByteVec FullIconDirectory() {
    const ByteVec image = DibImage(16, 16, 4);
    ByteVec file;
    Put16(file, 0);
    Put16(file, 1);
    Put16(file, 0xFFFF);
    const std::uint32_t imageAt = 6 + 0xFFFF * 16;
    for (int i = 0; i < 0xFFFF; ++i) {
        file.insert(file.end(), {16, 16, 16, 0});
        Put16(file, 1);
        Put16(file, 4);
        Put32(file, static_cast<std::uint32_t>(image.size()));
        Put32(file, imageAt);
    }
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

// RIFF ACON of `chunks` empty "junk" chunks and no frames.
ByteVec EndlessAnimation(int chunks) {
    ByteVec file;
    PutTag(file, "RIFF");
    Put32(file, 4 + static_cast<std::uint32_t>(chunks) * 8);
    PutTag(file, "ACON");
    for (int i = 0; i < chunks; ++i) {
        PutTag(file, "junk");
        Put32(file, 0);
    }
    return file;
}

std::vector<HostileFile> MadeUpFiles() {
    const ByteVec ico = IcoFile({DibEntry(16, 16, 4), DibEntry(32, 32, 32)});
    const ByteVec one = IcoFile({DibEntry(16, 16, 4)});
    const ByteVec png = IcoFile({PngEntry(32, 32)});
    const std::size_t imageAt = Get32(ico, IcoEntryOffset(0) + 12);
    const std::size_t oneImageAt = Get32(one, IcoEntryOffset(0) + 12);
    const ByteVec bmp = BmpFile(16, 16, 24);
    const ByteVec ani = AniFile({IcoFile({DibEntry(16, 16, 4)}, 2)});
    const std::size_t pngAt = Get32(png, IcoEntryOffset(0) + 12);
    // The anih chunk follows "RIFF" size "ACON"; the LIST chunk follows it (8 + 36 bytes).
    const std::size_t listAt = 12 + 8 + 36;

    std::vector<PeResource> resources = IconGroup(u"", 1, {DibEntry(16, 16, 4)}, 1);
    const PeFile pe = BuildPe(resources, true);
    // The root's first entry points back at the root: a loop.
    ByteVec peLoop = pe.bytes;
    Set32(peLoop, pe.treeOffset + 16 + 4, 0x80000000u);
    ByteVec peOutside = pe.bytes;
    Set32(peOutside, pe.treeOffset + 16 + 4, 0x80000000u | 0x7FFFFFF0u);

    return {
        {"zero-length file", {}, Expect::Empty},
        {"text", {'h', 'e', 'l', 'l', 'o'}, Expect::Empty},
        {"icon directory claiming 65,535 entries", Patched(ico, 4, 0xFFFF, 2), Expect::Error},
        {"icon directory holding 65,535 entries", FullIconDirectory(), Expect::Icons},
        // One image that cannot be read costs only itself; a file with none left is refused.
        {"icon entry offset past the end", Patched(ico, IcoEntryOffset(0) + 12, 0x10000),
         Expect::Icons},
        {"only icon entry offset past the end", Patched(one, IcoEntryOffset(0) + 12, 0x10000),
         Expect::Error},
        {"icon entry size past the end", Patched(ico, IcoEntryOffset(1) + 8, 0xFFFFFFFFu),
         Expect::Icons},
        {"icon entry offset wrapping round", Patched(ico, IcoEntryOffset(0) + 12, 0xFFFFFFF0u),
         Expect::Icons},
        {"only icon entry offset wrapping round", Patched(one, IcoEntryOffset(0) + 12, 0xFFFFFFF0u),
         Expect::Error},
        {"icon image claiming 100,000 x 100,000",
         Patched(Patched(ico, imageAt + 4, 100000), imageAt + 8, 200000), Expect::Icons},
        {"only icon image claiming 100,000 x 100,000",
         Patched(Patched(one, oneImageAt + 4, 100000), oneImageAt + 8, 200000), Expect::Error},
        {"PNG image claiming 100,000 x 100,000",
         Patched(Patched(png, pngAt + 16, 0xA0860100u), pngAt + 20, 0xA0860100u),  // BE
         Expect::Error},
        {"bitmap claiming 100,000 x 100,000", Patched(Patched(bmp, 18, 100000), 22, 100000),
         Expect::Error},
        {"bitmap claiming 100,000 x -100,000",
         Patched(Patched(bmp, 18, 100000), 22, static_cast<std::uint32_t>(-100000)), Expect::Error},
        {"animated cursor with an oversized chunk", Patched(ani, 12 + 4, 0x7FFFFFF0u),
         Expect::Error},
        {"animated cursor with an oversized frame list", Patched(ani, listAt + 4, 0xFFFFFFF0u),
         Expect::Error},
        {"animated cursor of 100,000 empty chunks", EndlessAnimation(100000), Expect::Error},
        {"animated cursor whose RIFF size is too large", Patched(ani, 4, 0xFFFFFFFFu),
         Expect::Icons},
        {"program with a looping resource directory", peLoop, Expect::Error},
        {"program with a resource directory outside the file", peOutside, Expect::Error},
    };
}

// A system module cut at several lengths, and with bytes flipped at seeded random places:
// anywhere, and among the bytes of its icons and their directories.
std::vector<HostileFile> DamagedModules(const std::wstring& name, int flippedVariants) {
    const ByteVec whole = ReadAll(SystemPath(name));
    std::vector<HostileFile> files;
    if (whole.size() < 8192) {
        ADD_FAILURE() << Narrow(name) << " is missing or too small";
        return files;
    }
    const std::string tag = Narrow(name) + " ";
    const std::size_t n = whole.size();
    for (const std::size_t length : {std::size_t{2}, std::size_t{64}, std::size_t{0x200},
                                     std::size_t{0x1000}, n / 4, n / 2, n * 3 / 4, n - 1})
        files.push_back({tag + "cut at " + std::to_string(length),
                         ByteVec(whole.begin(), whole.begin() + static_cast<long>(length)),
                         Expect::Any});

    // Where the icons lie: from the first image to the end of the last.
    std::size_t iconsFrom = n, iconsTo = 0;
    for (const IconGroupData& group : ParseIconFile(whole).icons)
        for (const IconImageData& image : group.images) {
            const auto at = static_cast<std::size_t>(image.bytes.data() - whole.data());
            iconsFrom = std::min(iconsFrom, at);
            iconsTo = std::max(iconsTo, at + image.bytes.size());
        }
    if (iconsFrom >= iconsTo) ADD_FAILURE() << Narrow(name) << " holds no icons";
    std::mt19937 random(20261220);
    for (int variant = 0; variant < flippedVariants; ++variant) {
        const bool inIcons = variant % 2 == 1;
        std::uniform_int_distribution<std::size_t> place(
            inIcons ? std::min(iconsFrom, n - 1) : 0,
            (inIcons ? std::max(iconsTo, iconsFrom + 1) : n) - 1);
        ByteVec flipped = whole;
        for (int flip = 0; flip < 16; ++flip)
            flipped[place(random)] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        files.push_back({tag + (inIcons ? "flipped among its icons #" : "flipped anywhere #") +
                             std::to_string(variant),
                         flipped, Expect::Any});
    }
    return files;
}

// A module of three icons, loaded before each hostile file so that a failed load can be
// seen to keep it.
class HostileLibrary : public ::testing::Test {
  protected:
    void ExpectHandled(const HostileFile& file, const std::wstring& path,
                       double maxMs = kMaxLoadMs) {
        SCOPED_TRACE(file.name);
        ASSERT_GT(PrivateBytes(), 0u) << "the memory figures are not available";
        clsIconLibrary library;
        library.LoadLibrary(previous_);
        const auto previousPicture = library.LargeSizeIcon(2);

        const LoadOutcome outcome = Measure([&] { library.LoadLibrary(path); });
        std::printf("  %-52s %7.1f ms %+6.1f MB (peak %+6.1f MB)  %s%s\n", file.name.c_str(),
                    outcome.ms, static_cast<double>(outcome.privateGrowth) / (1 << 20),
                    static_cast<double>(outcome.peakGrowth) / (1 << 20),
                    outcome.raised ? "error: " : "icons: ",
                    outcome.raised ? Narrow(outcome.description).c_str()
                                   : std::to_string(library.Count()).c_str());
        EXPECT_LT(outcome.ms, maxMs);
        EXPECT_LT(outcome.privateGrowth, kMaxPrivateGrowth);
        EXPECT_LT(outcome.peakGrowth, kMaxPeakGrowth);
        if (outcome.raised) {
            EXPECT_NE(outcome.description, L"");
            EXPECT_TRUE(file.expect == Expect::Error || file.expect == Expect::Any);
            // Nothing of the previous load has changed.
            ASSERT_EQ(library.Count(), 3);
            EXPECT_EQ(library.LargeSizeIcon(2).Get(), previousPicture.Get());
        } else {
            EXPECT_NE(file.expect, Expect::Error) << "loaded " << library.Count() << " icons";
            if (file.expect == Expect::Empty) {
                EXPECT_EQ(library.Count(), 0);
            } else if (file.expect == Expect::Icons) {
                EXPECT_GE(library.Count(), 1);
            }
            for (std::int32_t i = 0; i < library.Count(); ++i) {
                library.LargeSizeIcon(i);
                library.SmallSizeIcon(i);
            }
        }
    }

    // `intact`: the undamaged original; a damaged copy may take three times as long as it
    // does (the machine's load varies between the loads; a loop or a blow-up costs far more).
    void ExpectEveryFileHandled(const std::vector<HostileFile>& files,
                                const std::wstring& intact = L"") {
        double maxMs = kMaxLoadMs;
        if (!intact.empty()) {
            clsIconLibrary library;
            const LoadOutcome outcome = Measure([&] { library.LoadLibrary(intact); });
            ASSERT_FALSE(outcome.raised);
            std::printf("  %-52s %7.1f ms  icons: %d\n", "intact", outcome.ms, library.Count());
            maxMs = std::max(maxMs, 3 * outcome.ms);
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::wstring path = temp_.File(L"hostile-" + std::to_wstring(i));
            ASSERT_NO_THROW(WriteFileBytes(path, files[i].bytes));
            ExpectHandled(files[i], path, maxMs);
        }
    }

    TempFolder temp_;
    const std::wstring previous_ = WriteIconModule(temp_, L"previous.dll", DistinctColors(3));
};

TEST_F(HostileLibrary, MadeUpFilesGiveAMessageOrAnEmptyLibrary) {
    ExpectEveryFileHandled(MadeUpFiles());
}

TEST_F(HostileLibrary, DamagedShell32GivesAMessageOrIcons) {
    // 184 icons: the intact file takes a second or two here already, so fewer variants.
    ExpectEveryFileHandled(DamagedModules(L"shell32.dll", 2), SystemPath(L"shell32.dll"));
}

TEST_F(HostileLibrary, DamagedUser32GivesAMessageOrIcons) {
    ExpectEveryFileHandled(DamagedModules(L"user32.dll", 12), SystemPath(L"user32.dll"));
}

TEST_F(HostileLibrary, AFolderIsRefusedAsAccessDenied) {
    const HostileFile folder{"folder", {}, Expect::Error};
    const std::wstring path = temp_.File(L"folder.ico");
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    ExpectHandled(folder, path);
    clsIconLibrary library;
    try {
        library.LoadLibrary(path);
        ADD_FAILURE() << "a folder loaded";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number, 5);
        EXPECT_EQ(e.Description, L"アクセスが拒否されました。\r\n");
    }
}

// The window keeps the previous file's icon, status and history through every way a load
// can fail: the load sequence itself, a drop and the open dialog.
class HostileWindow : public FilesTest {
  protected:
    void SetUp() override {
        previous_ = Module(3, L"previous.dll");
        StartWindow(L"\"" + previous_ + L"\"");
        Window().SetScrollValue(1);
        PumpProgram();
        status_ = Status();
        display_ = Display();
        history_ = History();
        ASSERT_EQ(status_, L"2/3");
    }
    void ExpectPreviousShown() {
        EXPECT_EQ(Status(), status_);
        EXPECT_EQ(Display().pixels, display_.pixels);
        EXPECT_EQ(History(), history_);
        EXPECT_EQ(IconLibrary().Count(), 3);
    }
    std::wstring Write(const std::wstring& name, const ByteVec& bytes) {
        const std::wstring path = Temp().File(name);
        EXPECT_NO_THROW(WriteFileBytes(path, bytes));
        return path;
    }

    std::wstring previous_;
    std::wstring status_;
    Capture display_;
    std::vector<std::wstring> history_;
};

TEST_F(HostileWindow, FailedLoadSequencesKeepThePreviousIconsShown) {
    const ByteVec shell32 = ReadAll(SystemPath(L"shell32.dll"));
    std::vector<std::wstring> paths = {
        Temp().File(L"missing.ico"),
        Write(L"cut-shell32.dll", ByteVec(shell32.begin(), shell32.begin() + 0x1000)),
    };
    for (const HostileFile& file : MadeUpFiles())
        if (file.expect == Expect::Error)
            paths.push_back(Write(L"made-up-" + std::to_wstring(paths.size()), file.bytes));
    const std::wstring folder = Temp().File(L"folder.ico");
    CreateDirectoryW(folder.c_str(), nullptr);
    paths.push_back(folder);

    for (const std::wstring& path : paths) {
        SCOPED_TRACE(Narrow(path));
        const LoadOutcome outcome = Measure([&] { Window().RunLoadSequence(path); });
        PumpProgram();
        EXPECT_TRUE(outcome.raised);
        EXPECT_NE(outcome.description, L"");
        EXPECT_LT(outcome.ms, kMaxLoadMs);
        ExpectPreviousShown();
    }
}

TEST_F(HostileWindow, AFailedDropShowsTheMessageAndKeepsThePreviousIcons) {
    const std::wstring path =
        Write(L"claims.ico", Patched(IcoFile({DibEntry(16, 16, 4)}), 4, 0xFFFF, 2));
    const auto data = HandMadeDataObject::Files({path});
    DWORD effect = DROPEFFECT_COPY;
    const MessageBoxSeen seen =
        RunExpectingMessage([&] { Window().picDisp_OLEDragDrop(data.Get(), &effect); });
    ExpectCriticalBox(seen, kNoIconText);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    ExpectPreviousShown();
}

TEST_F(HostileWindow, AFailedOpenFromTheDialogKeepsThePreviousIcons) {
    const std::wstring path =
        Write(L"huge.bmp", Patched(Patched(BmpFile(16, 16, 24), 18, 100000), 22, 100000));
    MessageBoxSeen seen;
    ModalScript script;
    script.Then(L"#32770", [&](HWND dialog) {
        SetWindowTextW(GetDlgItem(dialog, 0x47C), path.c_str());
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    script.Then(L"#32770", [&](HWND box) {
        seen = ReadMessageBox(box);
        PressButton(box, IDOK);
    });
    script.Run([&] { Window().mnuPopupFileOpen_Click(); });
    ExpectScriptRan(script);
    ExpectCriticalBox(seen, kNoIconText);
    ExpectPreviousShown();
}

}  // namespace
}  // namespace tavolin::test
