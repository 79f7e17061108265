// The window's one-time initialisation and its layout. Every size derives from the display
// size; each step reads back what the previous one really produced, so the border width of
// the box (whatever the system draws) never needs to be known in advance.
//
// The window's design lengths (ui/shared/DpiScale.h) are the display sizes, in pixels at
// 96 dpi, and kScrollBarWidthTwips and kStatusLineHeightTwips below; the window turns them
// into pixels at its own dpi, so at every dpi it keeps its proportions and the status text
// fits its line.
#include "ui/main/frmMain.h"

#include <cmath>

#include "common/mdlAPIBase.h"
#include "library/clsIconLibrary.h"
#include "settings/clsTavolinSettings.h"
#include "ui/main/MainWindowTexts.h"
#include "ui/main/PopupMenu.h"
#include "ui/main/ReachableIcons.h"
#include "ui/shared/AppTitle.h"
#include "ui/shared/DpiScale.h"
#include "ui/shared/UiFontAndColor.h"
#include "ui/shared/WindowDpi.h"

namespace tavolin {
namespace {

// The scroll bar's width and the status line's height, in twips (17 and 16 pixels at
// 96 dpi): the two sizes ArrangeControls keeps rather than computes.
constexpr int kScrollBarWidthTwips = 255;
constexpr int kStatusLineHeightTwips = 240;

// The height of a line of text in `font` (the cell, internal leading included).
int TextHeightOf(HWND hwnd, HFONT font) {
    const WindowDC dc(hwnd);
    if (!dc.get() || !font) return 0;
    const SelectedObject selected(dc.get(), font);
    TEXTMETRICW metrics{};
    return GetTextMetricsW(dc.get(), &metrics) ? static_cast<int>(metrics.tmHeight) : 0;
}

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

// Moves a control within its container and keeps its size. A control already there is left
// alone: under Wine every SetWindowPos is a round trip to the server and a few messages, 0.3
// to 1 ms for a child window, even one that changes nothing.
void MoveTo(HWND hwnd, int left, int top) {
    const RECT outer = OuterRect(hwnd);
    if (outer.left == left && outer.top == top) return;
    MoveAndSize(hwnd, left, top, Width(outer), Height(outer));
}

}  // namespace

void frmMain::InitializeWindow() {
    clsTavolinSettings& settings = Settings();
    SetWindowTextW(hwnd_, kAppTitle);
    menu_->InitializeCaptions();
    settings.ResetDisplaySize();
    ArrangeControls();
    ApplyLibrary();
    RefreshMenuState();
}

void frmMain::ArrangeControls() {
    const clsTavolinSettings& settings = Settings();
    // A minimised window has no inner area to measure.
    if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);

    MoveTo(picDisp_, 0, 0);
    SetClientSize(picDisp_, static_cast<float>(DesignPixels(settings.DispWidth())),
                  static_cast<float>(DesignPixels(settings.DispHeight())));
    const RECT disp = OuterRect(picDisp_);

    // Beside the display and as high as it, in one move, made only when it changes anything:
    // a child's move costs a repaint of it even when its place stays the same.
    const RECT scroll = OuterRect(vsbSelIcon_);
    if (scroll.left != Width(disp) || scroll.top != 0 || Height(scroll) != Height(disp))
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

int frmMain::DesignPixels(int pixelsAt96) const {
    return DesignPixelsAt(pixelsAt96, static_cast<int>(dpi_));
}

IconSizes frmMain::IconSizesAtDpi() const {
    return {SystemMetricForDpi(SM_CXICON, dpi_), SystemMetricForDpi(SM_CYICON, dpi_),
            SystemMetricForDpi(SM_CXSMICON, dpi_), SystemMetricForDpi(SM_CYSMICON, dpi_)};
}

void frmMain::ApplyDesignSizes() {
    const int dpi = static_cast<int>(dpi_);
    const RECT scroll = OuterRect(vsbSelIcon_);
    MoveAndSize(vsbSelIcon_, scroll.left, scroll.top, TwipsToPixels(kScrollBarWidthTwips, dpi),
                Height(scroll));
    const RECT status = OuterRect(lblStatus_);
    MoveAndSize(lblStatus_, status.left, status.top, Width(status),
                TextLineHeight(kStatusLineHeightTwips, dpi, TextHeightOf(lblStatus_, font_.get())));
}

void frmMain::RemakePicturesForDpi() {
    clsIconLibrary& library = IconLibrary();
    const IconSizes wanted = IconSizesAtDpi();
    if (HasIcons() && library.Sizes() != wanted) library.RemakeAt(wanted, kMaxReachableIcons);
}

void frmMain::Form_DpiChanged(UINT dpi, const RECT& suggested) {
    if (dpi == 0 || dpi == dpi_) return;
    dpi_ = dpi;
    if (UniqueFont font = CreateUiFont(static_cast<int>(dpi))) {
        SendMessageW(lblStatus_, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
        font_ = std::move(font);  // the label has let go of the old one
    }
    LoadFormIcons();
    MoveAndSize(hwnd_, suggested.left, suggested.top, Width(suggested), Height(suggested));
    ApplyDesignSizes();
    // Pictures that cannot be made again stay; the display draws them at its new size.
    RemakePicturesForDpi();
    // Lays the window out at the new dpi around the suggested place, keeps the current
    // icon (the scroll bar keeps its position) and draws it.
    ApplyLibrary();
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void frmMain::SetClientSize(HWND target, float width, float height) {
    // Every window here measures its inner area in pixels, and so does the unit of its outer
    // size (its container's, or the screen's for the window itself): converting between the
    // two changes nothing, and the sums below stay exact.
    const RECT outer = OuterRect(target);
    const RECT inner = InnerRect(target);
    const float newWidth =
        static_cast<float>(Width(outer)) + (width - static_cast<float>(Width(inner)));
    const float newHeight =
        static_cast<float>(Height(outer)) + (height - static_cast<float>(Height(inner)));
    const int newOuterWidth = static_cast<int>(std::lround(newWidth));
    const int newOuterHeight = static_cast<int>(std::lround(newHeight));
    // A window that already has the size is left alone, as MoveTo leaves one in place.
    if (newOuterWidth == Width(outer) && newOuterHeight == Height(outer)) return;
    MoveAndSize(target, outer.left, outer.top, newOuterWidth, newOuterHeight);
}

}  // namespace tavolin
