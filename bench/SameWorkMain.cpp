// The step's and the display-size change's reference as a program of its own, so that a
// benchmark in another process times it exactly as it times the program: the same-work
// window, its status line written before the frame (as the program does), in the program's
// font, run by a plain message loop. Closes on WM_CLOSE.
//
// usage: bench_samework COUNT SIZE LEFT TOP
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <cstdlib>

#include "SameWorkWindow.h"
#include "ui/shared/UiFontAndColor.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!args || argc < 5) return 2;
    const int count = _wtoi(args[1]);
    const int size = _wtoi(args[2]);
    const int left = _wtoi(args[3]);
    const int top = _wtoi(args[4]);
    LocalFree(args);
    if (count <= 0 || size <= 0) return 2;
    const tavolin::UniqueFont font = tavolin::CreateUiFont();
    tavolin::bench::SameWorkWindow window(count, size, font.get(), left, top, true);
    MSG msg;
    while (IsWindow(window.Hwnd()) && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
