// The library on the prefix's real modules, the nsis package's icons, bitmaps and stubs, and
// on one generated file of each kind: how many icons, at which sizes, with the system's pixels.
#include "library/clsIconLibrary.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/IconFixtureFiles.h"
#include "library/clsIconLibraryFixture.h"

namespace tavolin {
namespace {

using Microsoft::WRL::ComPtr;
using test::clsIconLibraryFixtures;
using test::HostFiles;
using test::IconPixels;
using test::kNsis;
using test::Narrow;
using test::PicturePixels;
using test::PixelAt;
using test::ReadIconPixels;
using test::SystemCount;
using test::SystemIcon;
using test::SystemPath;
using test::WindowsPath;

// Real programs and libraries of the prefix that hold icons, with the counts measured there.
struct RealModule {
    std::wstring path;
    int count;
};

std::vector<RealModule> PrefixModules() {
    return {{SystemPath(L"shell32.dll"), 184}, {SystemPath(L"user32.dll"), 7},
            {SystemPath(L"comdlg32.dll"), 10}, {SystemPath(L"comctl32.dll"), 4},
            {SystemPath(L"taskmgr.exe"), 3},   {SystemPath(L"notepad.exe"), 1},
            {WindowsPath(L"regedit.exe"), 6}};
}

// Every real file whose icons the system's own extractor reads correctly.
std::vector<std::wstring> FilesTheSystemReads() {
    std::vector<std::wstring> files;
    for (const RealModule& module : PrefixModules()) files.push_back(module.path);
    for (const std::string pattern : {"/Contrib/Graphics/Icons/*.ico", "/Stubs/*"}) {
        for (std::wstring& file : HostFiles(kNsis + pattern)) files.push_back(std::move(file));
    }
    return files;
}

TEST(clsIconLibrary, StartsEmpty) {
    const clsIconLibrary library;
    EXPECT_EQ(library.Count(), 0);
}

TEST(clsIconLibrary, CountsTheIconsOfRealFiles) {
    struct Case {
        std::wstring path;
        int count;  // -1: as many as the system counts
    };
    std::vector<Case> cases;
    for (const RealModule& module : PrefixModules()) cases.push_back({module.path, module.count});
    const std::vector<std::wstring> icons =
        HostFiles(std::string(kNsis) + "/Contrib/Graphics/Icons/*.ico");
    const std::vector<std::wstring> stubs = HostFiles(std::string(kNsis) + "/Stubs/*");
    const std::vector<std::wstring> programs = HostFiles(std::string(kNsis) + "/Contrib/UIs/*.exe");
    const std::vector<std::wstring> plugins =
        HostFiles(std::string(kNsis) + "/Plugins/amd64-unicode/*.dll");
    const std::vector<std::wstring> bitmaps =
        HostFiles(std::string(kNsis) + "/Contrib/Graphics/*/*.bmp");
    ASSERT_GE(icons.size(), 30u) << "the nsis package is missing";
    ASSERT_GE(stubs.size(), 10u);
    ASSERT_FALSE(programs.empty());
    ASSERT_FALSE(plugins.empty());
    for (const std::wstring& file : icons) cases.push_back({file, 1});
    for (const std::wstring& file : stubs) cases.push_back({file, -1});
    for (const std::wstring& file : programs) cases.push_back({file, 0});
    for (const std::wstring& file : plugins) cases.push_back({file, 0});
    // The system reads no bitmap files; the library shows each as one icon.
    for (const std::wstring& file : bitmaps) cases.push_back({file, 1});

    const int large = GetSystemMetrics(SM_CXICON);
    const int small = GetSystemMetrics(SM_CXSMICON);
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        clsIconLibrary library;
        library.LoadLibrary(c.path);
        const int want = c.count >= 0 ? c.count : SystemCount(c.path);
        EXPECT_EQ(library.Count(), want);
        if (c.path.ends_with(L".bmp")) {
            EXPECT_EQ(SystemCount(c.path), 0);
        } else {
            EXPECT_EQ(library.Count(), SystemCount(c.path));
        }
        for (int i = 0; i < library.Count(); ++i) {
            const SIZE largeSize = PictureSizePixels(library.LargeSizeIcon(i).Get());
            const SIZE smallSize = PictureSizePixels(library.SmallSizeIcon(i).Get());
            EXPECT_EQ(largeSize.cx, large) << "icon " << i;
            EXPECT_EQ(largeSize.cy, large) << "icon " << i;
            EXPECT_EQ(smallSize.cx, small) << "icon " << i;
            EXPECT_EQ(smallSize.cy, small) << "icon " << i;
        }
    }
}

// Compares every icon of `path` in both sizes with the system's extractor; returns the
// number of icons compared.
int ExpectSameIconsAsTheSystem(const std::wstring& path) {
    SCOPED_TRACE(Narrow(path));
    clsIconLibrary library;
    library.LoadLibrary(path);
    const int sizes[2] = {GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CXSMICON)};
    int differing = 0;
    for (int i = 0; i < library.Count(); ++i) {
        for (const int size : sizes) {
            const ComPtr<IPictureDisp> ours =
                size == sizes[0] ? library.LargeSizeIcon(i) : library.SmallSizeIcon(i);
            const UniqueIcon theirs = SystemIcon(path, i, size);
            const IconPixels got = PicturePixels(ours);
            const IconPixels want = ReadIconPixels(theirs.get());
            if (want.width == 0 || !(got == want)) {
                // One message per file is enough to find the fault; the count tells how wide.
                if (differing++ == 0) {
                    ADD_FAILURE() << "icon " << i << " at " << size << " differs (ours "
                                  << got.width << "x" << got.height << ", system's " << want.width
                                  << "x" << want.height << ")";
                }
            }
        }
    }
    EXPECT_EQ(differing, 0) << "images differing from the system's";
    return library.Count();
}

