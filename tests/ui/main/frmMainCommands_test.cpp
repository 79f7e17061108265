// The view commands and the key-down shortcuts of the real main window, driven by real key
// messages through the program's own key preview.
#include <gtest/gtest.h>

#include "settings/clsTavolinSettings.h"
#include "support/ModalScript.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/MenuTestSupport.h"

namespace tavolin::test {
namespace {

class ViewCommandTest : public MainWindowFixture {
  protected:
    void TearDown() override {
        HoldModifiers(0);
        MainWindowFixture::TearDown();
    }

    // Loads a module with `count` icons and shows the icon at `position`.
    frmMain& StartWithIcons(int count, int position = 0) {
        frmMain& window = StartWindow();
        ApplyFile(WriteIconModule(Temp(), L"icons.dll", DistinctColors(count)));
        window.SetScrollValue(position);
        return window;
    }

    // A key pressed and released with `shift` held, as the system delivers it: Alt turns the
    // messages into system keys.
    static void PressKey(int keyCode, int shift) {
        HoldModifiers(shift);
        SendKeyMessage(shift & kAlt ? WM_SYSKEYDOWN : WM_KEYDOWN, keyCode);
        SendKeyMessage(shift & kAlt ? WM_SYSKEYUP : WM_KEYUP, keyCode);
        HoldModifiers(0);
    }
};

TEST_F(ViewCommandTest, EachDisplaySizeResizesTheWindowAndKeepsItsCorner) {
    frmMain& window = StartWindow();
    RECT start{};
    GetWindowRect(window.Hwnd(), &start);
    const SIZE inner96 = InnerSize(window.Hwnd());
    for (const int index : {2, 0, 1, 1, 2}) {
        SCOPED_TRACE(index);
        window.mnuPopupViewSizeItem_Click(static_cast<std::int16_t>(index));
        const int size = 96 + 32 * index;
        EXPECT_EQ(Settings().DispWidth(), size);
        EXPECT_EQ(Settings().DispHeight(), size);
        EXPECT_EQ(InnerSize(window.picDisp()).cx, size);
        EXPECT_EQ(InnerSize(window.picDisp()).cy, size);
        EXPECT_EQ(InnerSize(window.Hwnd()).cx, inner96.cx + size - 96);
        EXPECT_EQ(InnerSize(window.Hwnd()).cy, inner96.cy + size - 96);
        RECT now{};
        GetWindowRect(window.Hwnd(), &now);
        EXPECT_EQ(now.left, start.left);
        EXPECT_EQ(now.top, start.top);
    }
}

TEST_F(ViewCommandTest, IconSizeStretchAndColourStoreTheirSettingsAndRedraw) {
    frmMain& window = StartWithIcons(3);
    window.mnuPopupFileIconSizeItem_Click(1);
    EXPECT_EQ(Settings().IconSize(), 0);
    window.mnuPopupViewSizeStretch_Click();
    EXPECT_FALSE(Settings().Stretch());
    window.mnuPopupViewBackColorItem_Click(7);
    EXPECT_EQ(Settings().BackColor(), 0xC0C0C0u);
    // Small icon, unstretched, over dark white: its 16 by 16 pixels in the corner, the colour
    // around it. The small image's top half is the entry's colour XOR white.
    Capture shown = PrintClient(window.picDisp());
    const std::uint32_t small0 = (DistinctColors(3)[0] ^ 0xFFFFFFu) & 0xFFFFFFu;
    EXPECT_EQ(shown.At(2, 2), small0);
    EXPECT_EQ(shown.At(40, 40), Rgb(0xC0C0C0));

    window.mnuPopupFileIconSizeItem_Click(0);
    window.mnuPopupViewSizeStretch_Click();
    window.mnuPopupViewBackColorItem_Click(15);
    EXPECT_EQ(Settings().IconSize(), 1);
    EXPECT_TRUE(Settings().Stretch()) << "choosing it twice restores the setting";
    EXPECT_EQ(Settings().BackColor(), 0xFFFFFFu);
    shown = PrintClient(window.picDisp());
    EXPECT_EQ(shown.At(90, 2), DistinctColors(3)[0] & 0xFFFFFFu) << "large icon stretched";
    EXPECT_EQ(shown.At(90, 90), Rgb(0xFFFFFF)) << "its transparent half shows white";
}

TEST_F(ViewCommandTest, WithoutIconsTheCommandsStillStoreTheirSettings) {
    frmMain& window = StartWindow();
    window.mnuPopupFileIconSizeItem_Click(1);
    window.mnuPopupViewSizeStretch_Click();
    window.mnuPopupViewBackColorItem_Click(0);
    window.mnuPopupViewSizeItem_Click(2);
    EXPECT_EQ(Settings().IconSize(), 0);
    EXPECT_FALSE(Settings().Stretch());
    EXPECT_EQ(Settings().BackColor(), 0u);
    EXPECT_EQ(InnerSize(window.picDisp()).cx, 160);
    // The empty look stays: the button face, not the black just chosen.
    EXPECT_EQ(PrintClient(window.picDisp()).At(80, 80), Rgb(GetSysColor(COLOR_BTNFACE)));
}

struct StepKeyCase {
    const char* name;
    int keyCode;
    int shift;
    int from;
    int want;
};

TEST_F(ViewCommandTest, StepKeysMoveThroughTheIcons) {
    const StepKeyCase cases[] = {
        {"Alt+Down", VK_DOWN, kAlt, 3, 4},
        {"Alt+Up", VK_UP, kAlt, 3, 2},
        {"Page Down", VK_NEXT, 0, 3, 4},
        {"Page Up", VK_PRIOR, 0, 3, 2},
        {"Ctrl+Page Down", VK_NEXT, kCtrl, 3, 4},
        {"Shift+Page Down", VK_NEXT, kShift, 3, 4},
        {"Alt+Page Down", VK_NEXT, kAlt, 3, 4},
        {"Ctrl+Page Up", VK_PRIOR, kCtrl, 3, 2},
        {"Shift+Page Up", VK_PRIOR, kShift, 3, 2},
        {"Alt+Page Up", VK_PRIOR, kAlt, 3, 2},
        {"Alt+Down on the last icon", VK_DOWN, kAlt, 9, 9},
        {"Page Down on the last icon", VK_NEXT, 0, 9, 9},
        {"Page Up on the first icon", VK_PRIOR, 0, 0, 0},
        {"Alt+Up on the first icon", VK_UP, kAlt, 0, 0},
        {"Ctrl+Down", VK_DOWN, kCtrl, 3, 3},
        {"Alt+Shift+Down", VK_DOWN, kAlt | kShift, 3, 3},
        {"Down alone", VK_DOWN, 0, 3, 3},
    };
    frmMain& window = StartWithIcons(10);
    for (const StepKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        window.SetScrollValue(c.from);
        PressKey(c.keyCode, c.shift);
        EXPECT_EQ(window.ScrollValue(), c.want);
        EXPECT_EQ(TextOf(window.lblStatus()), std::to_wstring(c.want + 1) + L"/10");
    }
}

// Without icons only Ctrl+O shows a window: its neighbours open nothing, and saving and
// copying have nothing to work on.
TEST_F(ViewCommandTest, WithoutIconsOnlyCtrlOOpensADialog) {
    frmMain& window = StartWindow();
    struct Case {
        const char* name;
        int keyCode;
        int shift;
        bool opens;
    };
    const Case cases[] = {
        {"Ctrl+O", 'O', kCtrl, true},  {"Ctrl+Shift+O", 'O', kCtrl | kShift, false},
        {"Alt+O", 'O', kAlt, false},   {"O", 'O', 0, false},
        {"Ctrl+S", 'S', kCtrl, false}, {"Ctrl+C", 'C', kCtrl, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool dialogSeen = false;
        ModalScript script;
        script.Then(L"#32770", [&](HWND dialog) {
            dialogSeen = true;
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        script.Run([&] {
            PressKey(c.keyCode, c.shift);
            PumpProgram(c.opens ? 0 : 300);
        });
        EXPECT_EQ(dialogSeen, c.opens);
    }
    EXPECT_EQ(TextOf(window.lblStatus()), L"アイコンなし");
}

}  // namespace
}  // namespace tavolin::test
