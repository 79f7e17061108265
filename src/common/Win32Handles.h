// The program's owners of Win32 handles, one alias per kind of handle, and the guards of
// the calls that are undone with more than the handle: a DC's window, a DC's old object, a
// paint, the open clipboard, a storage medium, the thread's OLE, the busy cursor.
//
// Every closer and guard puts back the thread's last error: an owner that goes out of
// scope between a failed call and the GetLastError that reports it must not change the
// code the user is shown.
#pragma once

#include <windows.h>
#include <ole2.h>

#include "common/Unique.h"

namespace tavolin {

// Puts the thread's last error back as it was when the guard was made: every closer below
// runs inside one.
class LastErrorKept {
  public:
    LastErrorKept() noexcept : lastError_(GetLastError()) {}
    ~LastErrorKept() { SetLastError(lastError_); }
    LastErrorKept(const LastErrorKept&) = delete;
    LastErrorKept& operator=(const LastErrorKept&) = delete;

  private:
    DWORD lastError_;
};

// Runs `Close` on `handle` and leaves the thread's last error as it was.
template <auto Close, class T>
void CloseKeepingLastError(T handle) noexcept {
    const LastErrorKept kept;
    Close(handle);
}

// The owner of a handle that `Close` frees, keeping the last error.
template <class T, auto Close>
using Win32Unique = Unique<T, &CloseKeepingLastError<Close, T>>;

using UniqueIcon = Win32Unique<HICON, &DestroyIcon>;
// DeleteObject takes an HGDIOBJ; each GDI handle converts to it, so one closer serves all.
using UniqueBitmap = Win32Unique<HBITMAP, &DeleteObject>;
using UniqueBrush = Win32Unique<HBRUSH, &DeleteObject>;
using UniqueFont = Win32Unique<HFONT, &DeleteObject>;
using UniqueMemDC = Win32Unique<HDC, &DeleteDC>;  // CreateCompatibleDC only; GetDC has WindowDC
using UniqueMenu = Win32Unique<HMENU, &DestroyMenu>;
using UniqueKey = Win32Unique<HKEY, &RegCloseKey>;
// Holds null, never INVALID_HANDLE_VALUE: a failed CreateFileW is checked before it is kept.
using UniqueHandle = Win32Unique<HANDLE, &CloseHandle>;

// A window's device context from GetDC, released on every path; the screen's for a null
// window. get() is null when GetDC failed, and the last error is then GetDC's.
class WindowDC {
  public:
    explicit WindowDC(HWND hwnd = nullptr) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
    ~WindowDC() {
        const LastErrorKept kept;
        if (dc_) ReleaseDC(hwnd_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC get() const { return dc_; }

  private:
    HWND hwnd_;
    HDC dc_;
};

// Keeps `object` selected into `dc` for the guard's life and then selects the old one back.
// Nothing is selected for a null DC or object; false when nothing was. Not for regions,
// whose SelectObject returns no old object.
class SelectedObject {
  public:
    SelectedObject(HDC dc, HGDIOBJ object)
        : dc_(dc), old_(dc && object ? SelectObject(dc, object) : nullptr) {}
    ~SelectedObject() {
        const LastErrorKept kept;
        if (old_) SelectObject(dc_, old_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    explicit operator bool() const { return old_ != nullptr; }

  private:
    HDC dc_;
    HGDIOBJ old_;
};

// BeginPaint's pair: EndPaint runs even when drawing raises, so a failed paint is not
// asked for again and again while its message box is up.
class PaintScope {
  public:
    explicit PaintScope(HWND hwnd) : hwnd_(hwnd) { BeginPaint(hwnd_, &paint_); }
    ~PaintScope() {
        const LastErrorKept kept;
        EndPaint(hwnd_, &paint_);
    }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC Dc() const { return paint_.hdc; }

  private:
    HWND hwnd_;
    PAINTSTRUCT paint_{};
};

// The clipboard, opened for `owner` and closed again on every path. False when it could
// not be opened (another program holds it); the last error is then OpenClipboard's.
class ClipboardScope {
  public:
    explicit ClipboardScope(HWND owner) : open_(OpenClipboard(owner) != FALSE) {}
    ~ClipboardScope() {
        const LastErrorKept kept;
        if (open_) CloseClipboard();
    }
    ClipboardScope(const ClipboardScope&) = delete;
    ClipboardScope& operator=(const ClipboardScope&) = delete;
    explicit operator bool() const { return open_; }

  private:
    bool open_;
};

// The storage of one IDataObject::GetData answer, released exactly once: pass put() to
// GetData, read get() afterwards.
class StorageMedium {
  public:
    StorageMedium() = default;
    ~StorageMedium() {
        const LastErrorKept kept;
        if (taken_) ReleaseStgMedium(&medium_);
    }
    StorageMedium(const StorageMedium&) = delete;
    StorageMedium& operator=(const StorageMedium&) = delete;
    STGMEDIUM* put() {
        taken_ = true;
        return &medium_;
    }
    const STGMEDIUM& get() const { return medium_; }

  private:
    STGMEDIUM medium_{};
    bool taken_ = false;
};

// Balances one OleInitialize on this thread. S_FALSE (the thread was ready already) counts
// as success and needs its OleUninitialize too; a failure (another apartment model) needs
// none.
class OleScope {
  public:
    OleScope() : initialized_(SUCCEEDED(OleInitialize(nullptr))) {}
    ~OleScope() {
        const LastErrorKept kept;
        if (initialized_) OleUninitialize();
    }
    OleScope(const OleScope&) = delete;
    OleScope& operator=(const OleScope&) = delete;

  private:
    bool initialized_;
};

// The system's busy cursor for as long as the guard lives; the previous cursor comes back
// after it, before any message about the work is shown.
class BusyCursor {
  public:
    BusyCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~BusyCursor() { SetCursor(previous_); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

  private:
    HCURSOR previous_;
};

// The header of a 32 bpp BI_RGB DIB of `width` by `height` whose rows run top-down, the
// layout of BGRA pixel arrays (negative height).
inline BITMAPINFO TopDown32BitmapInfo(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

}  // namespace tavolin
