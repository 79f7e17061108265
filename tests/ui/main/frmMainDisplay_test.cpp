// Drawing the current icon, the status line and the scroll bar, on the real window.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "library/IconFileBuilders.h"
#include "library/IconFixtureFiles.h"
#include "library/clsIconLibrary.h"
#include "settings/clsTavolinSettings.h"
#include "support/ModalScript.h"
#include "ui/main/MainWindowFixture.h"

namespace tavolin::test {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

struct ScrollState {
    bool enabled;
    int min;
    int max;
    int value;
};

ScrollState ScrollOf(HWND scroll) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_POS;
    GetScrollInfo(scroll, SB_CTL, &info);
    return {IsWindowEnabled(scroll) != FALSE, info.nMin, info.nMax, info.nPos};
}

class DisplayTest : public MainWindowFixture {
  protected:
    std::wstring Module(int count, const std::wstring& name = L"") {
        return WriteIconModule(Temp(),
                               name.empty() ? L"icons" + std::to_wstring(count) + L".dll" : name,
                               DistinctColors(count));
    }
    std::wstring Status() { return TextOf(Window().lblStatus()); }
    ScrollState Scroll() { return ScrollOf(Window().vsbSelIcon()); }
    Capture Display() { return PrintClient(Window().picDisp()); }

    // The colour an icon's top half shows on screen (0x00RRGGBB): large or small image.
    static std::uint32_t IconColor(int index, bool large = true) {
        const std::uint32_t color = DistinctColors(index + 1)[static_cast<size_t>(index)] & kWhite;
        return large ? color : (color ^ kWhite);
    }

    void Redraw() {
        Window().DrawCurrentIcon();
        PumpProgram();
    }

    // Two files whose icons differ at each index: `first` of DistinctColors(count), `second`
    // of the same colours in reverse order, which `reversed` receives.
    struct TwoFiles {
        std::wstring first;
        std::wstring second;
        std::vector<std::uint32_t> reversed;
    };
    TwoFiles ReversedFiles(int count) {
        TwoFiles files;
        files.reversed = DistinctColors(count);
        files.first = WriteIconModule(Temp(), L"first.dll", files.reversed);
        std::reverse(files.reversed.begin(), files.reversed.end());
        files.second = WriteIconModule(Temp(), L"second.dll", files.reversed);
        return files;
    }
};

// Counts every pixel of the capture that differs from `expected(x, y)`.
template <class Expected>
int Mismatches(const Capture& capture, Expected expected) {
    int wrong = 0;
    for (int y = 0; y < capture.height; ++y)
        for (int x = 0; x < capture.width; ++x)
            if (capture.At(x, y) != expected(x, y)) ++wrong;
    return wrong;
}

TEST_F(DisplayTest, AnEmptyLibraryShowsTheButtonFaceWhateverTheBackground) {
    StartWindow();
    EXPECT_EQ(Status(), L"アイコンなし");
    const ScrollState scroll = Scroll();
    EXPECT_FALSE(scroll.enabled);
    EXPECT_EQ(scroll.min, 0);
    EXPECT_EQ(scroll.max, 0);
    EXPECT_EQ(scroll.value, 0);

    Settings().BackColor(0x000000);
    Redraw();
    const std::uint32_t face = Rgb(GetSysColor(COLOR_BTNFACE));
    const Capture display = Display();
    ASSERT_EQ(display.width, 96);
    ASSERT_EQ(display.height, 96);
    EXPECT_EQ(Mismatches(display, [&](int, int) { return face; }), 0);

    Window().mnuPopupViewNext_Click();
    Window().mnuPopupViewPrev_Click();
    EXPECT_EQ(Scroll().value, 0);
    EXPECT_EQ(Status(), L"アイコンなし");
}

