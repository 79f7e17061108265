// Icons written by the program's own .ico writer, read back by the system: real icons from
// real files, saved and loaded again through the icon library.
#include "library/IconFileWriter_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/RaisedError.h"
#include "library/IconPixels.h"
#include "library/clsIconLibrary.h"
#include "library/mdlAPIOLEPicture.h"
#include "support/TestPaths.h"

namespace tavolin {
namespace {

using test::IconPixels;

const std::string kNsisIcons = "/usr/share/nsis/Contrib/Graphics/Icons/";

// What the saved file must give back for `original`: the same size, colour and mask; alpha
// as it was, or from the mask where the original had none (4- and 8-bit sources).
IconPixels Expected(IconPixels original) {
    bool hasAlpha = false;
    for (std::uint32_t c : original.color) hasAlpha |= (c >> 24) != 0;
    if (!hasAlpha)
        for (std::size_t i = 0; i < original.color.size(); ++i)
            original.color[i] |= original.mask[i] == 0 ? 0xFF000000u : 0;
    return original;
}

HICON Handle(const clsIconLibrary& library, int index, bool large) {
    return IconHandleOf(
        (large ? library.LargeSizeIcon(index) : library.SmallSizeIcon(index)).Get());
}

TEST(SaveIconFile, RealIconsComeBackPixelForPixel) {
    struct Case {
        std::wstring path;
        int index;
        bool expectAlpha;  // the source image has an alpha channel
    };
    const Case cases[] = {
        {test::HostPath(kNsisIcons + "nsis3-install.ico"), 0, false},    // 8 bpp at 16 and 32
        {test::HostPath(kNsisIcons + "classic-install.ico"), 0, false},  // 4 bpp
        {test::HostPath(kNsisIcons + "orange-install.ico"), 0, true},    // 32 bpp
        {test::HostPath(kNsisIcons + "modern-install.ico"), 0, true},
        {test::SystemPath(L"shell32.dll"), 3, true},
        {test::SystemPath(L"user32.dll"), 1, true},
    };
    test::TempFolder folder;
    for (const Case& c : cases) {
        clsIconLibrary source;
        source.LoadLibrary(c.path);
        ASSERT_GT(source.Count(), c.index);
        for (const bool large : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << test::Narrow(c.path) << " " << (large ? "large" : "small"));
            const IconPixels original = test::ReadIconPixels(Handle(source, c.index, large));
            ASSERT_EQ(original.width, large ? 32 : 16);
            bool alpha = false;
            for (std::uint32_t px : original.color) alpha |= (px >> 24) != 0;
            EXPECT_EQ(alpha, c.expectAlpha);

            const std::wstring saved = folder.File(L"saved.ico");
            SaveIconFile(Handle(source, c.index, large), saved);
            clsIconLibrary reloaded;
            reloaded.LoadLibrary(saved);
            ASSERT_EQ(reloaded.Count(), 1);
            const IconPixels back = test::ReadIconPixels(Handle(reloaded, 0, large));
            EXPECT_TRUE(back == Expected(original));
        }
    }
}

TEST(SaveIconFile, AMonochromeIconIsWrittenInBlackAndWhite) {
    // 32x32: left half white, right half black, the bottom 8 rows transparent.
    BYTE andBits[32 * 4] = {};
    BYTE xorBits[32 * 4] = {};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 4; ++x) andBits[y * 4 + x] = y >= 24 ? 0xFF : 0x00;
        if (y < 24) xorBits[y * 4] = xorBits[y * 4 + 1] = 0xFF;
    }
    const HICON mono = CreateIcon(GetModuleHandleW(nullptr), 32, 32, 1, 1, andBits, xorBits);
    ASSERT_NE(mono, nullptr);
    test::TempFolder folder;
    const std::wstring saved = folder.File(L"mono.ico");
    SaveIconFile(mono, saved);
    DestroyIcon(mono);
    clsIconLibrary reloaded;
    reloaded.LoadLibrary(saved);
    const IconPixels back = test::ReadIconPixels(Handle(reloaded, 0, true));
    ASSERT_EQ(back.width, 32);
    int wrong = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const std::uint32_t want = y >= 24 ? 0x00000000 : x < 16 ? 0xFFFFFFFF : 0xFF000000;
            const std::size_t i = static_cast<std::size_t>(y) * 32 + x;
            wrong += back.color[i] != want || (back.mask[i] != 0) != (y >= 24);
        }
    EXPECT_EQ(wrong, 0);
}

TEST(SaveIconFile, NoIconRaisesAndWritesNothing) {
    test::TempFolder folder;
    const std::wstring path = folder.File(L"none.ico");
    try {
        SaveIconFile(nullptr, path);
        ADD_FAILURE() << "no error raised";
    } catch (const RaisedError& error) {
        EXPECT_EQ(error.Number, ErrApiCallFailed);
        EXPECT_EQ(error.Description, L"アイコンを取得できませんでした。");
    }
    EXPECT_FALSE(test::FileExistsW(path));
}

}  // namespace
}  // namespace tavolin
