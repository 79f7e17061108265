// The window's one-time initialisation and its layout. Every size derives from the display
// size; each step reads back what the previous one really produced, so the border width of
// the box (whatever the system draws) never needs to be known in advance.
#include "ui/main/frmMain.h"

#include <cmath>

#include "common/AppTitle.h"
#include "common/MessageTexts.h"
#include "common/mdlAPIBase.h"
#include "settings/DisplaySizes.h"
#include "settings/clsTavolinSettings.h"
#include "ui/main/frmMainMenu.h"

namespace tavolin {
namespace {

bool IsChildWindow(HWND hwnd) {
    return (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) != 0;
}

// The outer rectangle in the unit and coordinates of the container: the parent's client
// area for a control, the screen for a top-level window.
RECT OuterRect(HWND hwnd) {
    RECT rect;
    if (!GetWindowRect(hwnd, &rect)) RaiseApiError(GetLastError(), kLayoutFailedText);
    if (IsChildWindow(hwnd)) {
        SetLastError(0);
        MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&rect), 2);
    }
    return rect;
}

RECT InnerRect(HWND hwnd) {
    RECT rect;
    if (!GetClientRect(hwnd, &rect)) RaiseApiError(GetLastError(), kLayoutFailedText);
    return rect;
}

int Width(const RECT& r) {
    return r.right - r.left;
}
int Height(const RECT& r) {
    return r.bottom - r.top;
}

void MoveAndSize(HWND hwnd, int left, int top, int width, int height) {
    if (!SetWindowPos(hwnd, nullptr, left, top, width < 0 ? 0 : width, height < 0 ? 0 : height,
                      SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER))
        RaiseApiError(GetLastError(), kLayoutFailedText);
}

// Moves a control within its container and keeps its size.
void MoveTo(HWND hwnd, int left, int top) {
    const RECT outer = OuterRect(hwnd);
    MoveAndSize(hwnd, left, top, Width(outer), Height(outer));
}

}  // namespace

void frmMain::InitializeWindow() {
    clsTavolinSettings& settings = Settings();
    SetWindowTextW(hwnd_, kAppTitle);
    menu_->InitializeCaptions();
    settings.DispWidth(kDefaultDisplaySize);
    settings.DispHeight(kDefaultDisplaySize);
    ArrangeControls();
    ApplyLibrary();
    RefreshMenuState();
}

void frmMain::ArrangeControls() {
    const clsTavolinSettings& settings = Settings();
    // A minimised window has no inner area to measure.
    if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);

    MoveTo(picDisp_, 0, 0);
    SetClientSize(picDisp_, static_cast<float>(settings.DispWidth()),
                  static_cast<float>(settings.DispHeight()));
    const RECT disp = OuterRect(picDisp_);

    // Two moves, as the layout's steps have them: beside the display at the old height, then
    // to the display's height.
    const RECT scroll = OuterRect(vsbSelIcon_);
    MoveAndSize(vsbSelIcon_, Width(disp), 0, Width(scroll), Height(scroll));
    MoveAndSize(vsbSelIcon_, Width(disp), 0, Width(scroll), Height(disp));

    MoveTo(picBox_, 0, 0);
    SetClientSize(picBox_, static_cast<float>(Width(disp) + Width(OuterRect(vsbSelIcon_))),
                  static_cast<float>(Height(disp)));
    const RECT box = OuterRect(picBox_);

    const RECT status = OuterRect(lblStatus_);
    MoveAndSize(lblStatus_, 0, Height(box), Width(box), Height(status));

    SetClientSize(hwnd_, static_cast<float>(Width(box)),
                  static_cast<float>(Height(box) + Height(OuterRect(lblStatus_))));
}

void frmMain::SetClientSize(HWND target, float width, float height) {
    // Every window here measures its inner area in pixels, and so does the unit of its outer
    // size (its container's, or the screen's for the window itself): the unit conversions of
    // the steps are the identity, and the sums below stay exact.
    const RECT outer = OuterRect(target);
    const RECT inner = InnerRect(target);
    const float newWidth =
        static_cast<float>(Width(outer)) + (width - static_cast<float>(Width(inner)));
    const float newHeight =
        static_cast<float>(Height(outer)) + (height - static_cast<float>(Height(inner)));
    MoveAndSize(target, outer.left, outer.top, static_cast<int>(std::lround(newWidth)),
                static_cast<int>(std::lround(newHeight)));
}

}  // namespace tavolin
