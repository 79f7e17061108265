#include <cstdint>

#include "settings/DisplaySizes.h"
#include "settings/clsTavolinSettings.h"
#include "ui/main/KeyMap.h"
#include "ui/main/Palette.h"
#include "ui/main/frmMain.h"

namespace tavolin {

void frmMain::mnuPopupFileIconSizeItem_Click(std::int16_t index) {
    Settings().IconSize(index == 0 ? kIconSizeLarge : kIconSizeSmall);
    DrawCurrentIcon();
}

void frmMain::mnuPopupViewSizeItem_Click(std::int16_t index) {
    const int size = DisplaySize(index);
    clsTavolinSettings& settings = Settings();
    settings.DispWidth(size);
    settings.DispHeight(size);
    ArrangeControls();
    DrawCurrentIcon();
}

void frmMain::mnuPopupViewSizeStretch_Click() {
    clsTavolinSettings& settings = Settings();
    settings.Stretch(!settings.Stretch());
    DrawCurrentIcon();
}

void frmMain::mnuPopupViewBackColorItem_Click(std::int16_t index) {
    Settings().BackColor(PaletteColor(index));
    DrawCurrentIcon();
}

// The shortcuts call the items' own Click handlers whatever the items' enabled state; each
// handler makes its own test (no next icon at the end, no save without icons).
void frmMain::Form_KeyDown(int keyCode, int shift) {
    switch (KeyDownCommand(keyCode, shift)) {
        case KeyCommand::NextIcon: mnuPopupViewNext_Click(); break;
        case KeyCommand::PreviousIcon: mnuPopupViewPrev_Click(); break;
        case KeyCommand::Open: mnuPopupFileOpen_Click(); break;
        case KeyCommand::SaveAs: mnuPopupFileSave_Click(); break;
        case KeyCommand::Copy: mnuPopupEditCopy_Click(); break;
        case KeyCommand::OpenPopup:  // a key release's command (Form_KeyUp)
        case KeyCommand::None: break;
    }
}

}  // namespace tavolin
