// The popup menu of the main window: the tree of items (MenuTree) and showing it. The real
// Win32 menu exists only while the popup is open: it is built from the tree when the popup
// opens and destroyed when it closes, so the tree is the one copy of the items' state.
// frmMain's RefreshMenuState writes the tree and dispatches the item the popup returns; the
// menu knows nothing of the window.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <utility>

#include "common/Win32Handles.h"
#include "ui/main/MenuTree.h"

namespace tavolin {

class PopupMenu {
  public:
    // The tree with the captions and flags it starts with; no system object is made before
    // a popup.
    PopupMenu() = default;
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    // Once, while the window initialises: the display-size captions (their checks cleared),
    // the shortcut texts and the exit caption.
    void InitializeCaptions();

    // Builds the popup from the tree, shows it at `screenPoint` with TPM_RIGHTBUTTON, owned
    // by `owner`, destroys it and returns the item chosen, none when the menu was closed
    // without a choice.
    std::optional<MenuItem> ShowPopup(HWND owner, POINT screenPoint) const;

    // The real menu of the tree as it stands, the one ShowPopup shows: every visible item in
    // tree order, submenus where the tree has children. Raises ErrApiCallFailed when the
    // system makes no menu; nothing made so far is left behind.
    UniqueMenu Build() const;

    const MenuItemState& State(MenuItem item) const { return tree_.State(item); }
    // Each setter writes the tree; the popup shows it from its next opening on.
    void SetCaption(MenuItem item, std::wstring caption) {
        tree_.State(item).Caption = std::move(caption);
    }
    void SetChecked(MenuItem item, bool checked) { tree_.State(item).Checked = checked; }
    void SetEnabled(MenuItem item, bool enabled) { tree_.State(item).Enabled = enabled; }
    void SetVisible(MenuItem item, bool visible) { tree_.State(item).Visible = visible; }

    // Command ids of the real menu's items (submenus and separators carry one as well).
    static UINT CommandId(MenuItem item);
    static std::optional<MenuItem> ItemOfCommand(UINT id);

  private:
    MenuTree tree_;
};

}  // namespace tavolin
