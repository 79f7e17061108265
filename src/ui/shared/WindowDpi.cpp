#include "ui/shared/WindowDpi.h"

#include "ui/shared/DpiScale.h"

namespace tavolin {
namespace {

// A screen that does not say its dpi reads as the system's default, at which the windows'
// lengths are exact.
static_assert(kDesignDpi == USER_DEFAULT_SCREEN_DPI);

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);

// user32 is loaded in every process that has windows; what it lacks stays null.
template <typename Fn>
Fn User32Function(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                  : nullptr;
}

}  // namespace

UINT WindowDpi(HWND hwnd) {
    static const auto getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
    if (getDpiForWindow && hwnd) {
        if (const UINT dpi = getDpiForWindow(hwnd)) return dpi;
    }
    return ScreenDpi();
}

int SystemMetricForDpi(int index, UINT dpi) {
    static const auto getSystemMetricsForDpi =
        User32Function<GetSystemMetricsForDpiFn>("GetSystemMetricsForDpi");
    if (getSystemMetricsForDpi) return getSystemMetricsForDpi(index, dpi);
    return ScaleRounded(GetSystemMetrics(index), static_cast<int>(dpi),
                        static_cast<int>(ScreenDpi()));
}

}  // namespace tavolin