TEST(clsIconLibrary, IconsOfRealFilesMatchTheSystemExtractorPixelForPixel) {
    const std::vector<std::wstring> files = FilesTheSystemReads();
    ASSERT_GE(files.size(), 40u);
    int icons = 0;
    for (const std::wstring& file : files) icons += ExpectSameIconsAsTheSystem(file);
    EXPECT_GT(icons, 250);
}

TEST_F(clsIconLibraryFixtures, ReadsTheIconOfEveryKindOfIconFile) {
    constexpr std::uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kYellow = 0xFFFFFF00,
                            kGreen = 0xFF00FF00, kMagenta = 0xFFFF00FF;
    struct Case {
        const char* name;
        std::wstring file;
        std::uint32_t largeTopLeft;  // BGRA as read at 32 bpp
        std::uint32_t smallTopLeft;
        bool sameAsSystem;  // the system reads this kind too
    };
    const Case cases[] = {
        // The system chooses by size: the 16 px 4 bpp image for small (no alpha), the 32 px
        // 32 bpp one for large, never a shrunk copy.
        {"ico of two sizes",
         Write(L"two.ico", test::IconFileBytes({{16, 4, kBlue}, {32, 32, kRed}})), kRed,
         kBlue & 0x00FFFFFF, true},
        {"ico of one size, shrunk for small",
         Write(L"one.ico", test::IconFileBytes({{32, 32, kGreen}})), kGreen, kGreen, true},
        {"cur", Write(L"arrow.cur", test::IconFileBytes({{32, 32, kYellow}}, true)), kYellow,
         kYellow, false},
        {"ani: its first frame", Write(L"busy.ani", test::AnimatedCursorBytes({kGreen, kMagenta})),
         kGreen, kGreen, false},
        {"ico whose image has no mask",
         Write(L"nomask.ico", test::IconFileBytes({{32, 32, kRed, false}})), kRed, kRed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clsIconLibrary library;
        library.LoadLibrary(c.file);
        ASSERT_EQ(library.Count(), 1);
        const IconPixels large = PicturePixels(library.LargeSizeIcon(0));
        const IconPixels small = PicturePixels(library.SmallSizeIcon(0));
        ASSERT_EQ(large.width, 32);
        ASSERT_EQ(small.width, 16);
        EXPECT_EQ(PixelAt(large, 0, 0), c.largeTopLeft);
        EXPECT_EQ(PixelAt(small, 0, 0), c.smallTopLeft);
        if (c.sameAsSystem) ExpectSameIconsAsTheSystem(c.file);
    }
}

}  // namespace
}  // namespace tavolin
