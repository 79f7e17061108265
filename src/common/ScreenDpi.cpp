#include "common/ScreenDpi.h"

#include "common/Win32Handles.h"

namespace tavolin {

int ScreenPixelsPerInch(int axis) {
    const WindowDC screen;
    const int dpi = screen.get() ? GetDeviceCaps(screen.get(), axis) : 0;
    return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

UINT ScreenDpi() {
    return static_cast<UINT>(ScreenPixelsPerInch(LOGPIXELSY));
}

}  // namespace tavolin
