// The main window's composition and layout, measured on the real windows.
#include <windows.h>

#include <gtest/gtest.h>

#include "settings/clsTavolinSettings.h"
#include "support/ModalScript.h"
#include "support/RectSize.h"
#include "ui/main/MainWindowFixture.h"

namespace tavolin::test {
namespace {

class LayoutTest : public MainWindowFixture {
  protected:
    // Every relation of the arrangement for a display of w by h pixels.
    void ExpectLayout(int w, int h) {
        frmMain& form = Window();
        const RECT disp = OuterRectInParent(form.picDisp());
        EXPECT_EQ(disp.left, 0);
        EXPECT_EQ(disp.top, 0);
        EXPECT_EQ(InnerSize(form.picDisp()).cx, w);
        EXPECT_EQ(InnerSize(form.picDisp()).cy, h);
        EXPECT_EQ(Width(disp), w) << "the display box has no border";
        EXPECT_EQ(Height(disp), h);

        const RECT scroll = OuterRectInParent(form.vsbSelIcon());
        EXPECT_EQ(scroll.left, w) << "flush against the display's right edge";
        EXPECT_EQ(scroll.top, 0);
        EXPECT_EQ(Width(scroll), 17);
        EXPECT_EQ(Height(scroll), h);

        const RECT box = OuterRectInParent(form.picBox());
        const SIZE boxInner = InnerSize(form.picBox());
        const int border = (Width(box) - boxInner.cx) / 2;
        EXPECT_GT(border, 0) << "the box keeps its single border";
        EXPECT_EQ(box.left, 0);
        EXPECT_EQ(box.top, 0);
        EXPECT_EQ(boxInner.cx, w + 17);
        EXPECT_EQ(boxInner.cy, h);
        EXPECT_EQ(Width(box), w + 17 + 2 * border);
        EXPECT_EQ(Height(box), h + 2 * border);

        const RECT status = OuterRectInParent(form.lblStatus());
        EXPECT_EQ(status.left, 0);
        EXPECT_EQ(status.top, h + 2 * border) << "directly under the box";
        EXPECT_EQ(Width(status), w + 17 + 2 * border) << "as wide as the box";
        EXPECT_EQ(Height(status), 16);

        const SIZE inner = InnerSize(form.Hwnd());
        EXPECT_EQ(inner.cx, w + 17 + 2 * border);
        EXPECT_EQ(inner.cy, h + 2 * border + 16);
    }

