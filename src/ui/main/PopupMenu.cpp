// The popup menu: the real Win32 menu built from the tree for each popup, and the captions
// written once at the window's initialisation.
#include "ui/main/PopupMenu.h"

#include <string>

#include "common/mdlAPIBase.h"
#include "settings/DisplaySizes.h"
#include "ui/main/KeyMap.h"
#include "ui/main/MainWindowTexts.h"
#include "ui/shared/AppTitle.h"

namespace tavolin {
namespace {

using enum MenuItem;

// Command ids start above the small numbers the dialog buttons use, so a stray IDOK or
// IDCANCEL is never taken for an item.
constexpr UINT kFirstCommandId = 100;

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
        info.wID = PopupMenu::CommandId(item);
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

UniqueMenu PopupMenu::Build() const {
    UniqueMenu popup(CreatePopupMenu());
    if (!popup) RaiseApiError(GetLastError(), kCannotCreateMenuText);
    AppendChildren(popup.get(), mnuPopup, tree_);
    return popup;
}

void PopupMenu::InitializeCaptions() {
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
    SetCaption(mnuPopupExit, std::wstring(kAppTitle) + kExitCaptionSuffix + L"\t" + kCloseKeyText);
}

std::optional<MenuItem> PopupMenu::ShowPopup(HWND owner, POINT screenPoint) const {
    const UniqueMenu popup = Build();
    // TPM_RETURNCMD makes the chosen item come back as the result, so its Click handler runs
    // after the menu loop has ended and before the trigger returns, and an error it raises
    // never unwinds through the system's menu code.
    const UINT id =
        static_cast<UINT>(TrackPopupMenuEx(popup.get(), TPM_RIGHTBUTTON | TPM_RETURNCMD,
                                           screenPoint.x, screenPoint.y, owner, nullptr));
    return ItemOfCommand(id);
}

UINT PopupMenu::CommandId(MenuItem item) {
    return kFirstCommandId + static_cast<UINT>(item);
}

std::optional<MenuItem> PopupMenu::ItemOfCommand(UINT id) {
    if (id < kFirstCommandId || id >= kFirstCommandId + static_cast<UINT>(kMenuItemCount))
        return std::nullopt;
    return static_cast<MenuItem>(id - kFirstCommandId);
}

}  // namespace tavolin
