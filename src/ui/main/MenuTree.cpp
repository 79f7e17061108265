#include "ui/main/MenuTree.h"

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
    auto add = [&d](MenuItem item, MenuItem parent, MenuItemState initial, int index = -1) {
        d.push_back({item, parent, index, std::move(initial)});
    };
    // The root is the menu-bar item that is never shown; only its items make the popup.
    add(mnuPopup, mnuPopup, {L"", false, true, false});
    add(mnuPopupFile, mnuPopup, Caption(L"ファイル(&F)"));
    add(mnuPopupFileOpen, mnuPopupFile, Caption(L"開く(&O)..."));
    add(mnuPopupFileHistory, mnuPopupFile, Caption(L"履歴(&R)"));
    add(Element(mnuPopupFileHistoryItem, 0), mnuPopupFileHistory, {L"", false, false, true}, 0);
    for (int k = 1; k < clsTavolinSettings::kHistorySlots; ++k)
        add(Element(mnuPopupFileHistoryItem, k), mnuPopupFileHistory, {L"", false, true, false}, k);
    add(mnuPopupFileSave, mnuPopupFile, Caption(L"名前を付けて保存(&S)..."));
    add(mnuPopupFileSaveAll, mnuPopupFile, Caption(L"すべてのサイズを保存(&A)..."));
    add(mnuPopupFileBar1, mnuPopupFile, Caption(L"-"));
    add(mnuPopupFileIconSize, mnuPopupFile, Caption(L"アイコンサイズ(&Z)"));
    add(Element(mnuPopupFileIconSizeItem, 0), mnuPopupFileIconSize, Caption(L"大(&L)"), 0);
    add(Element(mnuPopupFileIconSizeItem, 1), mnuPopupFileIconSize, Caption(L"小(&S)"), 1);
    add(mnuPopupEdit, mnuPopup, Caption(L"編集(&E)"));
    add(mnuPopupEditCopy, mnuPopupEdit, Caption(L"コピー(&C)"));
    add(mnuPopupView, mnuPopup, Caption(L"表示(&V)"));
    add(mnuPopupViewSize, mnuPopupView, Caption(L"サイズ(&Z)"));
    for (int i = 0; i < kDisplaySizeCount; ++i)
        add(Element(mnuPopupViewSizeItem, i), mnuPopupViewSize, kShown, i);
    add(mnuPopupViewSizeBar1, mnuPopupViewSize, Caption(L"-"));
    add(mnuPopupViewSizeStretch, mnuPopupViewSize, Caption(L"表示領域に合わせる(&S)"));
    add(mnuPopupViewBackColor, mnuPopupView, Caption(L"背景色(&C)"));
    for (int i = 0; i < kPaletteSize; ++i)
        add(Element(mnuPopupViewBackColorItem, i), mnuPopupViewBackColor,
            {std::wstring(PaletteCaption(i)), false, true, true}, i);
    add(mnuPopupViewBar1, mnuPopupView, Caption(L"-"));
    add(mnuPopupViewPrev, mnuPopupView, Caption(L"前へ(&P)"));
    add(mnuPopupViewNext, mnuPopupView, Caption(L"次へ(&N)"));
    add(mnuPopupBar1, mnuPopup, Caption(L"-"));
    add(mnuPopupAbout, mnuPopup, Caption(L"バージョン情報(&A)..."));
    add(mnuPopupExit, mnuPopup, Caption(L"終了(&X)"));
    return d;
}

const std::vector<MenuItemDefinition>& Definitions() {
    static const std::vector<MenuItemDefinition> definitions = BuildDefinitions();
    return definitions;
}

// Every MenuItem names an item: the enum and the definitions are one list.
size_t Slot(MenuItem item) {
    return static_cast<size_t>(item);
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

}  // namespace tavolin
