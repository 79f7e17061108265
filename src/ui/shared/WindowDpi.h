// The dpi a window is shown at, and the system's metrics at a given dpi. Windows 10 (1607
// and later) and Wine answer per window and per dpi; older systems have one dpi for every
// window, the screen's (ScreenDpi, common/ScreenDpi.h), and these fall back to it. The newer
// functions are looked up at run time, so the program still starts where they are missing.
#pragma once

#include <windows.h>

#include "common/ScreenDpi.h"

namespace tavolin {

// The dpi of the monitor `hwnd` stands on (for a per-monitor aware program; the system's
// otherwise).
UINT WindowDpi(HWND hwnd);

// GetSystemMetrics(index) as it reads at `dpi`.
int SystemMetricForDpi(int index, UINT dpi);

}  // namespace tavolin
