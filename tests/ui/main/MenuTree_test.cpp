#include "ui/main/MenuTree.h"

#include <gtest/gtest.h>

namespace tavolin {
namespace {

using enum MenuItem;

TEST(MenuTree, ArrayElementsKnowTheirArrayAndIndex) {
    struct Case {
        MenuItem array;
        int elements;
    };
    for (const Case& c : {Case{mnuPopupFileHistoryItem, 5}, Case{mnuPopupFileIconSizeItem, 2},
                          Case{mnuPopupViewSizeItem, 3}, Case{mnuPopupViewBackColorItem, 16}}) {
        for (int i = 0; i < c.elements; ++i) {
            const MenuItem element = Element(c.array, i);
            SCOPED_TRACE(static_cast<int>(element));
            EXPECT_EQ(MenuTree::ArrayOf(element), c.array);
            EXPECT_EQ(MenuTree::Definition(element).Index, i);
            EXPECT_EQ(MenuTree::Definition(element).Item, element);
        }
        // The item after the last element is no longer part of the array.
        EXPECT_EQ(MenuTree::Definition(Element(c.array, c.elements)).Index, -1);
    }
}

// The items are looked up by their enum value, and the real menu is built (and its submenus
// ended, children first) in the order of the definitions.
TEST(MenuTree, EveryDefinitionSitsAtItsOwnIndexAfterItsParent) {
    for (int n = 0; n < kMenuItemCount; ++n) {
        const auto item = static_cast<MenuItem>(n);
        const MenuItemDefinition& d = MenuTree::Definition(item);
        SCOPED_TRACE(n);
        EXPECT_EQ(d.Item, item) << "definition of item " << n << " is for "
                                << static_cast<int>(d.Item);
        if (item != mnuPopup) {
            EXPECT_LT(static_cast<int>(d.Parent), n);
        }
    }
}

TEST(MenuTree, StartsAsDesigned) {
    const MenuTree tree;
    EXPECT_FALSE(tree.State(Element(mnuPopupFileHistoryItem, 0)).Enabled);
    EXPECT_TRUE(tree.State(Element(mnuPopupFileHistoryItem, 0)).Visible);
    for (int k = 1; k < 5; ++k)
        EXPECT_FALSE(tree.State(Element(mnuPopupFileHistoryItem, k)).Visible);
    EXPECT_FALSE(tree.State(mnuPopup).Visible);
    EXPECT_TRUE(MenuTree::IsSeparator(mnuPopupViewSizeBar1));
    EXPECT_FALSE(MenuTree::IsSeparator(mnuPopupViewSizeStretch));
    EXPECT_TRUE(MenuTree::HasChildren(mnuPopupViewBackColor));
    EXPECT_FALSE(MenuTree::HasChildren(mnuPopupViewPrev));
    const std::vector<MenuItem> top = MenuTree::Children(mnuPopup);
    const std::vector<MenuItem> want = {mnuPopupFile, mnuPopupEdit,  mnuPopupView,
                                        mnuPopupBar1, mnuPopupAbout, mnuPopupExit};
    EXPECT_EQ(top, want);
    EXPECT_EQ(tree.State(Element(mnuPopupViewBackColorItem, 7)).Caption, L"暗い白");
}

}  // namespace
}  // namespace tavolin
