#include "ui/main/frmMain.h"

#include "ui/about/frmAbout.h"

namespace tavolin {

// The box is modal over the main window, which takes no input until it closes. An error
// here (the box could not be created) passes to the window's own handler.
void frmMain::mnuPopupAbout_Click() {
    ShowAboutBox(hwnd_);
}

}  // namespace tavolin
