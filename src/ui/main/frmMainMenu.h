// The popup menu of the main window: the tree of items (MenuTree), the real Win32 menu that
// mirrors it, and showing it. frmMain's RefreshMenuState writes the items through this class.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "common/Win32Handles.h"
#include "ui/main/MenuTree.h"

namespace tavolin {

class frmMain;

class frmMainMenu {
  public:
    // Builds the whole tree with its design captions and flags. Needs no window yet.
    explicit frmMainMenu(frmMain& form);
    ~frmMainMenu();
    frmMainMenu(const frmMainMenu&) = delete;
    frmMainMenu& operator=(const frmMainMenu&) = delete;

    // Step 3 of InitializeWindow, once: the display-size captions (their checks cleared),
    // the shortcut texts and the exit caption.
    void InitializeCaptions();

    // Shows the popup's items at `screenPoint` with TPM_RIGHTBUTTON, owned by the main
    // window, and runs the chosen item's Click handler before returning.
    void ShowPopup(POINT screenPoint);

    // mnuPopup's real menu: its items are the popup's. Owned by this object.
    HMENU Handle() const { return popup_.get(); }
    // The real submenu of an item that has children, nullptr for any other item.
    HMENU SubmenuOf(MenuItem item) const;

    const MenuItemState& State(MenuItem item) const { return tree_.State(item); }
    // Each setter updates the model and the real menu at once.
    void SetCaption(MenuItem item, const std::wstring& caption);
    void SetChecked(MenuItem item, bool checked);
    void SetEnabled(MenuItem item, bool enabled);
    void SetVisible(MenuItem item, bool visible);

    // Command ids of the real menu's items (submenus and separators carry one as well).
    static UINT CommandId(MenuItem item);
    static std::optional<MenuItem> ItemOfCommand(UINT id);

  private:
    HMENU ParentMenu(MenuItem item) const;
    void InsertReal(MenuItem item);
    void UpdateReal(MenuItem item);

    frmMain& form_;
    MenuTree tree_;
    UniqueMenu popup_;
    // Submenus by item; each is owned by its parent's menu while shown there and by this
    // vector's owner otherwise (see the destructor).
    std::vector<HMENU> submenus_;
};

}  // namespace tavolin
