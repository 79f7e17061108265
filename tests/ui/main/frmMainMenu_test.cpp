// The popup menu of the real main window: its items read back from the real Win32 menu after
// each refresh, and the popup opened by real mouse and key messages.
#include <gtest/gtest.h>

#include "common/RaisedError.h"
#include "settings/clsTavolinSettings.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/MenuReader.h"
#include "ui/main/MenuTestSupport.h"
#include "ui/main/PopupMenu.h"

namespace tavolin::test {
namespace {

constexpr wchar_t kHistory[] = L"ファイル(&F) / 履歴(&R)";

// The whole popup right after start without a file, with the default settings.
constexpr wchar_t kOutlineAtStart[] =
    L"ファイル(&F)\n"
    L"  開く(&O)...\tCtrl+O\n"
    L"  履歴(&R)\n"
    L"    (None) [disabled]\n"
    L"  名前を付けて保存(&S)...\tCtrl+S [disabled]\n"
    L"  すべてのサイズを保存(&A)... [disabled]\n"
    L"  -\n"
    L"  アイコンサイズ(&Z)\n"
    L"    大(&L) [x]\n"
    L"    小(&S)\n"
    L"編集(&E)\n"
    L"  コピー(&C)\tCtrl+C [disabled]\n"
    L"表示(&V)\n"
    L"  サイズ(&Z)\n"
    L"    96x96 [x]\n"
    L"    128x128\n"
    L"    160x160\n"
    L"    -\n"
    L"    表示領域に合わせる(&S) [x]\n"
    L"  背景色(&C)\n"
    L"    黒\n"
    L"    暗い青\n"
    L"    暗い緑\n"
    L"    暗いシアン\n"
    L"    暗い赤\n"
    L"    暗いマゼンタ\n"
    L"    暗い黄\n"
    L"    暗い白\n"
    L"    灰色\n"
    L"    青\n"
    L"    緑\n"
    L"    シアン\n"
    L"    赤\n"
    L"    マゼンタ\n"
    L"    黄\n"
    L"    白 [x]\n"
    L"  -\n"
    L"  前へ(&P)\tAlt+↑ [disabled]\n"
    L"  次へ(&N)\tAlt+↓ [disabled]\n"
    L"-\n"
    L"バージョン情報(&A)...\n"
    L"Tavolin の終了(&X) \tAlt+F4\n";

class PopupMenuTest : public MainWindowFixture {
  protected:
    void TearDown() override {
        HoldModifiers(0);
        MainWindowFixture::TearDown();
    }
    // The real menu as the popup shows it: built from the window's menu tree, as each
    // opening builds it.
    HMENU Popup() {
        built_ = Window().Menu().Build();
        return built_.get();
    }
    MenuEntryRead Entry(const std::wstring& path) { return FindEntry(Popup(), path); }

    // Client point (W \ 2 - 1, H \ 2 - 1) of the main window on the screen.
    POINT KeyboardPopupPoint() {
        RECT client{};
        GetClientRect(Window().Hwnd(), &client);
        POINT point{client.right / 2 - 1, client.bottom / 2 - 1};
        ClientToScreen(Window().Hwnd(), &point);
        return point;
    }

