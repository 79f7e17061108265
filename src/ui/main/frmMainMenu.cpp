#include "ui/main/frmMainMenu.h"

#include <string>

#include "common/AppTitle.h"
#include "common/MessageTexts.h"
#include "common/mdlAPIBase.h"
#include "common/mdlAPIGeneral.h"
#include "library/clsIconLibrary.h"
#include "settings/DisplaySizes.h"
#include "settings/clsTavolinSettings.h"
#include "ui/main/KeyMap.h"
#include "ui/main/Palette.h"
#include "ui/main/frmMain.h"

namespace tavolin {
namespace {

using enum MenuItem;

// Command ids start above the small numbers the dialog buttons use, so a stray IDOK or
// IDCANCEL is never taken for an item.
constexpr UINT kFirstCommandId = 100;

// The width a recent file's caption is shortened to, in pixels at 96 dpi: the font grows with
// the window's dpi, and so does the width, so every dpi shows as much of the path.
constexpr int kHistoryCaptionWidth = 200;

MENUITEMINFOW ItemInfo(const MenuItemState& state, bool separator) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STATE | MIIM_FTYPE;
    info.fType = separator ? MFT_SEPARATOR : MFT_STRING;
    info.fState = (state.Checked ? MFS_CHECKED : MFS_UNCHECKED) |
                  (state.Enabled ? MFS_ENABLED : MFS_DISABLED);
    if (!separator) {
        info.fMask |= MIIM_STRING;
        info.dwTypeData = const_cast<wchar_t*>(state.Caption.c_str());
    }
    return info;
}

// Appends the visible children of `parent` to `menu`, each submenu filled before it is
// attached; once attached, a submenu is destroyed with the menu that holds it.
void AppendChildren(HMENU menu, MenuItem parent, const MenuTree& tree) {
    for (const MenuItem item : MenuTree::Children(parent)) {
        const MenuItemState& state = tree.State(item);
        if (!state.Visible) continue;  // a hidden item takes no place in the real menu
        MENUITEMINFOW info = ItemInfo(state, MenuTree::IsSeparator(item));
        info.fMask |= MIIM_ID;
        info.wID = frmMainMenu::CommandId(item);
        UniqueMenu submenu;
        if (MenuTree::HasChildren(item)) {
            submenu.reset(CreatePopupMenu());
            if (!submenu) RaiseApiError(GetLastError(), kCannotCreateMenuText);
            AppendChildren(submenu.get(), item, tree);
            info.fMask |= MIIM_SUBMENU;
            info.hSubMenu = submenu.get();
        }
        if (!InsertMenuItemW(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &info))
            RaiseApiError(GetLastError(), kCannotCreateMenuText);
        (void)submenu.release();
    }
}

}  // namespace

UniqueMenu frmMainMenu::Build() const {
    UniqueMenu popup(CreatePopupMenu());
    if (!popup) RaiseApiError(GetLastError(), kCannotCreateMenuText);
    AppendChildren(popup.get(), mnuPopup, tree_);
    return popup;
}

void frmMainMenu::InitializeCaptions() {
    for (int i = 0; i < kDisplaySizeCount; ++i) {
        const MenuItem item = Element(mnuPopupViewSizeItem, i);
        const std::wstring size = std::to_wstring(DisplaySize(i));
        SetCaption(item, size + L"x" + size);
        SetChecked(item, false);
    }
    const auto appendShortcut = [this](MenuItem item, KeyCommand command) {
        SetCaption(item, State(item).Caption + L"\t" + ShortcutText(command));
    };
    appendShortcut(mnuPopupFileOpen, KeyCommand::Open);
    appendShortcut(mnuPopupFileSave, KeyCommand::SaveAs);
    appendShortcut(mnuPopupEditCopy, KeyCommand::Copy);
    appendShortcut(mnuPopupViewPrev, KeyCommand::PreviousIcon);
    appendShortcut(mnuPopupViewNext, KeyCommand::NextIcon);
    SetCaption(mnuPopupExit, std::wstring(kAppTitle) + L" の終了(&X) \tAlt+F4");
}

std::optional<MenuItem> frmMainMenu::ShowPopup(HWND owner, POINT screenPoint) const {
    const UniqueMenu popup = Build();
    // TPM_RETURNCMD makes the chosen item come back as the result, so its Click handler runs
    // after the menu loop has ended and before the trigger returns, and an error it raises
    // never unwinds through the system's menu code.
    const UINT id =
        static_cast<UINT>(TrackPopupMenuEx(popup.get(), TPM_RIGHTBUTTON | TPM_RETURNCMD,
                                           screenPoint.x, screenPoint.y, owner, nullptr));
    return ItemOfCommand(id);
}

UINT frmMainMenu::CommandId(MenuItem item) {
    return kFirstCommandId + static_cast<UINT>(item);
}

std::optional<MenuItem> frmMainMenu::ItemOfCommand(UINT id) {
    if (id < kFirstCommandId || id >= kFirstCommandId + static_cast<UINT>(kMenuItemCount))
        return std::nullopt;
    return static_cast<MenuItem>(id - kFirstCommandId);
}

