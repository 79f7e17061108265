#include "library/clsIconLibrary.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/RaisedError.h"
#include "common/Unique.h"
#include "common/mdlAPIBase.h"
#include "library/ConformanceCorpus.h"
#include "library/IconFileBuilders.h"
#include "library/IconFixtureFiles.h"
#include "library/IconPixels.h"
#include "library/mdlAPIOLEPicture.h"
#include "support/TestPaths.h"

namespace tavolin {
namespace {

using Microsoft::WRL::ComPtr;
using test::ByteVec;
using test::FixtureImage;
using test::HostPath;
using test::IconPixels;
using test::Narrow;
using test::ReadIconPixels;
using test::SystemPath;
using test::TempFolder;
using UniqueIcon = Unique<HICON, &DestroyIcon>;

constexpr char kNsis[] = "/usr/share/nsis";
constexpr wchar_t kNoIconText[] = L"アイコンを取得できませんでした。";

std::wstring WindowsPath(const std::wstring& name) {
    wchar_t folder[MAX_PATH] = {};
    GetWindowsDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\" + name;
}

// The files matching `pattern` (a Linux path with a wildcard in its last part).
std::vector<std::wstring> HostFiles(const std::string& pattern) {
    const std::wstring windowsPattern = HostPath(pattern);
    const std::wstring folder = windowsPattern.substr(0, windowsPattern.rfind(L'\\') + 1);
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW(windowsPattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return files;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            files.push_back(folder + found.cFileName);
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return files;
}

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

int SystemCount(const std::wstring& path) {
    return static_cast<int>(ExtractIconExW(path.c_str(), -1, nullptr, nullptr, 0));
}

// The system's icon at one size; one size per call, since asking for two at once gives a
// shrunk copy of the large image as the small one.
UniqueIcon SystemIcon(const std::wstring& path, int index, int size) {
    HICON icon = nullptr;
    UINT id = 0;
    if (PrivateExtractIconsW(path.c_str(), index, size, size, &icon, &id, 1, 0) != 1) return {};
    return UniqueIcon(icon);
}

IconPixels PicturePixels(const ComPtr<IPictureDisp>& picture) {
    return ReadIconPixels(IconHandleOf(picture.Get()));
}

template <class Call>
RaisedError CaughtError(Call call) {
    try {
        call();
    } catch (const RaisedError& e) {
        return e;
    }
    return {0, L"(nothing raised)"};
}

// What a library holds, to show that a failed load changed nothing.
struct Snapshot {
    int count = 0;
    std::vector<IPictureDisp*> large;
    std::vector<IPictureDisp*> small;
    bool operator==(const Snapshot&) const = default;
};

Snapshot SnapshotOf(const clsIconLibrary& library) {
    Snapshot s;
    s.count = library.Count();
    for (int i = 0; i < library.Count(); ++i) {
        s.large.push_back(library.LargeSizeIcon(i).Get());
        s.small.push_back(library.SmallSizeIcon(i).Get());
    }
    return s;
}

std::uint32_t PixelAt(const IconPixels& pixels, int x, int y) {
    return pixels.color.at(static_cast<std::size_t>(y) * pixels.width + x);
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

class clsIconLibraryFixtures : public ::testing::Test {
  protected:
    std::wstring Write(const std::wstring& name, const ByteVec& bytes) {
        const std::wstring path = folder_.File(name);
        test::WriteFileBytes(path, bytes);
        return path;
    }
    TempFolder folder_;
};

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

TEST_F(clsIconLibraryFixtures, AnImageWithoutItsMaskTakesTheMaskFromItsAlpha) {
    // The 32 bpp fixture's bottom half has alpha 0; the 4 bpp one has no alpha at all.
    struct Case {
        const char* name;
        test::FixtureImage image;
        bool bottomTransparent;
    };
    const Case cases[] = {
        {"32 bpp", {32, 32, 0xFFFF0000, false}, true},
        {"4 bpp", {32, 4, 0xFF00FF00, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clsIconLibrary library;
        library.LoadLibrary(Write(L"nomask.ico", test::IconFileBytes({c.image})));
        ASSERT_EQ(library.Count(), 1);
        const IconPixels pixels = PicturePixels(library.LargeSizeIcon(0));
        ASSERT_EQ(pixels.width, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool transparent = pixels.mask[static_cast<std::size_t>(y) * 32 + x] != 0;
                ASSERT_EQ(transparent, c.bottomTransparent && y >= 16) << x << ", " << y;
            }
    }
}

// Pixels (colour or mask) in which two icons differ; every pixel when their sizes differ.
int DifferingPixels(const IconPixels& a, const IconPixels& b) {
    if (a.width != b.width || a.height != b.height || a.color.size() != b.color.size() ||
        a.mask.size() != b.mask.size())
        return std::max(a.width * a.height, b.width * b.height);
    int differing = 0;
    for (std::size_t i = 0; i < a.mask.size(); ++i)
        differing += a.mask[i] != b.mask[i] || (i < a.color.size() && a.color[i] != b.color[i]);
    return differing;
}

// The icon drawn at size x size over a plain background, as the display draws it.
std::vector<std::uint32_t> Drawn(HICON icon, int size, COLORREF background) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const Unique<HBITMAP, &DeleteObject> picture(
        CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    const Unique<HDC, &DeleteDC> dc(CreateCompatibleDC(nullptr));
    if (!picture || !dc) return {};
    const HGDIOBJ old = SelectObject(dc.get(), picture.get());
    const RECT all{0, 0, size, size};
    const Unique<HBRUSH, &DeleteObject> brush(CreateSolidBrush(background));
    FillRect(dc.get(), &all, brush.get());
    DrawIconEx(dc.get(), 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    GdiFlush();
    SelectObject(dc.get(), old);
    const auto* first = static_cast<const std::uint32_t*>(bits);
    std::vector<std::uint32_t> pixels(first, first + static_cast<std::size_t>(size) * size);
    for (std::uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
}

// Pixels that look different drawn over white or over black.
int DifferingDrawnPixels(HICON a, HICON b, int size) {
    int differing = 0;
    const auto aWhite = Drawn(a, size, RGB(255, 255, 255)),
               bWhite = Drawn(b, size, RGB(255, 255, 255));
    const auto aBlack = Drawn(a, size, RGB(0, 0, 0)), bBlack = Drawn(b, size, RGB(0, 0, 0));
    if (aWhite.empty() || aWhite.size() != bWhite.size()) return size * size;
    for (std::size_t i = 0; i < aWhite.size(); ++i)
        differing += aWhite[i] != bWhite[i] || aBlack[i] != bBlack[i];
    return differing;
}

// The library's icons of `path`, index by index and in both sizes, against the system's
// reading of `reference` (a file it reads alike, or the same file): colour, mask, and drawn
// over white and over black.
void ExpectIconsAsTheSystemReads(const std::wstring& path, const std::wstring& reference) {
    clsIconLibrary library;
    library.LoadLibrary(path);
    ASSERT_GT(library.Count(), 0);
    ASSERT_EQ(library.Count(), SystemCount(reference));
    const int sizes[2] = {GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CXSMICON)};
    for (int i = 0; i < library.Count(); ++i)
        for (const int size : sizes) {
            const ComPtr<IPictureDisp> ours =
                size == sizes[0] ? library.LargeSizeIcon(i) : library.SmallSizeIcon(i);
            const UniqueIcon theirs = SystemIcon(reference, i, size);
            const IconPixels want = ReadIconPixels(theirs.get());
            ASSERT_EQ(want.width, size) << "the system read no icon " << i;
            EXPECT_EQ(DifferingPixels(PicturePixels(ours), want), 0)
                << "icon " << i << " at " << size << "; drawn differently: "
                << DifferingDrawnPixels(IconHandleOf(ours.Get()), theirs.get(), size);
            EXPECT_EQ(DifferingDrawnPixels(IconHandleOf(ours.Get()), theirs.get(), size), 0)
                << "icon " << i << " at " << size;
        }
}

TEST_F(clsIconLibraryFixtures, AnImageWithoutMaskWhoseAlphaIsAllZeroIsOpaque) {
    // The system reads an alpha channel of zeros as none: the image is drawn by its mask,
    // which for an image stored without one is all opaque. 32 px images are made at their
    // own size at the large size, the others are scaled.
    for (const int side : {32, 48, 16}) {
        SCOPED_TRACE("image of " + std::to_string(side));
        const std::wstring path =
            Write(L"zeroalpha.ico", fixtures::IcoFile({fixtures::EntryOf(
                                        fixtures::ZeroAlphaDibImage(side, false), side, 32)}));
        const std::wstring withMask =
            Write(L"zeroalpha-mask.ico", fixtures::IcoFile({fixtures::EntryOf(
                                             fixtures::ZeroAlphaDibImage(side, true), side, 32)}));
        ExpectIconsAsTheSystemReads(path, withMask);
        clsIconLibrary library;
        library.LoadLibrary(path);
        for (const IconPixels& pixels :
             {PicturePixels(library.LargeSizeIcon(0)), PicturePixels(library.SmallSizeIcon(0))}) {
            ASSERT_GT(pixels.width, 0);
            EXPECT_EQ(std::count(pixels.mask.begin(), pixels.mask.end(), 0u),
                      static_cast<std::ptrdiff_t>(pixels.mask.size()))
                << "transparent pixels at " << pixels.width;
        }
    }
}

TEST_F(clsIconLibraryFixtures, GroupsSharingAnImageGetTheIconsOfAFreshDecode) {
    // Every group's icons equal the system's own, fresh for each group: inverting pixels (a
    // mask bit over a colour that is not black), a mask over alpha of zeros, real alpha,
    // images at the target size and images to scale alike.
    struct Case {
        const char* name;
        fixtures::IconEntry entry;
    };
    const Case cases[] = {
        {"48 px 4 bpp, inverting", fixtures::EntryOf(fixtures::InvertingDibImage(48, 4), 48, 4)},
        {"48 px 1 bpp, inverting", fixtures::EntryOf(fixtures::InvertingDibImage(48, 1), 48, 1)},
        {"48 px 8 bpp, inverting", fixtures::EntryOf(fixtures::InvertingDibImage(48, 8), 48, 8)},
        {"48 px 24 bpp, inverting", fixtures::EntryOf(fixtures::InvertingDibImage(48, 24), 48, 24)},
        {"48 px 32 bpp, alpha of zeros, inverting",
         fixtures::EntryOf(fixtures::InvertingDibImage(48, 32), 48, 32)},
        {"32 px 4 bpp, inverting", fixtures::EntryOf(fixtures::InvertingDibImage(32, 4), 32, 4)},
        {"24 px 8 bpp, inverting", fixtures::EntryOf(fixtures::InvertingDibImage(24, 8), 24, 8)},
        {"48 px 32 bpp with alpha", fixtures::DibEntry(48, 48, 32)},
        // Shrunk by the system to pixels that read back clear and without alpha, which it
        // still draws by an alpha of its own.
        {"256 px PNG with alpha", conformance::Png({256, conformance::PngColor::Rgba, 5})},
        {"48 px PNG with alpha", conformance::Png({48, conformance::PngColor::Rgba, 6})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = Write(L"shared.dll", fixtures::SharedImageModule(c.entry, 3));
        ExpectIconsAsTheSystemReads(path, path);
    }
}

TEST_F(clsIconLibraryFixtures, AnAnimatedCursorShowsTheFirstStepOfItsSequence) {
    constexpr std::uint32_t kGreen = 0xFF00FF00, kMagenta = 0xFFFF00FF, kBlue = 0xFF0000FF;
    std::vector<ByteVec> frames;
    for (const std::uint32_t color : {kGreen, kMagenta, kBlue})
        frames.push_back(test::IconFileBytes({{32, 32, color}}, true));
    const std::wstring path = Write(L"steps.ani", fixtures::AniFile(frames, 1, {}, {2, 0, 1, 2}));
    const std::wstring firstStep = Write(L"step.cur", frames[2]);
    clsIconLibrary library;
    library.LoadLibrary(path);
    ASSERT_EQ(library.Count(), 1);
    clsIconLibrary reference;
    reference.LoadLibrary(firstStep);
    const IconPixels large = PicturePixels(library.LargeSizeIcon(0));
    EXPECT_EQ(PixelAt(large, 0, 0), kBlue);
    EXPECT_EQ(DifferingPixels(large, PicturePixels(reference.LargeSizeIcon(0))), 0);
    EXPECT_EQ(DifferingPixels(PicturePixels(library.SmallSizeIcon(0)),
                              PicturePixels(reference.SmallSizeIcon(0))),
              0);
}

TEST_F(clsIconLibraryFixtures, SixteenBitBitmapsHaveTheColoursGdiGivesThem) {
    // At its own size the bitmap's icon is the picture itself; GDI's conversion of the same
    // bits is the reference.
    const int side = GetSystemMetrics(SM_CXICON);
    for (const bool sixFiveFive : {false, true}) {
        SCOPED_TRACE(sixFiveFive ? "5-6-5" : "5-5-5");
        const ByteVec file = fixtures::Bmp16File(side, side, sixFiveFive);
        clsIconLibrary library;
        library.LoadLibrary(Write(L"sixteen.bmp", file));
        const IconPixels got = PicturePixels(library.LargeSizeIcon(0));
        ASSERT_EQ(got.width, side);

        BITMAPINFO target{};
        target.bmiHeader = {sizeof(BITMAPINFOHEADER), side, -side, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        const Unique<HBITMAP, &DeleteObject> picture(
            CreateDIBSection(nullptr, &target, DIB_RGB_COLORS, &bits, nullptr, 0));
        ASSERT_TRUE(picture);
        const Unique<HDC, &DeleteDC> dc(CreateCompatibleDC(nullptr));
        const HGDIOBJ old = SelectObject(dc.get(), picture.get());
        const std::uint32_t bitsOffset = fixtures::Get32(file, 10);
        ASSERT_EQ(
            StretchDIBits(dc.get(), 0, 0, side, side, 0, 0, side, side, file.data() + bitsOffset,
                          reinterpret_cast<const BITMAPINFO*>(file.data() + 14), DIB_RGB_COLORS,
                          SRCCOPY),
            side);
        GdiFlush();
        SelectObject(dc.get(), old);
        const auto* want = static_cast<const std::uint32_t*>(bits);
        int differing = 0;
        for (std::size_t i = 0; i < got.color.size(); ++i)
            differing += (got.color[i] & 0xFFFFFF) != (want[i] & 0xFFFFFF);
        EXPECT_EQ(differing, 0) << "of " << got.color.size() << " pixels";
    }
}

TEST_F(clsIconLibraryFixtures, ShowsABitmapAsAnOpaqueIconScaledToEachSize) {
    // 2 px is enlarged for both sizes, 64 px shrunk for both, 24 px enlarged for large and
    // shrunk for small.
    for (const int side : {2, 24, 64}) {
        SCOPED_TRACE("bitmap of " + std::to_string(side));
        clsIconLibrary library;
        library.LoadLibrary(Write(L"quadrants.bmp", test::QuadrantBitmapBytes(side)));
        ASSERT_EQ(library.Count(), 1);
        for (const ComPtr<IPictureDisp>& picture :
             {library.LargeSizeIcon(0), library.SmallSizeIcon(0)}) {
            const IconPixels pixels = PicturePixels(picture);
            ASSERT_GT(pixels.width, 0);
            SCOPED_TRACE("icon of " + std::to_string(pixels.width));
            const int q = pixels.width / 4;
            EXPECT_EQ(PixelAt(pixels, q, q), 0xFFFF0000u);          // red, top left
            EXPECT_EQ(PixelAt(pixels, 3 * q, q), 0xFF00FF00u);      // green, top right
            EXPECT_EQ(PixelAt(pixels, q, 3 * q), 0xFF0000FFu);      // blue, bottom left
            EXPECT_EQ(PixelAt(pixels, 3 * q, 3 * q), 0xFFFFFFFFu);  // white, bottom right
            for (std::size_t i = 0; i < pixels.color.size(); ++i) {
                ASSERT_EQ(pixels.color[i] >> 24, 0xFFu) << "pixel " << i;
                ASSERT_EQ(pixels.mask[i], 0u) << "pixel " << i;
            }
        }
    }
}

TEST_F(clsIconLibraryFixtures, FilesWithoutIconsEmptyTheLibrary) {
    const std::wstring cases[] = {
        Write(L"empty.ico", {}),
        Write(L"text.txt", {'n', 'o', ' ', 'i', 'c', 'o', 'n', 's'}),
        HostPath(std::string(kNsis) + "/Contrib/UIs/modern.exe"),
    };
    for (const std::wstring& file : cases) {
        SCOPED_TRACE(Narrow(file));
        clsIconLibrary library;
        library.LoadLibrary(SystemPath(L"notepad.exe"));
        ASSERT_EQ(library.Count(), 1);
        library.LoadLibrary(file);
        EXPECT_EQ(library.Count(), 0);
        EXPECT_EQ(CaughtError([&] { library.LargeSizeIcon(0); }).Number, ErrSubscriptOutOfRange);
        EXPECT_EQ(CaughtError([&] { library.SmallSizeIcon(0); }).Number, ErrSubscriptOutOfRange);
    }
}

TEST_F(clsIconLibraryFixtures, FailedLoadsRaiseTheirErrorAndLeaveTheLibraryAsItWas) {
    ByteVec pastTheEnd = test::IconFileBytes({{32, 32, 0xFFFF0000}});
    pastTheEnd[6 + 12] = 0xF0;  // the image's offset, far past the end of the file
    const ByteVec good = test::IconFileBytes({{32, 32, 0xFFFF0000}});
    const ByteVec cutAfterDirectory(good.begin(), good.begin() + 6 + 16);
    const std::wstring locked = Write(L"locked.ico", good);
    // A writer holds the file open: its bytes could change while they are read.
    const HANDLE writer = CreateFileW(locked.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    const Unique<HANDLE, &CloseHandle> writerGuard(writer);
    struct Case {
        const char* name;
        std::wstring path;
        std::int32_t number;
        std::wstring description;
    };
    const Case cases[] = {
        {"missing file", folder_.File(L"missing.ico"), ERROR_FILE_NOT_FOUND,
         L"ファイルが見つかりません。\r\n"},
        {"missing folder", folder_.File(L"missing\\x.ico"), ERROR_PATH_NOT_FOUND,
         L"パスが見つかりません。\r\n"},
        {"bad name", folder_.File(L"bad<name>.ico"), ERROR_INVALID_NAME,
         GetSystemErrorText(ERROR_INVALID_NAME)},
        {"folder", folder_.Path(), ERROR_ACCESS_DENIED, L"アクセスが拒否されました。\r\n"},
        {"file open for writing", locked, ERROR_SHARING_VIOLATION,
         GetSystemErrorText(ERROR_SHARING_VIOLATION)},
        {"ico image past the end", Write(L"past.ico", pastTheEnd), ErrApiCallFailed, kNoIconText},
        {"ico cut after its directory", Write(L"cut.ico", cutAfterDirectory), ErrApiCallFailed,
         kNoIconText},
    };
    clsIconLibrary library;
    library.LoadLibrary(WindowsPath(L"regedit.exe"));
    const Snapshot before = SnapshotOf(library);
    ASSERT_EQ(before.count, 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RaisedError e = CaughtError([&] { library.LoadLibrary(c.path); });
        EXPECT_EQ(e.Number, c.number);
        EXPECT_EQ(e.Description, c.description);
        EXPECT_TRUE(SnapshotOf(library) == before);
    }
    // The empty library stays empty too.
    clsIconLibrary empty;
    EXPECT_EQ(CaughtError([&] { empty.LoadLibrary(folder_.File(L"missing.ico")); }).Number,
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(empty.Count(), 0);
}

TEST(clsIconLibrary, PicturesOutliveAReload) {
    clsIconLibrary library;
    library.LoadLibrary(WindowsPath(L"regedit.exe"));
    const ComPtr<IPictureDisp> large = library.LargeSizeIcon(0);
    const ComPtr<IPictureDisp> small = library.SmallSizeIcon(5);
    const IconPixels largeBefore = PicturePixels(large);
    const IconPixels smallBefore = PicturePixels(small);
    ASSERT_EQ(largeBefore.width, 32);

    library.LoadLibrary(SystemPath(L"notepad.exe"));
    ASSERT_EQ(library.Count(), 1);
    EXPECT_NE(library.LargeSizeIcon(0).Get(), large.Get());
    EXPECT_TRUE(PicturePixels(large) == largeBefore);
    EXPECT_TRUE(PicturePixels(small) == smallBefore);
    EXPECT_EQ(PictureSizePixels(large.Get()).cx, 32);

    // And it still draws: rendered over white, some pixels are no longer white.
    ComPtr<IPicture> picture;
    ASSERT_HRESULT_SUCCEEDED(large.As(&picture));
    OLE_XSIZE_HIMETRIC width = 0;
    OLE_YSIZE_HIMETRIC height = 0;
    picture->get_Width(&width);
    picture->get_Height(&height);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -32, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const Unique<HBITMAP, &DeleteObject> target(
        CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    const Unique<HDC, &DeleteDC> dc(CreateCompatibleDC(nullptr));
    const HGDIOBJ old = SelectObject(dc.get(), target.get());
    auto* pixels = static_cast<std::uint32_t*>(bits);
    std::fill(pixels, pixels + 32 * 32, 0x00FFFFFFu);
    EXPECT_HRESULT_SUCCEEDED(
        picture->Render(dc.get(), 0, 0, 32, 32, 0, height, width, -height, nullptr));
    GdiFlush();
    SelectObject(dc.get(), old);
    int drawn = 0;
    for (int i = 0; i < 32 * 32; ++i) drawn += (pixels[i] & 0x00FFFFFF) != 0x00FFFFFF;
    EXPECT_GT(drawn, 100);
}

TEST(clsIconLibrary, IndexesOutsideTheIconsRaiseError9) {
    clsIconLibrary loaded;
    loaded.LoadLibrary(WindowsPath(L"regedit.exe"));
    const clsIconLibrary empty;
    struct Case {
        const char* name;
        const clsIconLibrary& library;
        std::int32_t index;
    };
    const Case cases[] = {
        {"-1", loaded, -1},
        {"Count", loaded, 6},
        {"INT_MAX", loaded, INT_MAX},
        {"INT_MIN", loaded, INT_MIN},
        {"0 of an empty library", empty, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& read :
             {std::function<void()>([&] { c.library.LargeSizeIcon(c.index); }),
              std::function<void()>([&] { c.library.SmallSizeIcon(c.index); })}) {
            const RaisedError e = CaughtError(read);
            EXPECT_EQ(e.Number, ErrSubscriptOutOfRange);
            EXPECT_EQ(e.Description, L"インデックスが有効範囲にありません。");
        }
    }
    EXPECT_NE(loaded.LargeSizeIcon(5), nullptr);
    EXPECT_NE(loaded.SmallSizeIcon(0), nullptr);
}

UniqueIcon MakeIcon(int size) {
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>((size + 31) / 32) * 4 * size, 0);
    const Unique<HBITMAP, &DeleteObject> mask(CreateBitmap(size, size, 1, 1, zeros.data()));
    const HDC screen = GetDC(nullptr);
    const Unique<HBITMAP, &DeleteObject> color(CreateCompatibleBitmap(screen, size, size));
    ReleaseDC(nullptr, screen);
    ICONINFO info{TRUE, 0, 0, mask.get(), color.get()};
    return UniqueIcon(CreateIconIndirect(&info));
}

TEST(CreateIconPicture, ThePictureOwnsItsIconAndTellsItsSize) {
    for (const int size : {16, 32, 48}) {
        SCOPED_TRACE(size);
        UniqueIcon icon = MakeIcon(size);
        ASSERT_TRUE(icon);
        ComPtr<IPictureDisp> picture = CreateIconPicture(icon.get());
        ASSERT_NE(picture, nullptr);
        const HICON handle = icon.release();
        EXPECT_EQ(IconHandleOf(picture.Get()), handle);
        EXPECT_EQ(PictureSizePixels(picture.Get()).cx, size);
        EXPECT_EQ(PictureSizePixels(picture.Get()).cy, size);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(handle, &info));
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        picture.Reset();  // the last reference destroys the icon
        EXPECT_FALSE(GetIconInfo(handle, &info));
    }
    EXPECT_EQ(IconHandleOf(nullptr), nullptr);
    EXPECT_EQ(PictureSizePixels(nullptr).cx, 0);
}

TEST(CreateIconPicture, LeavesTheThreadsOleStateAsItFoundIt) {
    bool made = false;
    HRESULT afterwards = E_FAIL;
    // A thread nobody prepared for OLE: the call initialises and uninitialises it again, so
    // the thread can still choose the free-threaded model afterwards.
    std::thread([&] {
        UniqueIcon icon = MakeIcon(32);
        ComPtr<IPictureDisp> picture = CreateIconPicture(icon.get());
        made = picture != nullptr;
        if (made) icon.release();
        picture.Reset();
        afterwards = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(afterwards)) CoUninitialize();
    }).join();
    EXPECT_TRUE(made);
    EXPECT_EQ(afterwards, S_OK);
}

}  // namespace
}  // namespace tavolin
