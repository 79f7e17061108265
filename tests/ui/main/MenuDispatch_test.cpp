// Every command of the popup menu chosen as the user chooses it: the popup opened by the right
// button on the display, the item reached with the arrow keys in the open menu and taken with
// Return, so the system's menu loop hands back the item's command and the window runs its
// handler. Each item is known by its effect, and each effect is one only that item has.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "library/clsIconLibrary.h"
#include "settings/clsTavolinSettings.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/main/MenuTestSupport.h"
#include "ui/main/Palette.h"

namespace tavolin::test {
namespace {

// A step of a path through the menu: an item's caption, or (for the recent files, whose
// captions are shortened paths) its position among its menu's items.
struct Step {
    Step(const wchar_t* text) : caption(text) {}
    Step(std::wstring text) : caption(std::move(text)) {}
    std::wstring caption;
    int position = -1;
};
Step At(int position) {
    Step step(L"");
    step.position = position;
    return step;
}

// The keys that take the open popup `menu` along `path` and choose its last item: at the
// top Down selects the first item, in a submenu Right opens it with its first item selected;
// Down moves over separators by itself.
std::vector<int> KeysTo(HMENU menu, const std::vector<Step>& path, std::wstring& error) {
    std::vector<int> keys;
    for (std::size_t level = 0; level < path.size(); ++level) {
        const int count = GetMenuItemCount(menu);
        int found = path[level].position;
        for (int i = 0; found < 0 && i < count; ++i) {
            wchar_t text[256] = {};
            GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
            if (path[level].caption == text) found = i;
        }
        if (found < 0 || found >= count) {
            error = L"no item " + path[level].caption + L" at level " + std::to_wstring(level);
            return {};
        }
        int moves = level == 0 ? 1 : 0;
        for (int i = 0; i < found; ++i)
            if ((GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) == 0)
                ++moves;
        if (level > 0) keys.push_back(VK_RIGHT);
        keys.insert(keys.end(), moves, VK_DOWN);
        if (level + 1 < path.size()) menu = GetSubMenu(menu, found);
    }
    keys.push_back(VK_RETURN);
    return keys;
}

bool IsIn(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

struct Case {
    std::string name;
    std::vector<Step> path;
    // What the item's handler leaves behind, from a state where every item is enabled and
    // none of these holds yet.
    std::function<bool()> done;
    // The caption of the dialog the item opens (closed again at once), if any.
    std::wstring dialog;
    // A change of the starting state this case needs.
    std::function<void()> before = nullptr;
};
Case Effect(std::string name, std::vector<Step> path, std::function<bool()> done) {
    return {std::move(name), std::move(path), std::move(done), L"", nullptr};
}
Case Dialog(std::string name, std::vector<Step> path, std::wstring caption) {
    return {std::move(name), std::move(path), nullptr, std::move(caption), nullptr};
}

constexpr wchar_t kFile[] = L"ファイル(&F)";
constexpr wchar_t kView[] = L"表示(&V)";
constexpr int kIconsShown = 3;

class MenuDispatchTest : public MainWindowFixture {
  protected:
    // A window of three icons at the second, so that Previous, Next, Save and Copy are all
    // enabled, with five recent files of 4 to 8 icons (entry k holds 4 + k), and settings
    // that no item below writes.
    void StartEverythingEnabled() {
        StartWindow(L"\"" + WriteIconModule(Temp(), L"shown.dll", DistinctColors(kIconsShown)) +
                    L"\"");
        for (int k = 4; k >= 0; --k)
            Settings().HistoryAdd(WriteIconModule(Temp(), L"recent" + std::to_wstring(k) + L".dll",
                                                  DistinctColors(4 + k)));
        Window().SetScrollValue(1);
        Settings().IconSize(kIconSizeSmall);  // the large item sets it back
        Settings().DispWidth(100);
        Settings().DispHeight(100);
        Settings().BackColor(0x123456);  // no palette colour
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        PumpProgram();
    }

    std::vector<Case> Cases() {
        std::vector<Case> cases;
        const auto settings = [this] { return &Settings(); };
        cases.push_back(Dialog("open", {kFile, L"開く(&O)...\tCtrl+O"}, L"開く"));
        for (int k = 0; k < clsTavolinSettings::kHistorySlots; ++k)
            cases.push_back(Effect("recent file " + std::to_string(k + 1),
                                   {kFile, L"履歴(&R)", At(k)},
                                   [this, k] { return IconLibrary().Count() == 4 + k; }));
        cases.push_back(
            Dialog("save as", {kFile, L"名前を付けて保存(&S)...\tCtrl+S"}, L"名前を付けて保存"));
        cases.push_back(Dialog("save every size", {kFile, L"すべてのサイズを保存(&A)..."},
                               L"すべてのサイズを保存"));
        cases.push_back(Effect("large icons", {kFile, L"アイコンサイズ(&Z)", L"大(&L)"},
                               [=] { return settings()->IconSize() == kIconSizeLarge; }));
        cases.push_back(Effect("small icons", {kFile, L"アイコンサイズ(&Z)", L"小(&S)"},
                               [=] { return settings()->IconSize() == kIconSizeSmall; }));
        cases.back().before = [=] { settings()->IconSize(kIconSizeLarge); };
        cases.push_back(Effect("copy", {L"編集(&E)", L"コピー(&C)\tCtrl+C"},
                               [] { return IsClipboardFormatAvailable(CF_BITMAP) != FALSE; }));
        for (int i = 0; i < 3; ++i) {
            const int side = 96 + 32 * i;
            cases.push_back(Effect(
                "display size " + std::to_string(side),
                {kView, L"サイズ(&Z)", std::to_wstring(side) + L"x" + std::to_wstring(side)}, [=] {
                    return settings()->DispWidth() == side && settings()->DispHeight() == side;
                }));
        }
        cases.push_back(Effect("fit to the display",
                               {kView, L"サイズ(&Z)", L"表示領域に合わせる(&S)"},
                               [=] { return !settings()->Stretch(); }));
        for (int i = 0; i < kPaletteSize; ++i)
            cases.push_back(Effect("background colour " + std::to_string(i),
                                   {kView, L"背景色(&C)", At(i)},
                                   [=] { return settings()->BackColor() == PaletteColor(i); }));
        cases.push_back(Effect("previous icon", {kView, L"前へ(&P)\tAlt+↑"},
                               [this] { return Window().ScrollValue() == 0; }));
        cases.push_back(Effect("next icon", {kView, L"次へ(&N)\tAlt+↓"},
                               [this] { return Window().ScrollValue() == 2; }));
        cases.push_back(Dialog("about", {L"バージョン情報(&A)..."}, L"Tavolin のバージョン情報"));
        cases.push_back(
            Effect("exit", {L"Tavolin の終了(&X) \tAlt+F4"}, [this] { return ProgramEnded(); }));
        return cases;
    }
};

TEST_F(MenuDispatchTest, EveryItemChosenInThePopupRunsItsOwnCommand) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        StartEverythingEnabled();
        if (c.before) c.before();
        // Which effects hold before the choice: the case's own must not, and none of the
        // others that do not may come about.
        std::vector<std::string> heldBefore;
        for (const Case& other : Cases())
            if (other.done && other.done()) heldBefore.push_back(other.name);
        ASSERT_FALSE(IsIn(heldBefore, c.name)) << "the effect holds before the choice";

        std::wstring pathError;
        std::wstring dialogSeen;
        bool chose = false;
        ModalScript script;
        script.Then(L"#32768", [&](HWND popup) {
            const auto menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
            const std::vector<int> keys = KeysTo(menu, c.path, pathError);
            if (keys.empty()) {
                EndMenu();
                return;
            }
            for (int key : keys) {
                PostMessageW(popup, WM_KEYDOWN, static_cast<WPARAM>(key), 1);
                PostMessageW(popup, WM_KEYUP, static_cast<WPARAM>(key), 0xC0000001);
            }
            chose = true;
        });
        if (!c.dialog.empty())
            script.Then(L"#32770", [&](HWND dialog) {
                dialogSeen = TextOf(dialog);
                PostMessageW(dialog, WM_CLOSE, 0, 0);
            });
        script.Run([&] {
            HWND display = Window().picDisp();
            PostMessageW(display, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
            PostMessageW(display, WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
            // The popup and the chosen command run inside the button's dispatch.
            PumpUntil([&] { return chose && (c.dialog.empty() || !dialogSeen.empty()); });
            PumpProgram();
        });
        ExpectScriptRan(script);
        EXPECT_EQ(pathError, L"");
        EXPECT_TRUE(chose);
        if (!c.dialog.empty()) {
            EXPECT_EQ(dialogSeen, c.dialog);
        }
        for (const Case& other : Cases()) {
            if (!other.done || IsIn(heldBefore, other.name)) continue;
            if (other.name == c.name) {
                EXPECT_TRUE(other.done()) << "the item's command did not run";
            } else if (c.name != "exit") {  // the window is gone; its state with it
                EXPECT_FALSE(other.done()) << other.name << " ran instead";
            }
        }
        DropProgram();
    }
}

}  // namespace
}  // namespace tavolin::test
