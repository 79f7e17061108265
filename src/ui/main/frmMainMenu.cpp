// The main window's popup menu: RefreshMenuState, the three triggers, the chosen item's
// dispatch and the exit command.
#include <string>

#include "library/clsIconLibrary.h"
#include "settings/DisplaySizes.h"
#include "settings/clsTavolinSettings.h"
#include "ui/main/KeyMap.h"
#include "ui/main/MainWindowTexts.h"
#include "ui/main/Palette.h"
#include "ui/main/PopupMenu.h"
#include "ui/main/frmMain.h"
#include "ui/shared/mdlAPIGeneral.h"

namespace tavolin {
namespace {

using enum MenuItem;

// The width a recent file's caption is shortened to, in pixels at 96 dpi: the font grows with
// the window's dpi, and so does the width, so every dpi shows as much of the path.
constexpr int kHistoryCaptionWidth = 200;

// A recent file's caption: shortened in the window's font at the window's dpi, measured on a
// device context fetched for this one call.
std::wstring HistoryCaption(const frmMain& form, const std::wstring& path) {
    const WindowDC dc(form.Hwnd());
    const SelectedObject font(dc.get(), form.Font());
    return CompactPathForMenu(dc.get(), path, form.DesignPixels(kHistoryCaptionWidth));
}

}  // namespace

void frmMain::RefreshMenuState() {
    PopupMenu& menu = Menu();
    const clsTavolinSettings& settings = Settings();
    const bool hasIcons = HasIcons();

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
        menu.SetCaption(firstHistory, kNoHistoryCaption);
        menu.SetEnabled(firstHistory, false);
    }

    menu.SetEnabled(mnuPopupFileSave, hasIcons);
    menu.SetEnabled(mnuPopupFileSaveAll, hasIcons);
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
        case mnuPopupFileSaveAll: mnuPopupFileSaveAll_Click(); break;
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
