// The process entry point: prepares the thread for OLE (drag and drop and the clipboard
// need it) and the common controls, then runs the program.
#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>

#include <string>

#include "app/mdlMain.h"
#include "common/Win32Handles.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const tavolin::OleScope ole;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    // The argument part as the system splits it: everything after the program's own name,
    // which may be quoted and hold blanks.
    const wchar_t* arguments = PathGetArgsW(GetCommandLineW());
    if (!arguments) arguments = L"";
    // PathGetArgsW steps over one blank only; the rest of the blanks that separate the
    // program's name from its argument are no part of the argument either.
    while (*arguments == L' ') ++arguments;
    return tavolin::Main(arguments);
}
