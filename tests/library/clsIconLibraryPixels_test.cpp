// The library's pixels where the system's own reading is the reference: images without a
// mask, alpha of zeros, inverting masks, images shared by groups, an animation's first step,
// 16 bpp bitmaps and bitmaps scaled to each size.
#include "library/clsIconLibrary.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/Unique.h"
#include "library/ConformanceCorpus.h"
#include "library/IconFileBuilders.h"
#include "library/IconFixtureFiles.h"
#include "library/clsIconLibraryFixture.h"

namespace tavolin {
namespace {

using Microsoft::WRL::ComPtr;
using test::ByteVec;
using test::clsIconLibraryFixtures;
using test::IconPixels;
using test::PicturePixels;
using test::PixelAt;
using test::ReadIconPixels;
using test::SystemCount;
using test::SystemIcon;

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

}  // namespace
}  // namespace tavolin
