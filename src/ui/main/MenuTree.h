// The popup menu as data: every item of the tree with its caption and its three flags.
// Win32 menus know no hidden items, so this model is the one place where an item's state
// lives; the window layer mirrors it into the real menu, leaving hidden items out.
#pragma once

#include <string>
#include <vector>

namespace tavolin {

// The items in tree order. Arrays ("...Item") name their element 0; the others follow it.
enum class MenuItem : int {
    mnuPopup,
    mnuPopupFile,
    mnuPopupFileOpen,
    mnuPopupFileHistory,
    mnuPopupFileHistoryItem,
    mnuPopupFileSave = mnuPopupFileHistoryItem + 5,
    mnuPopupFileBar1,
    mnuPopupFileIconSize,
    mnuPopupFileIconSizeItem,
    mnuPopupEdit = mnuPopupFileIconSizeItem + 2,
    mnuPopupEditCopy,
    mnuPopupView,
    mnuPopupViewSize,
    mnuPopupViewSizeItem,
    mnuPopupViewSizeBar1 = mnuPopupViewSizeItem + 3,
    mnuPopupViewSizeStretch,
    mnuPopupViewBackColor,
    mnuPopupViewBackColorItem,
    mnuPopupViewBar1 = mnuPopupViewBackColorItem + 16,
    mnuPopupViewPrev,
    mnuPopupViewNext,
    mnuPopupBar1,
    mnuPopupAbout,
    mnuPopupExit,
};

inline constexpr int kMenuItemCount = static_cast<int>(MenuItem::mnuPopupExit) + 1;

// Element `index` of the array whose element 0 is `array`.
constexpr MenuItem Element(MenuItem array, int index) {
    return static_cast<MenuItem>(static_cast<int>(array) + index);
}

struct MenuItemState {
    std::wstring Caption;
    bool Checked = false;
    bool Enabled = true;
    bool Visible = true;
};

struct MenuItemDefinition {
    MenuItem Item;
    MenuItem Parent;      // mnuPopup is its own parent
    const wchar_t* Name;  // for messages of the tests
    int Index;            // the element's index in its array, -1 for a plain item
    MenuItemState Initial;
};

class MenuTree {
  public:
    MenuTree();

    static const MenuItemDefinition& Definition(MenuItem item);
    // The array's element 0 and the element's index, for the shared Click handlers.
    static MenuItem ArrayOf(MenuItem item);
    static bool IsSeparator(MenuItem item);
    static bool HasChildren(MenuItem item);
    static std::vector<MenuItem> Children(MenuItem parent);

    const MenuItemState& State(MenuItem item) const;
    MenuItemState& State(MenuItem item);

    // Where the item stands in its parent's real menu: the number of visible siblings
    // before it.
    int VisiblePosition(MenuItem item) const;

  private:
    std::vector<MenuItemState> states_;
};

}  // namespace tavolin