    void Resize(int size) {
        Settings().DispWidth(size);
        Settings().DispHeight(size);
        Window().ArrangeControls();
        PumpProgram();
    }
};

TEST_F(LayoutTest, AtStartTheWindowFitsTheDefaultDisplayExactly) {
    StartWindow();
    EXPECT_EQ(Settings().DispWidth(), 96);
    EXPECT_EQ(Settings().DispHeight(), 96);
    ExpectLayout(96, 96);
    EXPECT_TRUE(IsWindowVisible(Window().Hwnd()));
}

TEST_F(LayoutTest, EachDisplaySizeResizesAndKeepsTheTopLeftCorner) {
    StartWindow();
    // Away from the screen's origin, so a move to (0, 0) would show.
    SetWindowPos(Window().Hwnd(), nullptr, 50, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RECT start{};
    GetWindowRect(Window().Hwnd(), &start);
    ASSERT_EQ(start.left, 50);
    const SIZE at96 = InnerSize(Window().Hwnd());
    for (const int size : {160, 128, 96, 160}) {
        SCOPED_TRACE(size);
        Resize(size);
        ExpectLayout(size, size);
        RECT now{};
        GetWindowRect(Window().Hwnd(), &now);
        EXPECT_EQ(now.left, start.left);
        EXPECT_EQ(now.top, start.top);
        EXPECT_EQ(InnerSize(Window().Hwnd()).cx, at96.cx + size - 96);
        EXPECT_EQ(InnerSize(Window().Hwnd()).cy, at96.cy + size - 96);
    }
}

TEST_F(LayoutTest, ArrangingAMinimisedWindowRestoresItFirst) {
    StartWindow();
    ShowWindow(Window().Hwnd(), SW_MINIMIZE);
    PumpProgram();
    ASSERT_TRUE(IsIconic(Window().Hwnd()));
    Resize(160);
    EXPECT_FALSE(IsIconic(Window().Hwnd()));
    ExpectLayout(160, 160);
}

TEST_F(LayoutTest, SetClientSizeGivesAnyTargetTheInnerSizeAndKeepsItsPlace) {
    StartWindow();
    frmMain& form = Window();
    // The box's border and the window's frame are whatever the system draws.
    for (HWND target : {form.picBox(), form.Hwnd(), form.picClipImage()}) {
        const RECT before = OuterRectInParent(target);
        form.SetClientSize(target, 77.0f, 55.0f);
        EXPECT_EQ(InnerSize(target).cx, 77);
        EXPECT_EQ(InnerSize(target).cy, 55);
        const RECT after = OuterRectInParent(target);
        EXPECT_EQ(after.left, before.left);
        EXPECT_EQ(after.top, before.top);
    }
}

TEST_F(LayoutTest, TheWindowAndItsControlsAreWhatTheUserExpects) {
    StartWindow();
    frmMain& form = Window();
    const LONG_PTR style = GetWindowLongPtrW(form.Hwnd(), GWL_STYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME) << "fixed single border";
    EXPECT_EQ(TextOf(form.Hwnd()), L"Tavolin");
    EXPECT_EQ(GetParent(form.Hwnd()), nullptr);

    const auto big = reinterpret_cast<HICON>(SendMessageW(form.Hwnd(), WM_GETICON, ICON_BIG, 0));
    const auto small =
        reinterpret_cast<HICON>(SendMessageW(form.Hwnd(), WM_GETICON, ICON_SMALL, 0));
    ASSERT_NE(big, nullptr);
    ASSERT_NE(small, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(small, &info));
    BITMAP mask{};
    GetObjectW(info.hbmMask, sizeof(mask), &mask);
    EXPECT_EQ(mask.bmWidth, GetSystemMetrics(SM_CXSMICON));
    DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);

    EXPECT_EQ(GetParent(form.picDisp()), form.picBox());
    EXPECT_EQ(GetParent(form.vsbSelIcon()), form.picBox());
    EXPECT_EQ(GetParent(form.picBox()), form.Hwnd());
    EXPECT_EQ(GetParent(form.lblStatus()), form.Hwnd());
    EXPECT_FALSE(GetWindowLongPtrW(form.picDisp(), GWL_STYLE) & WS_BORDER);
    EXPECT_TRUE(GetWindowLongPtrW(form.picBox(), GWL_STYLE) & WS_BORDER);
    EXPECT_EQ(ClassNameOf(form.vsbSelIcon()), L"ScrollBar");
    EXPECT_TRUE(GetWindowLongPtrW(form.vsbSelIcon(), GWL_STYLE) & SBS_VERT);
    EXPECT_EQ(ClassNameOf(form.lblStatus()), L"Static");
    EXPECT_EQ(GetWindowLongPtrW(form.lblStatus(), GWL_STYLE) & SS_TYPEMASK, SS_LEFT);

    // The clipboard's work surface is never seen and keeps its design place.
    EXPECT_FALSE(IsWindowVisible(form.picClipImage()));
    const RECT clip = OuterRectInParent(form.picClipImage());
    EXPECT_EQ(clip.left, 136);
    EXPECT_EQ(clip.top, 64);
    EXPECT_EQ(Width(clip), 32);
    EXPECT_EQ(Height(clip), 32);
    EXPECT_FALSE(GetWindowLongPtrW(form.picClipImage(), GWL_STYLE) & WS_BORDER);

    const auto font = reinterpret_cast<HFONT>(SendMessageW(form.lblStatus(), WM_GETFONT, 0, 0));
    ASSERT_EQ(font, form.Font());
    LOGFONTW logFont{};
    ASSERT_TRUE(GetObjectW(font, sizeof(logFont), &logFont));
    EXPECT_STREQ(logFont.lfFaceName, L"MS UI Gothic");
    EXPECT_EQ(logFont.lfCharSet, SHIFTJIS_CHARSET);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(logFont.lfHeight, -MulDiv(9, GetDeviceCaps(screen, LOGPIXELSY), 72));
    ReleaseDC(nullptr, screen);
}

TEST_F(LayoutTest, ClosingTheWindowEndsTheProgramWithoutAsking) {
    StartWindow();
    HWND hwnd = Window().Hwnd();
    ModalScript noQuestion;  // a confirmation box would fail this: nothing may be asked
    noQuestion.Run([&] { SendMessageW(hwnd, WM_CLOSE, 0, 0); }, 500);
    EXPECT_TRUE(ProgramEnded());
    EXPECT_EQ(ExitStatus(), 0);
    EXPECT_EQ(MainWindow(), nullptr);
    EXPECT_FALSE(IsWindowVisible(hwnd));
}

TEST_F(LayoutTest, TheSystemMenuCloseEndsTheProgramToo) {
    StartWindow();
    SendMessageW(Window().Hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(ProgramEnded());
    EXPECT_EQ(ExitStatus(), 0);
}

}  // namespace
}  // namespace tavolin::test
