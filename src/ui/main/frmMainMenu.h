// The popup menu of the main window: the tree of items (MenuTree), the real Win32 menu that
// mirrors it, and showing it. frmMain's RefreshMenuState writes the items through this class
// and dispatches the item the popup returns; the menu knows nothing of the window.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "common/Win32Handles.h"
#include "ui/main/MenuTree.h"

namespace tavolin {

class frmMainMenu {
  public:
    // Builds the whole tree with its design captions and flags. Needs no window yet. Raises
    // ErrApiCallFailed when the system makes no menu; nothing made so far is left behind.
    frmMainMenu();
    frmMainMenu(const frmMainMenu&) = delete;
    frmMainMenu& operator=(const frmMainMenu&) = delete;

    // Once, while the window initialises: the display-size captions (their checks cleared),
    // the shortcut texts and the exit caption.
    void InitializeCaptions();

    // Shows the popup's items at `screenPoint` with TPM_RIGHTBUTTON, owned by `owner`, and
    // returns the item chosen, none when the menu was closed without a choice.
    std::optional<MenuItem> ShowPopup(HWND owner, POINT screenPoint) const;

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
    // The one owner of a submenu. While its item is shown the parent menu holds the submenu
    // too, and destroying the parent would destroy it with it; so the owner first takes the
    // item out of its parent, then destroys the submenu.
    class Submenu {
      public:
        explicit Submenu(HMENU parent);
        ~Submenu();
        Submenu(const Submenu&) = delete;
        Submenu& operator=(const Submenu&) = delete;
        HMENU get() const { return menu_.get(); }

      private:
        HMENU parent_;
        UniqueMenu menu_;
    };
    // The submenus by item (none for an item without children), ended children first, so
    // that each parent still exists when a child takes its item out of it.
    class Submenus {
      public:
        Submenus() : owners_(kMenuItemCount) {}
        ~Submenus();
        Submenus(const Submenus&) = delete;
        Submenus& operator=(const Submenus&) = delete;
        void Create(MenuItem item, HMENU parent);
        HMENU Of(MenuItem item) const;

      private:
        std::vector<std::optional<Submenu>> owners_;
    };

    HMENU ParentMenu(MenuItem item) const;
    void InsertReal(MenuItem item);
    void UpdateReal(MenuItem item);

    MenuTree tree_;
    UniqueMenu popup_;  // destroyed last, when no submenu hangs in it any more
    Submenus submenus_;
};

}  // namespace tavolin