TEST_F(DisplayTest, StatusAndScrollRangeFollowTheLibrary) {
    StartWindow();
    struct Case {
        int count;
        std::wstring status;
        int max;
    };
    const Case cases[] = {{1, L"1/1", 0}, {12, L"1/12", 11}, {0, L"アイコンなし", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        if (c.count > 0) {
            ApplyFile(Module(c.count));
        } else {
            // A file of no icon-bearing kind holds no icons and empties the library.
            const std::wstring text = Temp().File(L"no-icons.txt");
            WriteFileBytes(text, {'h', 'i', '\n'});
            ApplyFile(text);
        }
        EXPECT_EQ(Status(), c.status);
        const ScrollState scroll = Scroll();
        EXPECT_EQ(scroll.enabled, c.count > 0);
        EXPECT_EQ(scroll.min, 0);
        EXPECT_EQ(scroll.max, c.max);
        EXPECT_EQ(scroll.value, 0);
    }
}

TEST_F(DisplayTest, StepsMoveOneIconAndStopAtTheEnds) {
    StartWindow(L"\"" + Module(3) + L"\"");
    EXPECT_EQ(Status(), L"1/3");
    Window().mnuPopupViewPrev_Click();
    EXPECT_EQ(Scroll().value, 0) << "nothing before the first icon";
    Window().mnuPopupViewNext_Click();
    EXPECT_EQ(Status(), L"2/3");
    Window().mnuPopupViewNext_Click();
    EXPECT_EQ(Status(), L"3/3");
    EXPECT_EQ(Display().At(0, 0), IconColor(2));
    Window().mnuPopupViewNext_Click();
    EXPECT_EQ(Scroll().value, 2) << "nothing after the last icon";
    EXPECT_EQ(Status(), L"3/3");
    Window().mnuPopupViewPrev_Click();
    EXPECT_EQ(Status(), L"2/3");
    EXPECT_EQ(Display().At(0, 0), IconColor(1));
}

TEST_F(DisplayTest, OneIconCannotBeSteppedAway) {
    StartWindow(L"\"" + Module(1) + L"\"");
    Window().mnuPopupViewNext_Click();
    Window().mnuPopupViewPrev_Click();
    EXPECT_EQ(Status(), L"1/1");
    EXPECT_TRUE(Scroll().enabled);
}

TEST_F(DisplayTest, AReloadKeepsTheIndexInsideTheNewRange) {
    struct Case {
        int reloadCount;
        int wantValue;
        std::wstring wantStatus;
    };
    const Case cases[] = {{3, 2, L"3/3"}, {20, 7, L"8/20"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reloadCount);
        StartWindow(Module(10));
        Window().SetScrollValue(7);
        ASSERT_EQ(Status(), L"8/10");
        ApplyFile(Module(c.reloadCount));
        EXPECT_EQ(Scroll().value, c.wantValue);
        EXPECT_EQ(Scroll().max, c.reloadCount - 1);
        EXPECT_EQ(Status(), c.wantStatus);
        EXPECT_EQ(Display().At(0, 0), IconColor(c.wantValue));
        DropProgram();
    }
}

TEST_F(DisplayTest, TheIconIsDrawnStretchedOrAtItsOwnSizeOverTheBackground) {
    StartWindow(L"\"" + Module(2) + L"\"");
    struct Case {
        const char* name;
        int dispSize;
        bool stretch;
        int iconSize;  // 1 large, 0 small
        std::uint32_t backColor;
    };
    const Case cases[] = {
        {"large stretched to 96", 96, true, 1, 0xFFFFFF},
        {"large at own size", 96, false, 1, 0xFFFFFF},
        {"small stretched to 160", 160, true, 0, 0x808000},
        {"small at own size in 160", 160, false, 0, 0x808000},
        {"large stretched to 128 over dark red", 128, true, 1, 0x000080},
        {"system colour background", 128, false, 1, 0x8000000C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings().DispWidth(c.dispSize);
        Settings().DispHeight(c.dispSize);
        Settings().Stretch(c.stretch);
        Settings().IconSize(c.iconSize);
        Settings().BackColor(c.backColor);
        Window().ArrangeControls();
        Redraw();
        const Capture display = Display();
        ASSERT_EQ(display.width, c.dispSize);
        ASSERT_EQ(display.height, c.dispSize);
        const int iconPixels = c.iconSize == 1 ? 32 : 16;
        const int drawn = c.stretch ? c.dispSize : iconPixels;
        const std::uint32_t background =
            (c.backColor & 0x80000000u) ? Rgb(GetSysColor(static_cast<int>(c.backColor & 0xFF)))
                                        : Rgb(c.backColor);
        const std::uint32_t color = IconColor(0, c.iconSize == 1);
        // The fixture's icons are opaque in their top half and transparent below.
        EXPECT_EQ(Mismatches(display,
                             [&](int x, int y) {
                                 return x < drawn && y < drawn / 2 ? color : background;
                             }),
                  0);
    }
}

TEST_F(DisplayTest, PartialAlphaIsBlendedOverTheBackground) {
    // One icon whose top half is 50 % opaque pure red.
    fixtures::IconEntry large;
    large.image = IconImageBytes({32, 32, 0xFFFF0000u, true});
    // Rows are stored bottom-up after the 40-byte header: the top half is rows 16 to 31.
    for (int y = 16; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            large.image[40 + (static_cast<size_t>(y) * 32 + x) * 4 + 3] = 0x80;
    large.width = large.height = 32;
    large.bitCount = 32;
    const std::wstring path = Temp().File(L"half.dll");
    WriteFileBytes(path, fixtures::BuildPe(fixtures::IconGroup(u"", 1, {large}, 1), true).bytes);
    StartWindow(path);
    for (const std::uint32_t back : {0x000000u, 0xFFFFFFu}) {
        Settings().BackColor(back);
        Redraw();
        const std::uint32_t b = back & 0xFF;
        const std::uint32_t red = (0xFF * 0x80 + b * (255 - 0x80) + 127) / 255;
        const std::uint32_t other = (b * (255 - 0x80) + 127) / 255;
        EXPECT_EQ(Display().At(10, 10), (red << 16) | (other << 8) | other) << back;
        EXPECT_EQ(Display().At(10, 80), Rgb(back));
    }
}

TEST_F(DisplayTest, AnIconWithoutAlphaTakesItsTransparencyFromTheMask) {
    // 4 bpp: opaque, colour from the palette, no alpha channel at all.
    std::vector<FixtureImage> images{{32, 4, 0xFF2080C0u, true}};
    const std::wstring path = Temp().File(L"four.ico");
    WriteFileBytes(path, IconFileBytes(images));
    StartWindow(path);
    Settings().BackColor(0x000000);
    Redraw();
    EXPECT_EQ(Mismatches(Display(), [](int, int) { return 0x2080C0u; }), 0);
}

TEST_F(DisplayTest, TheScreenShowsWhatThePaintCodeDraws) {
    StartWindow(L"\"" + Module(2) + L"\"");
    Settings().BackColor(0x00FF00);
    Redraw();
    // Covering and uncovering: the window repaints from the library and the settings.
    InvalidateRect(Window().picDisp(), nullptr, FALSE);
    const Capture screen = ScreenClient(Window().picDisp());
    const Capture printed = Display();
    EXPECT_EQ(screen.At(5, 5), IconColor(0));
    EXPECT_EQ(screen.At(5, 90), 0x00FF00u);
    EXPECT_EQ(screen.pixels, printed.pixels);
}

TEST_F(DisplayTest, TheScrollBarsOwnNotificationsMoveOneIcon) {
    StartWindow(L"\"" + Module(4) + L"\"");
    HWND box = Window().picBox();
    const auto scroll = reinterpret_cast<LPARAM>(Window().vsbSelIcon());
    struct Step {
        WORD code;
        std::wstring status;
    };
    const Step steps[] = {{SB_LINEDOWN, L"2/4"}, {SB_PAGEDOWN, L"3/4"}, {SB_BOTTOM, L"4/4"},
                          {SB_LINEDOWN, L"4/4"}, {SB_PAGEUP, L"3/4"},   {SB_LINEUP, L"2/4"},
                          {SB_TOP, L"1/4"},      {SB_LINEUP, L"1/4"}};
    for (const Step& step : steps) {
        SendMessageW(box, WM_VSCROLL, MAKEWPARAM(step.code, 0), scroll);
        EXPECT_EQ(Status(), step.status) << step.code;
    }
    // The control's own keyboard interface reaches it through the same routing.
    SendMessageW(Window().vsbSelIcon(), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(Status(), L"2/4");
    EXPECT_EQ(Display().At(0, 0), IconColor(1));
}

// The reading ahead gives way at once to a message waiting in the queue: it reads nothing
// then, and the same neighbour once the message has been handled.
TEST_F(DisplayTest, ReadingAheadGivesWayToWaitingInput) {
    StartWindow(L"\"" + Module(5) + L"\"");
    ASSERT_TRUE(Window().ReadAheadPending());
    PostMessageW(Window().Hwnd(), WM_NULL, 0, 0);
    EXPECT_TRUE(Window().ReadAheadOne()) << "still something to read";
    EXPECT_TRUE(Window().ReadAheadPending());
    PumpProgram();
    int reads = 0;
    while (Window().ReadAheadOne()) ++reads;
    EXPECT_EQ(reads, 1) << "the first icon's one neighbour, read after the message";
}

// A repaint, asked for by the system (WM_PAINT) or by anyone else (WM_PRINTCLIENT: a
// screenshot, an animation), draws the state as it stands and changes none of it: not the
// status line, not the pixels read ahead, not what is waiting to be read.
TEST_F(DisplayTest, APaintDrawsTheStateAndChangesNothing) {
    StartWindow(L"\"" + Module(5) + L"\"");
    Window().SetScrollValue(2);
    while (Window().ReadAheadOne()) {
    }
    // A text the window would never write: any paint that wrote the status line shows.
    SetWindowTextW(Window().lblStatus(), L"stale");
    EXPECT_EQ(Display().At(0, 0), IconColor(2));
    EXPECT_EQ(ScreenClient(Window().picDisp()).At(0, 0), IconColor(2));
    EXPECT_EQ(Status(), L"stale");
    EXPECT_FALSE(Window().ReadAheadPending());

    // A setting changed behind the window's back: the paint shows it, and still leaves the
    // rest alone (nothing new to read ahead, no status written).
    Settings().IconSize(0);
    EXPECT_EQ(Display().At(0, 0), IconColor(2, false));
    EXPECT_EQ(ScreenClient(Window().picDisp()).At(0, 0), IconColor(2, false));
    EXPECT_EQ(Status(), L"stale");
    EXPECT_FALSE(Window().ReadAheadPending());
    EXPECT_FALSE(Window().ReadAheadOne());

    // The command that changes the state brings everything up to date.
    Window().mnuPopupFileIconSizeItem_Click(1);
    EXPECT_EQ(Status(), L"3/5");
    EXPECT_EQ(Display().At(0, 0), IconColor(2, false));
    EXPECT_TRUE(Window().ReadAheadPending());
}

// Records the status line at every tick of a real thumb drag, while the scroll bar still
// holds the mouse.
struct DragObserver {
    HWND scroll = nullptr;
    HWND status = nullptr;
    POINT start{};
    int ticks = 0;
    std::vector<std::wstring> seenDuringDrag;
    bool released = false;
};
DragObserver* gDrag = nullptr;

void MoveMouseTo(POINT screen) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = MulDiv(screen.x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
    input.mi.dy = MulDiv(screen.y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof(input));
}

void MouseButton(DWORD flag) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flag;
    SendInput(1, &input, sizeof(input));
}

void CALLBACK OnDragTick(HWND, UINT, UINT_PTR, DWORD) {
    DragObserver& d = *gDrag;
    if (d.released) return;
    ++d.ticks;
    if (GetCapture() == d.scroll) d.seenDuringDrag.push_back(TextOf(d.status));
    if (d.ticks <= 6) {
        MoveMouseTo({d.start.x, d.start.y + d.ticks * 10});
    } else {
        MouseButton(MOUSEEVENTF_LEFTUP);
        d.released = true;
    }
}

TEST_F(DisplayTest, DraggingTheThumbRedrawsContinuously) {
    StartWindow(L"\"" + Module(10) + L"\"");
    SetForegroundWindow(Window().Hwnd());
    PumpProgram(50);
    SCROLLBARINFO bar{};
    bar.cbSize = sizeof(bar);
    ASSERT_TRUE(GetScrollBarInfo(Window().vsbSelIcon(), OBJID_CLIENT, &bar));
    DragObserver drag;
    drag.scroll = Window().vsbSelIcon();
    drag.status = Window().lblStatus();
    drag.start = {(bar.rcScrollBar.left + bar.rcScrollBar.right) / 2,
                  bar.rcScrollBar.top + (bar.xyThumbTop + bar.xyThumbBottom) / 2};
    gDrag = &drag;
    MoveMouseTo(drag.start);
    PumpProgram(30);
    const UINT_PTR timer = SetTimer(nullptr, 0, 40, &OnDragTick);
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    PumpUntil([&] { return drag.released; }, 5000);
    PumpProgram(100);
    KillTimer(nullptr, timer);
    gDrag = nullptr;
    ASSERT_TRUE(drag.released);
    // Several different positions showed while the button was still down.
    std::vector<std::wstring> distinct;
    for (const std::wstring& s : drag.seenDuringDrag)
        if (distinct.empty() || distinct.back() != s) distinct.push_back(s);
    EXPECT_GE(distinct.size(), 3u) << testing::PrintToString(drag.seenDuringDrag.size());
    const int value = Window().ScrollValue();
    EXPECT_GT(value, 0);
    EXPECT_EQ(TextOf(Window().lblStatus()), std::to_wstring(value + 1) + L"/10");
    EXPECT_EQ(Display().At(0, 0), IconColor(value));
}

// The window's pixels as the screen shows them now, without asking it to repaint first.
std::vector<std::uint32_t> ScreenAsItIs(HWND hwnd) {
    RECT area;
    GetClientRect(hwnd, &area);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = area.right;
    info.bmiHeader.biHeight = -area.bottom;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    HDC source = GetDC(hwnd);
    BitBlt(memory, 0, 0, area.right, area.bottom, source, 0, 0, SRCCOPY);
    ReleaseDC(hwnd, source);
    GdiFlush();
    const auto* first = static_cast<const std::uint32_t*>(bits);
    std::vector<std::uint32_t> pixels(first, first + static_cast<size_t>(area.right) * area.bottom);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
    for (std::uint32_t& p : pixels) p &= 0xFFFFFFu;
    return pixels;
}

TEST_F(DisplayTest, AfterStepsTheScrollBarShowsItsNewPosition) {
    StartWindow(L"\"" + Module(10) + L"\"");
    HWND scroll = Window().vsbSelIcon();
    PumpProgram(50);
    SCROLLBARINFO bar{};
    bar.cbSize = sizeof(bar);
    ASSERT_TRUE(GetScrollBarInfo(scroll, OBJID_CLIENT, &bar));
    const int thumbBefore = bar.xyThumbTop;
    const std::vector<std::uint32_t> before = ScreenAsItIs(scroll);
    for (int i = 0; i < 5; ++i) Window().mnuPopupViewNext_Click();
    PumpProgram(50);
    const std::vector<std::uint32_t> shown = ScreenAsItIs(scroll);
    ASSERT_TRUE(GetScrollBarInfo(scroll, OBJID_CLIENT, &bar));
    EXPECT_GT(bar.xyThumbTop, thumbBefore);
    // What the screen shows is what a full repaint of the control at its position draws.
    RedrawWindow(scroll, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    PumpProgram(50);
    const std::vector<std::uint32_t> repainted = ScreenAsItIs(scroll);
    EXPECT_NE(shown, before) << "the thumb moved on the screen";
    EXPECT_EQ(shown, repainted);
    EXPECT_EQ(Status(), L"6/10");
}

TEST_F(DisplayTest, ANewFileAtTheSameIndexShowsItsOwnIcons) {
    // Two files whose icons at each index differ; the old file's icons are released on the
    // load, so the new ones may well get the same handles.
    const auto [first, second, colors] = ReversedFiles(6);
    StartWindow(L"\"" + first + L"\"");
    Window().SetScrollValue(1);
    Redraw();
    EXPECT_EQ(Display().At(0, 0), IconColor(1));
    for (int load = 0; load < 3; ++load) {
        SCOPED_TRACE(load);
        ApplyFile(load % 2 == 0 ? second : first);
        const std::uint32_t want = load % 2 == 0 ? (colors[1] & kWhite) : IconColor(1);
        EXPECT_EQ(Display().At(0, 0), want);
        EXPECT_EQ(ScreenClient(Window().picDisp()).At(0, 0), want);
        Redraw();
        EXPECT_EQ(Display().At(0, 0), want) << "a repeated drawing";
    }
}

// While idle the display reads its neighbours' pixels ahead: one each side of the current
// icon, the side of the last step first, and nothing more; every step and size change still
// shows its own icon, and a load drops what was read of the old file's pictures.
TEST_F(DisplayTest, ReadingAheadIsBoundedAndEveryStepShowsItsOwnIcon) {
    const auto [first, second, colors] = ReversedFiles(5);
    StartWindow(L"\"" + first + L"\"");
    auto readsAhead = [&] {
        int reads = 0;
        while (Window().ReadAheadOne()) ++reads;
        return reads;
    };
    EXPECT_EQ(readsAhead(), 1) << "the first icon has one neighbour";
    EXPECT_EQ(readsAhead(), 0);
    Window().SetScrollValue(3);
    EXPECT_EQ(readsAhead(), 2) << "icons 4 and 2";
    Window().mnuPopupViewNext_Click();
    EXPECT_EQ(readsAhead(), 0) << "the last icon's neighbour was read already";

    for (const bool large : {true, false}) {
        SCOPED_TRACE(large ? "large" : "small");
        Window().mnuPopupFileIconSizeItem_Click(large ? 0 : 1);
        Window().SetScrollValue(0);
        for (int step = 0; step < 8; ++step) {
            const int index = step < 4 ? step + 1 : 7 - step;
            if (step < 4)
                Window().mnuPopupViewNext_Click();
            else
                Window().mnuPopupViewPrev_Click();
            ASSERT_EQ(Scroll().value, index);
            EXPECT_EQ(Display().At(0, 0), IconColor(index, large)) << "icon " << index;
            TheProgram().RunIdleWork();
        }
    }
    Window().mnuPopupFileIconSizeItem_Click(0);
    Window().SetScrollValue(1);
    TheProgram().RunIdleWork();
    ApplyFile(second);
    EXPECT_EQ(Display().At(0, 0), colors[1] & kWhite);
    TheProgram().RunIdleWork();
    Window().mnuPopupViewNext_Click();
    EXPECT_EQ(Display().At(0, 0), colors[2] & kWhite) << "read ahead from the new file";
    Window().mnuPopupViewPrev_Click();
    Window().mnuPopupViewPrev_Click();
    EXPECT_EQ(Display().At(0, 0), colors[0] & kWhite);
}

}  // namespace
}  // namespace tavolin::test
