// The pictures the library hands out: they outlive a reload, own their icon, tell its size,
// and leave the calling thread's OLE state as they found it.
#include "library/clsIconLibrary.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "common/Unique.h"
#include "library/clsIconLibraryFixture.h"

namespace tavolin {
namespace {

using Microsoft::WRL::ComPtr;
using test::IconPixels;
using test::PicturePixels;
using test::SystemPath;
using test::WindowsPath;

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