  private:
    UniqueMenu built_;
};

// The menu a popup window shows.
HMENU MenuOfPopupWindow(HWND popup) {
    return reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
}

// The real menu is built for a popup and destroyed after it: it holds a submenu for every
// shown item with children, each destroyed with it, exactly once; a hidden item is left out
// with its submenu.
TEST(PopupMenuOwnership, EverySubmenuIsDestroyedWithTheMenu) {
    using enum MenuItem;
    for (const bool hideOne : {false, true}) {
        SCOPED_TRACE(hideOne ? "background submenu hidden" : "all shown");
        PopupMenu menu;
        if (hideOne) menu.SetVisible(mnuPopupViewBackColor, false);
        std::vector<HMENU> submenus;
        {
            const UniqueMenu built = menu.Build();
            std::vector<HMENU> pending{built.get()};
            while (!pending.empty()) {
                HMENU parent = pending.back();
                pending.pop_back();
                for (int position = 0; position < GetMenuItemCount(parent); ++position)
                    if (HMENU submenu = GetSubMenu(parent, position)) {
                        submenus.push_back(submenu);
                        pending.push_back(submenu);
                    }
            }
            // file, history, icon size, edit, view, size, colour
            ASSERT_EQ(submenus.size(), hideOne ? 6u : 7u);
            for (HMENU submenu : submenus) EXPECT_TRUE(IsMenu(submenu));
        }
        for (HMENU submenu : submenus) EXPECT_FALSE(IsMenu(submenu));
    }
}

TEST(PopupMenuOwnership, HiddenItemsTakeNoPlaceInTheRealMenu) {
    using enum MenuItem;
    PopupMenu menu;
    for (int k = 0; k < 5; ++k)
        menu.SetCaption(Element(mnuPopupFileHistoryItem, k), L"h" + std::to_wstring(k));
    // At the start elements 1 to 4 of the history are hidden.
    EXPECT_EQ(CaptionsOf(menu.Build().get(), kHistory), (std::vector<std::wstring>{L"h0"}));
    menu.SetVisible(Element(mnuPopupFileHistoryItem, 1), true);
    menu.SetVisible(Element(mnuPopupFileHistoryItem, 3), true);
    EXPECT_EQ(CaptionsOf(menu.Build().get(), kHistory),
              (std::vector<std::wstring>{L"h0", L"h1", L"h3"}));
    menu.SetVisible(Element(mnuPopupFileHistoryItem, 1), false);
    EXPECT_EQ(CaptionsOf(menu.Build().get(), kHistory), (std::vector<std::wstring>{L"h0", L"h3"}));
    // Separators count like any item.
    EXPECT_EQ(
        CaptionsOf(menu.Build().get(), L"ファイル(&F)"),
        (std::vector<std::wstring>{L"開く(&O)...", L"履歴(&R)", L"名前を付けて保存(&S)...",
                                   L"すべてのサイズを保存(&A)...", L"-", L"アイコンサイズ(&Z)"}));
    const std::vector<MenuEntryRead> entries = ReadMenu(menu.Build().get());
    std::vector<std::wstring> top;
    for (const MenuEntryRead& entry : entries)
        if (entry.path.find(L" / ") == std::wstring::npos) top.push_back(entry.caption);
    EXPECT_EQ(top, (std::vector<std::wstring>{L"ファイル(&F)", L"編集(&E)", L"表示(&V)", L"-",
                                              L"バージョン情報(&A)...", L"終了(&X)"}));
}

TEST_F(PopupMenuTest, AtStartEveryItemShowsTheDefaults) {
    StartWindow();
    EXPECT_EQ(MenuOutline(Popup()), kOutlineAtStart);
    // The items arrays' elements sit in the submenus as the user sees them: submenus where the
    // tree has children and nowhere else.
    EXPECT_TRUE(Entry(L"表示(&V) / 背景色(&C)").hasSubmenu);
    EXPECT_FALSE(Entry(L"表示(&V) / 前へ(&P)\tAlt+↑").hasSubmenu);
}

TEST_F(PopupMenuTest, RecentFilesFollowTheHistory) {
    frmMain& window = StartWindow();
    Settings().HistoryAdd(L"C:\\icons\\a.ico");
    Settings().HistoryAdd(L"D:\\b.exe");
    window.RefreshMenuState();
    EXPECT_EQ(CaptionsOf(Popup(), kHistory),
              (std::vector<std::wstring>{L"D:\\b.exe", L"C:\\icons\\a.ico"}));
    EXPECT_TRUE(Entry(std::wstring(kHistory) + L" / D:\\b.exe").enabled);
    EXPECT_TRUE(Entry(std::wstring(kHistory) + L" / C:\\icons\\a.ico").enabled);

    for (const wchar_t* path : {L"C:\\3.ico", L"C:\\4.ico", L"C:\\5.ico", L"C:\\6.ico"})
        Settings().HistoryAdd(path);
    window.RefreshMenuState();
    EXPECT_EQ(CaptionsOf(Popup(), kHistory),
              (std::vector<std::wstring>{L"C:\\6.ico", L"C:\\5.ico", L"C:\\4.ico", L"C:\\3.ico",
                                         L"D:\\b.exe"}));

    // Back to one entry: the other four leave the menu.
    Settings().HistoryClear();
    Settings().HistoryAdd(L"C:\\only.ico");
    window.RefreshMenuState();
    EXPECT_EQ(CaptionsOf(Popup(), kHistory), (std::vector<std::wstring>{L"C:\\only.ico"}));

    // An empty history rewrites element 0 alone; the others keep what they had (here: hidden).
    Settings().HistoryClear();
    window.RefreshMenuState();
    EXPECT_EQ(CaptionsOf(Popup(), kHistory), (std::vector<std::wstring>{L"(None)"}));
    EXPECT_FALSE(Entry(std::wstring(kHistory) + L" / (None)").enabled);
}

TEST_F(PopupMenuTest, AnEmptyHistoryLeavesTheOtherElementsAsTheyWere) {
    frmMain& window = StartWindow();
    Settings().HistoryAdd(L"C:\\a.ico");
    Settings().HistoryAdd(L"C:\\b.ico");
    window.RefreshMenuState();
    Settings().HistoryClear();
    window.RefreshMenuState();
    EXPECT_EQ(CaptionsOf(Popup(), kHistory), (std::vector<std::wstring>{L"(None)", L"C:\\a.ico"}));
}

// The width the window's font gives a caption on the window's device context.
int CaptionWidth(frmMain& window, const std::wstring& text) {
    HDC dc = GetDC(window.Hwnd());
    HGDIOBJ old = SelectObject(dc, window.Font());
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(window.Hwnd(), dc);
    return size.cx;
}

TEST_F(PopupMenuTest, LongRecentFilesAreShortenedToTwoHundredPixels) {
    frmMain& window = StartWindow();
    const std::wstring longPath =
        L"C:\\Program Files\\Some Very Long Vendor Name\\Another Long Product Folder\\"
        L"application.ico";
    const std::wstring japanese =
        L"C:\\ユーザー\\山田太郎\\ドキュメント\\とても長いフォルダーの名前\\アイコン.ico";
    const std::wstring shortPath = L"C:\\a\\b.ico";
    ASSERT_GT(CaptionWidth(window, longPath), 200);
    ASSERT_GT(CaptionWidth(window, japanese), 200);
    Settings().HistoryAdd(shortPath);
    Settings().HistoryAdd(japanese);
    Settings().HistoryAdd(longPath);
    window.RefreshMenuState();
    const std::vector<std::wstring> captions = CaptionsOf(Popup(), kHistory);
    ASSERT_EQ(captions.size(), 3u);
    EXPECT_NE(captions[0].find(L"..."), std::wstring::npos) << testing::PrintToString(captions[0]);
    EXPECT_TRUE(captions[0].ends_with(L"\\application.ico"));
    EXPECT_TRUE(captions[0].starts_with(L"C:\\"));
    EXPECT_LE(CaptionWidth(window, captions[0]), 200);
    EXPECT_NE(captions[1].find(L"..."), std::wstring::npos);
    EXPECT_TRUE(captions[1].ends_with(L"\\アイコン.ico"));
    EXPECT_LE(CaptionWidth(window, captions[1]), 200);
    EXPECT_EQ(captions[2], shortPath);
}

// The two hundred pixels are a length at 96 dpi: at 144 and 192 dpi, where the font grows
// with the screen, a recent file shows as much of its path as at 96.
TEST_F(PopupMenuTest, RecentFilesShowAsMuchOfThePathAtEveryDpi) {
    frmMain& window = StartWindow();
    ASSERT_EQ(window.Dpi(), 96u) << "the test prefix runs at 96 dpi";
    Settings().HistoryAdd(
        L"C:\\ユーザー\\山田太郎\\ドキュメント\\とても長いフォルダーの名前\\アイコン.ico");
    Settings().HistoryAdd(L"C:\\Users\\someone\\Documents\\Projects\\icons\\application-main.ico");
    window.RefreshMenuState();
    const std::vector<std::wstring> at96 = CaptionsOf(Popup(), kHistory);
    ASSERT_EQ(at96.size(), 2u);
    for (const std::wstring& caption : at96)
        ASSERT_NE(caption.find(L"..."), std::wstring::npos) << "shortened at 96 dpi";
    for (const UINT dpi : {144u, 192u}) {
        SCOPED_TRACE(dpi);
        RECT suggested{40, 30, 600, 600};
        SendMessageW(window.Hwnd(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        PumpProgram();
        ASSERT_EQ(window.Dpi(), dpi);
        window.RefreshMenuState();
        const std::vector<std::wstring> captions = CaptionsOf(Popup(), kHistory);
        EXPECT_EQ(captions, at96);
        for (const std::wstring& caption : captions)
            EXPECT_LE(CaptionWidth(window, caption), MulDiv(200, static_cast<int>(dpi), 96));
    }
}

TEST_F(PopupMenuTest, AFileNameWiderThanTheMenuStillLetsThePopupOpen) {
    frmMain& window = StartWindow();
    const std::wstring name =
        L"an icon file whose name alone is far wider than two hundred pixels in any font.ico";
    Settings().HistoryAdd(L"C:\\folder\\" + name);
    ASSERT_GT(CaptionWidth(window, name), 200);
    window.RefreshMenuState();
    EXPECT_EQ(CaptionsOf(Popup(), kHistory), (std::vector<std::wstring>{L"...\\" + name}));

    SetCursorPos(300, 200);
    const PopupSeen seen = WatchPopups([&] {
        PostMessageW(window.picDisp(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
        PumpProgram(100);
    });
    EXPECT_EQ(seen.opened, 1);
}

struct IconStateCase {
    const char* name;
    int icons;     // 0: no file loaded
    int position;  // scroll position to show; -1 for the last icon
    bool prev;
    bool next;
};

TEST_F(PopupMenuTest, SaveCopyPrevAndNextFollowTheIconsAndThePosition) {
    const IconStateCase cases[] = {
        {"no icons", 0, 0, false, false},     {"one icon", 1, 0, false, false},
        {"first of ten", 10, 0, false, true}, {"middle of ten", 10, 4, true, true},
        {"last of ten", 10, -1, true, false},
    };
    for (const IconStateCase& c : cases) {
        SCOPED_TRACE(c.name);
        frmMain& window = StartWindow();
        if (c.icons > 0)
            ApplyFile(WriteIconModule(Temp(), L"icons" + std::to_wstring(c.icons) + L".dll",
                                      DistinctColors(c.icons)));
        window.SetScrollValue(c.position < 0 ? c.icons - 1 : c.position);
        window.RefreshMenuState();
        const bool hasIcons = c.icons > 0;
        EXPECT_EQ(Entry(L"ファイル(&F) / 名前を付けて保存(&S)...\tCtrl+S").enabled, hasIcons);
        EXPECT_EQ(Entry(L"ファイル(&F) / すべてのサイズを保存(&A)...").enabled, hasIcons);
        EXPECT_EQ(Entry(L"編集(&E) / コピー(&C)\tCtrl+C").enabled, hasIcons);
        EXPECT_EQ(Entry(L"表示(&V) / 前へ(&P)\tAlt+↑").enabled, c.prev);
        EXPECT_EQ(Entry(L"表示(&V) / 次へ(&N)\tAlt+↓").enabled, c.next);
        MainWindowFixture::TearDown();
    }
}

TEST_F(PopupMenuTest, CheckMarksFollowTheSettingsAtTheNextRefresh) {
    frmMain& window = StartWindow();
    window.mnuPopupViewSizeItem_Click(1);
    window.mnuPopupFileIconSizeItem_Click(1);
    window.mnuPopupViewSizeStretch_Click();
    window.mnuPopupViewBackColorItem_Click(7);
    // Not brought up to date until the next refresh.
    EXPECT_TRUE(Entry(L"表示(&V) / サイズ(&Z) / 96x96").checked);
    window.RefreshMenuState();
    const std::wstring size = L"表示(&V) / サイズ(&Z) / ";
    EXPECT_FALSE(Entry(size + L"96x96").checked);
    EXPECT_TRUE(Entry(size + L"128x128").checked);
    EXPECT_FALSE(Entry(size + L"160x160").checked);
    EXPECT_FALSE(Entry(size + L"表示領域に合わせる(&S)").checked);
    EXPECT_FALSE(Entry(L"ファイル(&F) / アイコンサイズ(&Z) / 大(&L)").checked);
    EXPECT_TRUE(Entry(L"ファイル(&F) / アイコンサイズ(&Z) / 小(&S)").checked);
    int checkedColours = 0;
    for (const MenuEntryRead& e : ReadMenu(Popup()))
        if (e.path.starts_with(L"表示(&V) / 背景色(&C) / ") && e.checked) ++checkedColours;
    EXPECT_EQ(checkedColours, 1);
    EXPECT_TRUE(Entry(L"表示(&V) / 背景色(&C) / 暗い白").checked);

    // A display size that is not one of the three leaves all three unchecked; a colour
    // outside the palette leaves every colour unchecked.
    Settings().DispWidth(128);
    Settings().DispHeight(96);
    Settings().BackColor(0x123456);
    window.RefreshMenuState();
    for (const MenuEntryRead& e : ReadMenu(Popup())) {
        const bool colour = e.path.starts_with(L"表示(&V) / 背景色(&C) / ");
        const bool size3 = e.path.starts_with(size) && e.caption.find(L'x') != std::wstring::npos;
        if (colour || size3) {
            EXPECT_FALSE(e.checked) << testing::PrintToString(e.path);
        }
    }
}

TEST_F(PopupMenuTest, RightButtonOnTheDisplayOpensThePopupAtThePointer) {
    frmMain& window = StartWindow();
    Settings().HistoryAdd(L"C:\\fresh.ico");  // shows only if the trigger refreshes first
    SetCursorPos(321, 234);
    std::vector<std::wstring> captionsWhileOpen;
    const PopupSeen seen = WatchPopups(
        [&] {
            PostMessageW(window.picDisp(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6));
            PostMessageW(window.picDisp(), WM_RBUTTONUP, 0, MAKELPARAM(5, 6));
            PumpProgram(100);
        },
        [&](HWND popup) {
            captionsWhileOpen = CaptionsOf(MenuOfPopupWindow(popup), kHistory);
            EndMenu();
        });
    EXPECT_EQ(seen.opened, 1) << "WM_CONTEXTMENU after the button's release opens nothing more";
    EXPECT_EQ(seen.first.left, 321);
    EXPECT_EQ(seen.first.top, 234);
    EXPECT_EQ(captionsWhileOpen, (std::vector<std::wstring>{L"C:\\fresh.ico"}));
}

TEST_F(PopupMenuTest, OtherButtonsAndOtherControlsOpenNothing) {
    frmMain& window = StartWindow();
    struct Click {
        const char* name;
        HWND target;
        UINT message;
    };
    const Click clicks[] = {
        {"left on the display", window.picDisp(), WM_LBUTTONDOWN},
        {"middle on the display", window.picDisp(), WM_MBUTTONDOWN},
        {"right on the outer box", window.picBox(), WM_RBUTTONDOWN},
        {"right on the status line", window.lblStatus(), WM_RBUTTONDOWN},
        {"right on the scroll bar", window.vsbSelIcon(), WM_RBUTTONDOWN},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.name);
        const PopupSeen seen = WatchPopups([&] {
            PostMessageW(c.target, c.message, 0, MAKELPARAM(3, 3));
            PumpProgram(50);
        });
        EXPECT_EQ(seen.opened, 0);
    }
}

struct KeyTriggerCase {
    const char* name;
    int heldWhileReleased;  // modifiers held when the key comes up
    int keyCode;
    bool opens;
};

TEST_F(PopupMenuTest, TheApplicationKeyAndCtrlMOpenThePopupOnRelease) {
    const KeyTriggerCase cases[] = {
        {"Application key", 0, VK_APPS, true},
        {"Shift+Application key", kShift, VK_APPS, false},
        {"Ctrl+Application key", kCtrl, VK_APPS, false},
        {"Alt+Application key", kAlt, VK_APPS, false},
        {"Ctrl+M", kCtrl, 'M', true},
        {"M after Ctrl was released", 0, 'M', false},
        {"Ctrl+Shift+M", kCtrl | kShift, 'M', false},
        {"Ctrl+Alt+M", kCtrl | kAlt, 'M', false},
    };
    StartWindow();
    // The pointer stands far from the window: keyboard popups ignore it.
    SetCursorPos(900, 700);
    for (const KeyTriggerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PopupSeen seen = WatchPopups([&] {
            HoldModifiers(c.heldWhileReleased | (c.keyCode == 'M' ? kCtrl : 0));
            SendKeyMessage(c.heldWhileReleased & kAlt ? WM_SYSKEYDOWN : WM_KEYDOWN, c.keyCode);
            HoldModifiers(c.heldWhileReleased);
            SendKeyMessage(c.heldWhileReleased & kAlt ? WM_SYSKEYUP : WM_KEYUP, c.keyCode);
            HoldModifiers(0);
        });
        EXPECT_EQ(seen.opened, c.opens ? 1 : 0);
        if (c.opens && seen.opened == 1) {
            const POINT want = KeyboardPopupPoint();
            EXPECT_EQ(seen.first.left, want.x);
            EXPECT_EQ(seen.first.top, want.y);
        }
    }
}

TEST_F(PopupMenuTest, KeyboardPopupStandsOnePixelUpLeftOfTheClientCentre) {
    frmMain& window = StartWindow();
    RECT client{};
    GetClientRect(window.Hwnd(), &client);
    POINT origin{0, 0};
    ClientToScreen(window.Hwnd(), &origin);
    // The outer box's border, whatever the system draws: the client area is 96 + 17 + 2b
    // wide and 96 + 2b + 16 high at the default size.
    RECT box{};
    GetWindowRect(window.picBox(), &box);
    const int border = (box.right - box.left - InnerSize(window.picBox()).cx) / 2;
    ASSERT_EQ(client.right, 96 + 17 + 2 * border);
    ASSERT_EQ(client.bottom, 96 + 2 * border + 16);
    const PopupSeen seen = WatchPopups([&] {
        HoldModifiers(0);
        SendKeyMessage(WM_KEYDOWN, VK_APPS);
        SendKeyMessage(WM_KEYUP, VK_APPS);
    });
    ASSERT_EQ(seen.opened, 1);
    EXPECT_EQ(seen.first.left, origin.x + (96 + 17 + 2 * border) / 2 - 1);
    EXPECT_EQ(seen.first.top, origin.y + (96 + 2 * border + 16) / 2 - 1);
}

// Inside the open popup, the keys a user would press; the menu loop reads them from the queue.
void PressInMenu(HWND menu, std::initializer_list<int> keys) {
    for (int key : keys) {
        PostMessageW(menu, WM_KEYDOWN, static_cast<WPARAM>(key), 1);
        PostMessageW(menu, WM_KEYUP, static_cast<WPARAM>(key), 0xC0000001);
    }
}

TEST_F(PopupMenuTest, AChosenItemRunsBeforeTheTriggerReturns) {
    frmMain& window = StartWindow();
    const SIZE before = InnerSize(window.Hwnd());
    bool ranInsideTrigger = false;
    const PopupSeen seen = WatchPopups(
        [&] {
            // Called directly so that the test sees the moment the trigger returns.
            window.picDisp_MouseDown(2, 0, 1, 1);
            ranInsideTrigger = Settings().DispWidth() == 128 && Settings().DispHeight() == 128;
        },
        [](HWND menu) {
            // 表示(&V) > サイズ(&Z) > 128x128
            PressInMenu(menu, {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN});
        });
    EXPECT_EQ(seen.opened, 1);
    EXPECT_FALSE(seen.stuck);
    EXPECT_TRUE(ranInsideTrigger);
    EXPECT_EQ(InnerSize(window.Hwnd()).cx, before.cx + 32);
    EXPECT_EQ(InnerSize(window.Hwnd()).cy, before.cy + 32);
}

TEST_F(PopupMenuTest, TheExitItemEndsTheProgramFromTheKeyboardPopup) {
    StartWindow();
    bool endedInsideTrigger = false;
    const PopupSeen seen = WatchPopups(
        [&] {
            HoldModifiers(kCtrl);
            SendKeyMessage(WM_KEYDOWN, 'M');
            PostMessageW(GetFocus(), WM_KEYUP, 'M', 0xC0000001);
            MSG msg{};
            while (!PeekMessageW(&msg, nullptr, WM_KEYUP, WM_KEYUP, PM_REMOVE)) Sleep(1);
            DispatchProgramMessage(msg);
            endedInsideTrigger = ProgramEnded();
            HoldModifiers(0);
        },
        [](HWND menu) {
            // Ctrl comes up before the user picks the item; held, it would make Return a
            // line feed that chooses nothing.
            HoldModifiers(0);
            PressInMenu(menu, {VK_UP, VK_RETURN});  // the last item: exit
        });
    EXPECT_EQ(seen.opened, 1);
    EXPECT_FALSE(seen.stuck);
    EXPECT_TRUE(endedInsideTrigger);
    EXPECT_EQ(ExitStatus(), 0);
}

}  // namespace
}  // namespace tavolin::test

namespace tavolin::test {
namespace {

void SendKeys(std::initializer_list<std::pair<WORD, bool>> keys) {
    std::vector<INPUT> inputs;
    for (const auto& [vk, up] : keys) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// The system's own input path: the key state comes from the input itself, so this shows
// that Ctrl is read as it was when M came up.
TEST_F(PopupMenuTest, RealKeyboardInputOpensOnePopupOnlyWhileCtrlIsHeld) {
    frmMain& window = StartWindow();
    SetForegroundWindow(window.Hwnd());
    SetFocus(window.Hwnd());
    PumpProgram(50);
    const PopupSeen held = WatchPopups([] {
        SendKeys({{VK_CONTROL, false}, {'M', false}, {'M', true}, {VK_CONTROL, true}});
        PumpProgram(300);
    });
    EXPECT_EQ(held.opened, 1);
    const PopupSeen releasedFirst = WatchPopups([] {
        SendKeys({{VK_CONTROL, false}, {'M', false}, {VK_CONTROL, true}, {'M', true}});
        PumpProgram(300);
    });
    EXPECT_EQ(releasedFirst.opened, 0);
    // The system follows the Application key with WM_CONTEXTMENU; still one popup only.
    const PopupSeen apps = WatchPopups([] {
        SendKeys({{VK_APPS, false}, {VK_APPS, true}});
        PumpProgram(300);
    });
    EXPECT_EQ(apps.opened, 1);
}

}  // namespace
}  // namespace tavolin::test