namespace {

// A recent file's caption: shortened in the window's font at the window's dpi, measured on a
// device context fetched for this one call.
std::wstring HistoryCaption(const frmMain& form, const std::wstring& path) {
    const WindowDC dc(form.Hwnd());
    const SelectedObject font(dc.get(), form.Font());
    return CompactPathForMenu(dc.get(), path, form.DesignPixels(kHistoryCaptionWidth));
}

}  // namespace

void frmMain::RefreshMenuState() {
    frmMainMenu& menu = Menu();
    const clsTavolinSettings& settings = Settings();
    const bool hasIcons = IconLibrary().Count() > 0;

    const MenuItem firstHistory = Element(mnuPopupFileHistoryItem, 0);
    if (!settings.HistoryItem(0).empty()) {
        menu.SetCaption(firstHistory, HistoryCaption(*this, settings.HistoryItem(0)));
        menu.SetEnabled(firstHistory, true);
        for (int k = 1; k < clsTavolinSettings::kHistorySlots; ++k) {
            const MenuItem item = Element(mnuPopupFileHistoryItem, k);
            menu.SetCaption(item, HistoryCaption(*this, settings.HistoryItem(k)));
            menu.SetVisible(item, !settings.HistoryItem(k).empty());
        }
    } else {
        menu.SetCaption(firstHistory, L"(None)");
        menu.SetEnabled(firstHistory, false);
    }

    menu.SetEnabled(mnuPopupFileSave, hasIcons);
    menu.SetChecked(Element(mnuPopupFileIconSizeItem, 0), settings.IconSize() == kIconSizeLarge);
    menu.SetChecked(Element(mnuPopupFileIconSizeItem, 1), settings.IconSize() == kIconSizeSmall);
    menu.SetEnabled(mnuPopupEditCopy, hasIcons);

    const std::int16_t value = ScrollValue();
    menu.SetEnabled(mnuPopupViewPrev, value > ScrollMin());
    menu.SetEnabled(mnuPopupViewNext, value < ScrollMax());

    for (int i = 0; i < kDisplaySizeCount; ++i) {
        const int size = DisplaySize(i);
        menu.SetChecked(Element(mnuPopupViewSizeItem, i),
                        settings.DispWidth() == size && settings.DispHeight() == size);
    }
    menu.SetChecked(mnuPopupViewSizeStretch, settings.Stretch());
    for (int i = 0; i < kPaletteSize; ++i)
        menu.SetChecked(Element(mnuPopupViewBackColorItem, i),
                        settings.BackColor() == PaletteColor(i));
}

void frmMain::picDisp_MouseDown(int button, int /*shift*/, float /*x*/, float /*y*/) {
    if ((button & 2) == 0) return;  // the right button only
    RefreshMenuState();
    POINT cursor{};
    GetCursorPos(&cursor);
    ShowPopupMenu(cursor);
}

void frmMain::Form_KeyUp(int keyCode, int shift) {
    if (!KeyUpOpensPopup(keyCode, shift)) return;
    RefreshMenuState();
    // From the keyboard the menu opens one pixel up and left of the client area's centre,
    // wherever the mouse pointer is.
    RECT client{};
    GetClientRect(hwnd_, &client);
    POINT point{client.right / 2 - 1, client.bottom / 2 - 1};
    ClientToScreen(hwnd_, &point);
    ShowPopupMenu(point);
}

void frmMain::ShowPopupMenu(POINT screenPoint) {
    if (const std::optional<MenuItem> chosen = Menu().ShowPopup(hwnd_, screenPoint))
        OnMenuItem(*chosen);
}

void frmMain::mnuPopupExit_Click() {
    Unload();
}

void frmMain::OnMenuItem(MenuItem chosen) {
    const MenuItem array = MenuTree::ArrayOf(chosen);
    const auto index = static_cast<std::int16_t>(MenuTree::Definition(chosen).Index);
    switch (array) {
        case mnuPopupFileOpen: mnuPopupFileOpen_Click(); break;
        case mnuPopupFileHistoryItem: mnuPopupFileHistoryItem_Click(index); break;
        case mnuPopupFileSave: mnuPopupFileSave_Click(); break;
        case mnuPopupFileIconSizeItem: mnuPopupFileIconSizeItem_Click(index); break;
        case mnuPopupEditCopy: mnuPopupEditCopy_Click(); break;
        case mnuPopupViewSizeItem: mnuPopupViewSizeItem_Click(index); break;
        case mnuPopupViewSizeStretch: mnuPopupViewSizeStretch_Click(); break;
        case mnuPopupViewBackColorItem: mnuPopupViewBackColorItem_Click(index); break;
        case mnuPopupViewPrev: mnuPopupViewPrev_Click(); break;
        case mnuPopupViewNext: mnuPopupViewNext_Click(); break;
        case mnuPopupAbout: mnuPopupAbout_Click(); break;
        case mnuPopupExit: mnuPopupExit_Click(); break;
        default: break;  // submenus and separators have no command
    }
}

}  // namespace tavolin
