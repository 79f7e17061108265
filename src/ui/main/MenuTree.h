// The popup menu as data: every item of the tree with its caption and its three flags.
// This model is the one place where an item's state lives between popups: the window layer
// builds the real menu from it each time the popup opens (leaving hidden items out, which
// Win32 menus do not know) and destroys it when the popup closes.
#pragma once

#include <string>
#include <vector>

#include "settings/DisplaySizes.h"
#include "settings/clsTavolinSettings.h"
#include "ui/main/Palette.h"

namespace tavolin {

// The items in tree order. Arrays ("...Item") name their element 0; the others follow it.
enum class MenuItem : int {
    mnuPopup,
    mnuPopupFile,
    mnuPopupFileOpen,
    mnuPopupFileHistory,
    mnuPopupFileHistoryItem,
    mnuPopupFileSave = mnuPopupFileHistoryItem + clsTavolinSettings::kHistorySlots,
    mnuPopupFileSaveAll,
    mnuPopupFileBar1,
    mnuPopupFileIconSize,
    mnuPopupFileIconSizeItem,
    mnuPopupEdit = mnuPopupFileIconSizeItem + 2,
    mnuPopupEditCopy,
    mnuPopupView,
    mnuPopupViewSize,
    mnuPopupViewSizeItem,
    mnuPopupViewSizeBar1 = mnuPopupViewSizeItem + kDisplaySizeCount,
    mnuPopupViewSizeStretch,
    mnuPopupViewBackColor,
    mnuPopupViewBackColorItem,
    mnuPopupViewBar1 = mnuPopupViewBackColorItem + kPaletteSize,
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
    MenuItem Parent;  // mnuPopup is its own parent
    int Index;        // the element's index in its array, -1 for a plain item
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

  private:
    std::vector<MenuItemState> states_;
};

}  // namespace tavolin
