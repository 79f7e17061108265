// The screen's resolution, which the windows and the library's OLE pictures both read. It
// stands here, below both, because the library may not use the windows' own folder
// (ui/shared), where the dpi of a single window is read (WindowDpi.h).
#pragma once

#include <windows.h>

namespace tavolin {

// The screen's pixels per inch along `axis` (LOGPIXELSX or LOGPIXELSY), or the system's
// default of 96 (USER_DEFAULT_SCREEN_DPI) when the screen does not say.
int ScreenPixelsPerInch(int axis);

// The screen's dpi (its pixels per inch down the screen): the one of every window on
// systems without a dpi per monitor.
UINT ScreenDpi();

}  // namespace tavolin
