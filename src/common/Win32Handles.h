// The program's owners of Win32 handles, one alias per kind of handle, and the guards of
// the calls that are undone with more than the handle (a DC's window, a DC's old object).
#pragma once

#include <windows.h>

#include "common/Unique.h"

namespace tavolin {

using UniqueIcon = Unique<HICON, &DestroyIcon>;
// DeleteObject takes an HGDIOBJ; each GDI handle converts to it, so one closer serves all.
using UniqueBitmap = Unique<HBITMAP, &DeleteObject>;
using UniqueBrush = Unique<HBRUSH, &DeleteObject>;
using UniqueFont = Unique<HFONT, &DeleteObject>;
using UniqueGdiObject = Unique<HGDIOBJ, &DeleteObject>;
using UniqueMemDC = Unique<HDC, &DeleteDC>;  // CreateCompatibleDC only; GetDC has WindowDC
using UniqueMenu = Unique<HMENU, &DestroyMenu>;
using UniqueKey = Unique<HKEY, &RegCloseKey>;
// Holds null, never INVALID_HANDLE_VALUE: a failed CreateFileW is checked before it is kept.
using UniqueHandle = Unique<HANDLE, &CloseHandle>;

// A window's device context from GetDC, released on every path; the screen's for a null
// window. get() is null when GetDC failed, and the last error is then GetDC's.
class WindowDC {
  public:
    explicit WindowDC(HWND hwnd = nullptr) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
    ~WindowDC() {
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
        if (old_) SelectObject(dc_, old_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    explicit operator bool() const { return old_ != nullptr; }

  private:
    HDC dc_;
    HGDIOBJ old_;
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
