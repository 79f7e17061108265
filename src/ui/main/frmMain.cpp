// The main window's classes, the creation of its controls and the routing of Win32
// messages to the event handlers. Every control is a real child window, so tools and
// screen readers see them.
#include "ui/main/frmMain.h"

#include <uxtheme.h>
#include <windowsx.h>

#include "common/ProgramLifetime.h"
#include "common/RaisedError.h"
#include "common/mdlAPIBase.h"
#include "resource.h"
#include "ui/main/DropTarget.h"
#include "ui/main/KeyMap.h"
#include "ui/main/MainWindowTexts.h"
#include "ui/main/PopupMenu.h"
#include "ui/shared/AppTitle.h"
#include "ui/shared/ErrorBox.h"
#include "ui/shared/UiFontAndColor.h"
#include "ui/shared/WindowDpi.h"

namespace tavolin {
namespace {

constexpr wchar_t kFormClass[] = L"TavolinMainWindow";
constexpr wchar_t kPictureBoxClass[] = L"TavolinPictureBox";

enum ControlId : int {
    kIdPicBox = 1,
    kIdPicDisp,
    kIdVsbSelIcon,
    kIdPicClipImage,
    kIdLblStatus,
};

// Fixed single border, system menu and minimise button; no maximise button, no sizing edge.
// The form's erase leaves its controls alone: painting over a control does not make it paint
// again, so after a dpi change, which makes the whole form invalid, the display would keep
// the form's background where the icon was.
constexpr DWORD kFormStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

HINSTANCE ModuleInstance() {
    return GetModuleHandleW(nullptr);
}

// The form's class and the picture boxes' differ in name and background only.
void RegisterWindowClass(const wchar_t* name, WNDPROC windowProc, HBRUSH background) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = ModuleInstance();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = name;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        RaiseApiError(GetLastError(), kCannotCreateWindowText);
}

void RegisterClasses(WNDPROC windowProc) {
    static bool registered = false;
    if (registered) return;
    RegisterWindowClass(kFormClass, windowProc, GetSysColorBrush(COLOR_BTNFACE));
    RegisterWindowClass(kPictureBoxClass, windowProc, nullptr);
    registered = true;
}

HWND CreateChild(const wchar_t* className, DWORD style, int x, int y, int width, int height,
                 HWND parent, int id, void* param) {
    HWND hwnd =
        CreateWindowExW(0, className, L"", WS_CHILD | style, x, y, width, height, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ModuleInstance(), param);
    if (!hwnd) RaiseApiError(GetLastError(), kCannotCreateWindowText);
    return hwnd;
}

HICON LoadFormIcon(int size) {
    return static_cast<HICON>(LoadImageW(ModuleInstance(), MAKEINTRESOURCEW(IDI_TAVOLIN),
                                         IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

// How whoever started the process asked its first window to appear (minimised from a
// shortcut, for example). SW_SHOWDEFAULT means the same on Windows, but Wine shows such a
// window normally, so the request is read here.
int StartUpShowCommand() {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    GetStartupInfoW(&startup);
    return (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWNORMAL;
}

// The background of a picture box other than the display: the outer box in the
// application-workspace colour, any other (the clipboard's work surface) in the button face.
void FillBoxBackground(HDC dc, HWND box, bool isOuterBox) {
    RECT area;
    GetClientRect(box, &area);
    FillRect(dc, &area, GetSysColorBrush(isOuterBox ? COLOR_APPWORKSPACE : COLOR_BTNFACE));
}

int MouseShiftState(WPARAM wp) {
    return ShiftState((wp & MK_SHIFT) != 0, (wp & MK_CONTROL) != 0, GetKeyState(VK_MENU) < 0);
}

}  // namespace

frmMain::frmMain(clsIconLibrary& library, clsTavolinSettings& settings, ProgramLifetime& lifetime)
    : library_(library),
      settings_(settings),
      lifetime_(lifetime),
      menu_(std::make_unique<PopupMenu>()) {}

frmMain::~frmMain() {
    RevokeDropTarget();
    if (hwnd_) DestroyWindow(hwnd_);
}

void frmMain::Load() {
    CreateControls();
    // A file named on the command line was loaded before the window knew its monitor.
    RemakePicturesForDpi();
    // The Load event: it installs no error handler, so errors reach start-up.
    InitializeWindow();
    ShowWindow(hwnd_, StartUpShowCommand());
    UpdateWindow(hwnd_);
    // What the first paint does not need comes right after it: the message loop's first look
    // at the queue puts the painted window on the screen, then takes this message, posted
    // before any input can be read.
    PostMessageW(hwnd_, kMsgAfterFirstPaint, 0, 0);
}

void frmMain::Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    // Every window closes at the end; hiding it now means no frame of it outlives the click.
    if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
    lifetime_.End(0);
}

void frmMain::ShowError(const std::wstring& description) const noexcept {
    ShowErrorBox(hwnd_, description);
}

void frmMain::ShowCurrentError() const noexcept {
    ShowCurrentErrorBox(hwnd_);
}

void frmMain::PreviewKeyMessage(const MSG& msg) {
    const int keyCode = static_cast<int>(msg.wParam);
    const bool keyDown = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    // GetKeyState answers for the moment this message was queued, not for now. Under Wine
    // each call is a round trip to the server, so the state is asked for only by the keys
    // whose meaning depends on it; for every other key any state gives the same answer.
    const int shift = !KeyDependsOnShift(keyCode, keyDown)
                          ? 0
                          : ShiftState(GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0,
                                       GetKeyState(VK_MENU) < 0);
    try {
        if (keyDown)
            Form_KeyDown(keyCode, shift);
        else
            Form_KeyUp(keyCode, shift);
    } catch (...) {
        ShowCurrentError();
    }
}

void frmMain::CreateControls() {
    RegisterClasses(&WindowProc);
    hwnd_ = CreateWindowExW(0, kFormClass, kAppTitle, kFormStyle, CW_USEDEFAULT, CW_USEDEFAULT, 200,
                            200, nullptr, nullptr, ModuleInstance(), this);
    if (!hwnd_) RaiseApiError(GetLastError(), kCannotCreateWindowText);
    dpi_ = WindowDpi(hwnd_);
    font_ = CreateUiFont(static_cast<int>(dpi_));
    LoadFormIcons();

    // Places for 96 dpi and the smallest display size; ArrangeControls derives the real ones
    // from the display size, and ApplyDesignSizes gives the scroll bar and the status line
    // their widths and heights at the window's dpi.
    picBox_ = CreateChild(kPictureBoxClass, WS_VISIBLE | WS_BORDER | WS_CLIPCHILDREN, 0, 0, 125,
                          108, hwnd_, kIdPicBox, this);
    picDisp_ = CreateChild(kPictureBoxClass, WS_VISIBLE, 0, 0, 96, 96, picBox_, kIdPicDisp, this);
    vsbSelIcon_ = CreateChild(L"SCROLLBAR", WS_VISIBLE | WS_DISABLED | SBS_VERT, 104, 0, 17, 96,
                              picBox_, kIdVsbSelIcon, nullptr);
    // The classic look: Wine draws each themed arrow button in about 2.5 ms, so a themed bar
    // made every step through the icons cost 5 ms against 0.2 ms for the classic one. (An
    // empty name is refused by Wine; a blank matches no theme class on either system.)
    SetWindowTheme(vsbSelIcon_, L" ", L" ");
    SCROLLINFO range{sizeof(range), SIF_RANGE | SIF_POS | SIF_PAGE, 0, 0, 0, 0, 0};
    SetScrollInfo(vsbSelIcon_, SB_CTL, &range, FALSE);
    picClipImage_ = CreateChild(kPictureBoxClass, 0, 136, 64, 32, 32, hwnd_, kIdPicClipImage, this);
    lblStatus_ =
        CreateChild(L"STATIC", WS_VISIBLE | SS_LEFT, 0, 120, 117, 16, hwnd_, kIdLblStatus, nullptr);
    SendMessageW(lblStatus_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    ApplyDesignSizes();
}

void frmMain::LoadFormIcons() {
    UniqueIcon big(LoadFormIcon(SystemMetricForDpi(SM_CXICON, dpi_)));
    UniqueIcon small(LoadFormIcon(SystemMetricForDpi(SM_CXSMICON, dpi_)));
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
    // The icons shown until now go only once the window has let go of them.
    bigIcon_ = std::move(big);
    smallIcon_ = std::move(small);
}

// The one procedure of the window and its picture boxes: every one of them carries the form
// from WM_NCCREATE to WM_NCDESTROY, and the form tells itself from its boxes by its handle.
LRESULT CALLBACK frmMain::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<frmMain*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        self = static_cast<frmMain*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        // The form is made first; its boxes are made while it already has its handle.
        if (!self->hwnd_) self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    const bool isForm = hwnd == self->hwnd_;
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        if (isForm) self->hwnd_ = nullptr;
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    // Once the program has ended no handler runs any more.
    if (self->lifetime_.Ended()) return DefWindowProcW(hwnd, msg, wp, lp);
    try {
        return isForm ? self->OnFormMessage(msg, wp, lp)
                      : self->OnPictureBoxMessage(hwnd, msg, wp, lp);
    } catch (...) {
        self->ShowCurrentError();
    }
    return 0;
}

LRESULT frmMain::OnFormMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CLOSE: Unload(); return 0;
        case WM_DPICHANGED:
            if (lp) Form_DpiChanged(LOWORD(wp), *reinterpret_cast<const RECT*>(lp));
            return 0;
        case kMsgShowErrorsAfterDrop: ShowErrorsAfterDrop(); return 0;
        case kMsgAfterFirstPaint: RegisterDropTarget(); return 0;
        case WM_GETMINMAXINFO: {
            // The window is exactly as large as its contents; the system's minimum tracking
            // size (wider than the 96-pixel layout on some systems) must not widen it.
            auto* info = reinterpret_cast<MINMAXINFO*>(lp);
            info->ptMinTrackSize = {1, 1};
            return 0;
        }
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

LRESULT frmMain::OnPictureBoxMessage(HWND box, UINT msg, WPARAM wp, LPARAM lp) {
    const bool isDisp = box == picDisp_ && box != nullptr;
    switch (msg) {
        case WM_ERASEBKGND:
            // The display paints every pixel itself from one buffer: erasing would flicker.
            if (!isDisp) FillBoxBackground(reinterpret_cast<HDC>(wp), box, box == picBox_);
            return 1;
        case WM_PAINT: {
            PaintScope paint(box);
            if (isDisp) picDisp_Paint(paint.Dc());
            return 0;
        }
        case WM_PRINTCLIENT:
            if (isDisp)
                picDisp_Paint(reinterpret_cast<HDC>(wp));
            else
                FillBoxBackground(reinterpret_cast<HDC>(wp), box, box == picBox_);
            return 0;
        case WM_VSCROLL:
            if (box == picBox_ && reinterpret_cast<HWND>(lp) == vsbSelIcon_ && vsbSelIcon_) {
                OnScrollNotification(LOWORD(wp));
                return 0;
            }
            break;
        case kMsgDragOver:
        case kMsgDragDrop:
            if (isDisp && lp) {
                OnDragMessage(msg, *reinterpret_cast<DragEvent*>(lp));
                return 0;
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            if (isDisp) {
                const int button = msg == WM_LBUTTONDOWN ? 1 : msg == WM_RBUTTONDOWN ? 2 : 4;
                picDisp_MouseDown(button, MouseShiftState(wp), static_cast<float>(GET_X_LPARAM(lp)),
                                  static_cast<float>(GET_Y_LPARAM(lp)));
                return 0;
            }
            break;
    }
    return DefWindowProcW(box, msg, wp, lp);
}

// The drop target's events. The handlers decide the effect; an error they raise refuses
// the drag and goes no further, since this runs inside OLE's drag loop.
void frmMain::OnDragMessage(UINT msg, DragEvent& drag) noexcept {
    try {
        if (msg == kMsgDragOver)
            picDisp_OLEDragOver(drag.data, drag.effect);
        else
            picDisp_OLEDragDrop(drag.data, drag.effect);
    } catch (...) {
        drag.failed = true;
    }
}

}  // namespace tavolin
