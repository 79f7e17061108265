#include "ui/main/MenuTree.h"

#include "common/RaisedError.h"
#include "ui/main/Palette.h"

namespace tavolin {
namespace {

using enum MenuItem;

const MenuItemState kShown{};
MenuItemState Caption(const wchar_t* caption) {
    return {caption, false, true, true};
}

std::vector<MenuItemDefinition> BuildDefinitions() {
    std::vector<MenuItemDefinition> d;
    auto add = [&d](MenuItem item, MenuItem parent, const wchar_t* name, MenuItemState initial,
                    int index = -1) {
        d.push_back({item, parent, name, index, std::move(initial)});
    };
    // The root is the menu-bar item that is never shown; only its items make the popup.
    add(mnuPopup, mnuPopup, L"mnuPopup", {L"", false, true, false});
    add(mnuPopupFile, mnuPopup, L"mnuPopupFile", Caption(L"ファイル(&F)"));
    add(mnuPopupFileOpen, mnuPopupFile, L"mnuPopupFileOpen", Caption(L"開く(&O)..."));
    add(mnuPopupFileHistory, mnuPopupFile, L"mnuPopupFileHistory", Caption(L"履歴(&R)"));
    add(Element(mnuPopupFileHistoryItem, 0), mnuPopupFileHistory, L"mnuPopupFileHistoryItem",
        {L"", false, false, true}, 0);
    for (int k = 1; k < 5; ++k)
        add(Element(mnuPopupFileHistoryItem, k), mnuPopupFileHistory, L"mnuPopupFileHistoryItem",
            {L"", false, true, false}, k);
    add(mnuPopupFileSave, mnuPopupFile, L"mnuPopupFileSave", Caption(L"名前を付けて保存(&S)..."));
    add(mnuPopupFileBar1, mnuPopupFile, L"mnuPopupFileBar1", Caption(L"-"));
    add(mnuPopupFileIconSize, mnuPopupFile, L"mnuPopupFileIconSize",
        Caption(L"アイコンサイズ(&Z)"));
    add(Element(mnuPopupFileIconSizeItem, 0), mnuPopupFileIconSize, L"mnuPopupFileIconSizeItem",
        Caption(L"大(&L)"), 0);
    add(Element(mnuPopupFileIconSizeItem, 1), mnuPopupFileIconSize, L"mnuPopupFileIconSizeItem",
        Caption(L"小(&S)"), 1);
    add(mnuPopupEdit, mnuPopup, L"mnuPopupEdit", Caption(L"編集(&E)"));
    add(mnuPopupEditCopy, mnuPopupEdit, L"mnuPopupEditCopy", Caption(L"コピー(&C)"));
    add(mnuPopupView, mnuPopup, L"mnuPopupView", Caption(L"表示(&V)"));
    add(mnuPopupViewSize, mnuPopupView, L"mnuPopupViewSize", Caption(L"サイズ(&Z)"));
    for (int i = 0; i < 3; ++i)
        add(Element(mnuPopupViewSizeItem, i), mnuPopupViewSize, L"mnuPopupViewSizeItem", kShown, i);
    add(mnuPopupViewSizeBar1, mnuPopupViewSize, L"mnuPopupViewSizeBar1", Caption(L"-"));
    add(mnuPopupViewSizeStretch, mnuPopupViewSize, L"mnuPopupViewSizeStretch",
        Caption(L"表示領域に合わせる(&S)"));
    add(mnuPopupViewBackColor, mnuPopupView, L"mnuPopupViewBackColor", Caption(L"背景色(&C)"));
    for (int i = 0; i < kPaletteSize; ++i)
        add(Element(mnuPopupViewBackColorItem, i), mnuPopupViewBackColor,
            L"mnuPopupViewBackColorItem", {std::wstring(PaletteCaption(i)), false, true, true}, i);
    add(mnuPopupViewBar1, mnuPopupView, L"mnuPopupViewBar1", Caption(L"-"));
    add(mnuPopupViewPrev, mnuPopupView, L"mnuPopupViewPrev", Caption(L"前へ(&P)"));
    add(mnuPopupViewNext, mnuPopupView, L"mnuPopupViewNext", Caption(L"次へ(&N)"));
    add(mnuPopupBar1, mnuPopup, L"mnuPopupBar1", Caption(L"-"));
    add(mnuPopupAbout, mnuPopup, L"mnuPopupAbout", Caption(L"バージョン情報(&A)..."));
    add(mnuPopupExit, mnuPopup, L"mnuPopupExit", Caption(L"終了(&X)"));
    return d;
}

const std::vector<MenuItemDefinition>& Definitions() {
    static const std::vector<MenuItemDefinition> definitions = BuildDefinitions();
    return definitions;
}

size_t Slot(MenuItem item) {
    const int n = static_cast<int>(item);
    if (n < 0 || n >= kMenuItemCount) RaiseStandardError(kErrSubscriptOutOfRange);
    return static_cast<size_t>(n);
}

}  // namespace

MenuTree::MenuTree() {
    for (const MenuItemDefinition& definition : Definitions())
        states_.push_back(definition.Initial);
}

const MenuItemDefinition& MenuTree::Definition(MenuItem item) {
    return Definitions()[Slot(item)];
}

MenuItem MenuTree::ArrayOf(MenuItem item) {
    const MenuItemDefinition& d = Definition(item);
    return d.Index < 0 ? item : Element(item, -d.Index);
}

bool MenuTree::IsSeparator(MenuItem item) {
    return Definition(item).Initial.Caption == L"-";
}

bool MenuTree::HasChildren(MenuItem item) {
    for (const MenuItemDefinition& d : Definitions())
        if (d.Parent == item && d.Item != item) return true;
    return false;
}

std::vector<MenuItem> MenuTree::Children(MenuItem parent) {
    std::vector<MenuItem> children;
    for (const MenuItemDefinition& d : Definitions())
        if (d.Parent == parent && d.Item != parent) children.push_back(d.Item);
    return children;
}

const MenuItemState& MenuTree::State(MenuItem item) const {
    return states_[Slot(item)];
}

MenuItemState& MenuTree::State(MenuItem item) {
    return states_[Slot(item)];
}

int MenuTree::VisiblePosition(MenuItem item) const {
    const MenuItem parent = Definition(item).Parent;
    int position = 0;
    for (MenuItem sibling : Children(parent)) {
        if (sibling == item) break;
        if (State(sibling).Visible) ++position;
    }
    return position;
}

}  // namespace tavolin
