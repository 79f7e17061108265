// The main window moved to a monitor of another density (WM_DPICHANGED, as the system sends
// it): the layout at the new dpi, the pictures made again at the new sizes, the index kept;
// and when the file has gone meanwhile, the old pictures drawn at the new size, no message.
#include <windows.h>

#include <gtest/gtest.h>

#include "library/clsIconLibrary.h"
#include "support/ModalScript.h"
#include "support/RectSize.h"
#include "ui/main/MainWindowFixture.h"

namespace tavolin::test {
namespace {

// A picture's pixel size, from its HIMETRIC size (2540 to the inch, at 96 dpi as Wine and
// Windows keep it).
SIZE PixelsOf(const Microsoft::WRL::ComPtr<IPictureDisp>& picture) {
    Microsoft::WRL::ComPtr<IPicture> pic;
    if (!picture || FAILED(picture.As(&pic))) return {};
    OLE_XSIZE_HIMETRIC w = 0;
    OLE_YSIZE_HIMETRIC h = 0;
    pic->get_Width(&w);
    pic->get_Height(&h);
    return {MulDiv(w, 96, 2540), MulDiv(h, 96, 2540)};
}

class DpiChangeTest : public MainWindowFixture {
  protected:
    // Sends the change as the system does, with the rectangle it suggests; a message box
    // shown meanwhile is counted and closed.
    int ChangeDpi(UINT dpi, RECT suggested) {
        ModalScript script;
        script.Then(L"#32770", [](HWND box) { PressButton(box, IDOK); });
        script.Run(
            [&] {
                SendMessageW(Window().Hwnd(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                             reinterpret_cast<LPARAM>(&suggested));
                PumpProgram(50);
            },
            2000);
        return script.StepsRun();
    }

    // The layout at a display of `display` pixels, a scroll bar of `scroll` and a status
    // line of `status`, the window's top-left corner at `origin`; the status text fits.
    void ExpectLayout(int display, int scroll, int status, POINT origin) {
        frmMain& form = Window();
        EXPECT_EQ(InnerSize(form.picDisp()).cx, display);
        EXPECT_EQ(InnerSize(form.picDisp()).cy, display);
        const RECT bar = OuterRectInParent(form.vsbSelIcon());
        EXPECT_EQ(bar.left, display);
        EXPECT_EQ(Width(bar), scroll);
        EXPECT_EQ(Height(bar), display);
        const RECT box = OuterRectInParent(form.picBox());
        const int border = (Width(box) - InnerSize(form.picBox()).cx) / 2;
        const RECT line = OuterRectInParent(form.lblStatus());
        EXPECT_EQ(line.top, Height(box));
        EXPECT_EQ(Height(line), status);
        EXPECT_EQ(InnerSize(form.Hwnd()).cx, display + scroll + 2 * border);
        EXPECT_EQ(InnerSize(form.Hwnd()).cy, display + 2 * border + status);
        RECT outer{};
        GetWindowRect(form.Hwnd(), &outer);
        EXPECT_EQ(outer.left, origin.x);
        EXPECT_EQ(outer.top, origin.y);

        // The status text in the label's own font fits the label.
        const std::wstring text = TextOf(form.lblStatus());
        HDC dc = GetDC(form.lblStatus());
        const HGDIOBJ previous = SelectObject(
            dc, reinterpret_cast<HFONT>(SendMessageW(form.lblStatus(), WM_GETFONT, 0, 0)));
        SIZE extent{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        SelectObject(dc, previous);
        ReleaseDC(form.lblStatus(), dc);
        EXPECT_LE(extent.cx, Width(line)) << "status " << testing::PrintToString(text);
        EXPECT_LE(extent.cy, Height(line));
    }
};

TEST_F(DpiChangeTest, TheWindowLaysItselfOutAgainAndRemakesItsPicturesAtTheNewSizes) {
    const std::vector<std::uint32_t> colors = DistinctColors(5);
    const std::wstring path = WriteIconModule(Temp(), L"five.dll", colors);
    StartWindow(L"\"" + path + L"\"");
    ASSERT_EQ(Window().Dpi(), 96u) << "the test prefix runs at 96 dpi";
    ASSERT_EQ(PixelsOf(IconLibrary().LargeSizeIcon(0)).cx, 32);
    Window().SetScrollValue(3);
    PumpProgram();
    ASSERT_EQ(TextOf(Window().lblStatus()), L"4/5");

    // To 144 dpi: a 48-pixel large icon, shown three times enlarged in a 144-pixel display.
    EXPECT_EQ(ChangeDpi(144, {200, 150, 420, 380}), 0) << "no message box";
    EXPECT_EQ(Window().Dpi(), 144u);
    ExpectLayout(144, 26, 24, {200, 150});
    EXPECT_EQ(Window().ScrollValue(), 3) << "the current icon is kept";
    EXPECT_EQ(TextOf(Window().lblStatus()), L"4/5");
    for (std::int32_t i = 0; i < IconLibrary().Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(PixelsOf(IconLibrary().LargeSizeIcon(i)).cx, 48);
        EXPECT_EQ(PixelsOf(IconLibrary().LargeSizeIcon(i)).cy, 48);
        EXPECT_EQ(PixelsOf(IconLibrary().SmallSizeIcon(i)).cx, 24);
    }
    // The top half of icon 3 is its colour, opaque, the bottom half clear (the edge between
    // them may be blended by the enlargement to 48 pixels): icon rows 20 and 47.
    const Capture shown = PrintClient(Window().picDisp());
    ASSERT_EQ(shown.width, 144);
    EXPECT_EQ(shown.At(0, 0), colors[3] & 0xFFFFFFu);
    EXPECT_EQ(shown.At(143, 3 * 20), colors[3] & 0xFFFFFFu);
    EXPECT_NE(shown.At(143, 143), colors[3] & 0xFFFFFFu);

    // The file goes; at 192 dpi the 48-pixel pictures stay, enlarged four times.
    const Microsoft::WRL::ComPtr<IPictureDisp> before = IconLibrary().LargeSizeIcon(3);
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    EXPECT_EQ(ChangeDpi(192, {100, 80, 400, 400}), 0) << "no message box";
    ExpectLayout(192, 34, 32, {100, 80});
    EXPECT_EQ(IconLibrary().Count(), 5);
    EXPECT_EQ(IconLibrary().LargeSizeIcon(3).Get(), before.Get()) << "the same picture";
    EXPECT_EQ(Window().ScrollValue(), 3);
    const Capture stretched = PrintClient(Window().picDisp());
    ASSERT_EQ(stretched.width, 192);
    EXPECT_EQ(stretched.At(191, 4 * 20), colors[3] & 0xFFFFFFu);
    EXPECT_NE(stretched.At(191, 191), colors[3] & 0xFFFFFFu);

    // Back at 96 dpi the window is as it was at the start.
    EXPECT_EQ(ChangeDpi(96, {100, 80, 300, 300}), 0);
    ExpectLayout(96, 17, 16, {100, 80});
}

// Right after each change, up and down, the screen already shows what a fresh paint of the
// same state shows, every pixel: nothing of the window's own background is left over the
// display, where the old layout or the new strip lay.
TEST_F(DpiChangeTest, RightAfterAChangeTheScreenShowsTheCurrentIconAsAFreshPaintDoes) {
    const std::wstring path = WriteIconModule(Temp(), L"five.dll", DistinctColors(5));
    StartWindow(L"\"" + path + L"\"");
    Window().SetScrollValue(2);
    PumpProgram();
    for (const UINT dpi : {144u, 216u, 120u, 96u}) {
        SCOPED_TRACE(dpi);
        ASSERT_EQ(ChangeDpi(dpi, {40, 30, 500, 500}), 0) << "no message box";
        const Capture left = ScreenAsLeft(Window().picDisp());
        const Capture fresh = ScreenClient(Window().picDisp());
        ASSERT_EQ(left.width, MulDiv(96, static_cast<int>(dpi), 96));
        ASSERT_EQ(left.width, fresh.width);
        ASSERT_EQ(left.height, fresh.height);
        int differing = 0;
        std::size_t first = 0;
        for (std::size_t i = left.pixels.size(); i-- > 0;) {
            if (left.pixels[i] == fresh.pixels[i]) continue;
            ++differing;
            first = i;
        }
        EXPECT_EQ(differing, 0) << "of " << left.pixels.size() << " pixels; the first at ("
                                << first % static_cast<std::size_t>(left.width) << ", "
                                << first / static_cast<std::size_t>(left.width) << ") shows "
                                << std::hex << left.pixels[first] << " for " << fresh.pixels[first];
    }
}

TEST_F(DpiChangeTest, AnEmptyWindowChangesItsLayoutAndTheStatusStillFits) {
    StartWindow();
    EXPECT_EQ(ChangeDpi(192, {60, 50, 300, 300}), 0);
    ExpectLayout(192, 34, 32, {60, 50});
    EXPECT_EQ(TextOf(Window().lblStatus()), L"アイコンなし");
}

}  // namespace
}  // namespace tavolin::test
