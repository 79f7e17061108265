#include "app/mdlMain.h"

#include <memory>
#include <new>
#include <stdexcept>

#include "common/RaisedError.h"
#include "common/mdlGeneral.h"
#include "library/clsIconLibrary.h"
#include "settings/clsTavolinSettings.h"
#include "ui/main/frmMain.h"

namespace tavolin {
namespace {

std::unique_ptr<clsIconLibrary> gIconLibrary;
std::unique_ptr<clsTavolinSettings> gSettings;
std::unique_ptr<frmMain> gMainWindow;
bool gEnded = false;
int gExitStatus = 0;

// Start-up errors carry no owner: no window exists yet, or the one that does is not shown.
void ShowStartUpError(const std::wstring& description) {
    MessageBoxW(nullptr, description.c_str(), kAppTitle, MB_OK | MB_ICONERROR);
}

bool IsKeyMessage(UINT message) {
    return message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_KEYUP ||
           message == WM_SYSKEYUP;
}

// Keys for the main window or any of its controls; a key posted to the thread itself (no
// window has the focus) counts as the main window's too.
bool BelongsToMainWindow(HWND hwnd, HWND main) {
    return !hwnd || hwnd == main || IsChild(main, hwnd);
}

// The state held in memory is dropped, never written anywhere. The window goes first: its
// destruction may still release pictures that the library handed out.
void DropProgramState() {
    gMainWindow.reset();
    gIconLibrary.reset();
    gSettings.reset();
}

}  // namespace

clsIconLibrary& IconLibrary() {
    if (!gIconLibrary) gIconLibrary = std::make_unique<clsIconLibrary>();
    return *gIconLibrary;
}

clsTavolinSettings& Settings() {
    if (!gSettings) gSettings = std::make_unique<clsTavolinSettings>();
    return *gSettings;
}

bool IconLibraryExists() {
    return gIconLibrary != nullptr;
}
bool SettingsExist() {
    return gSettings != nullptr;
}

frmMain* MainWindow() {
    return gEnded ? nullptr : gMainWindow.get();
}

void EndProgram(int exitStatus) {
    if (gEnded) return;
    gEnded = true;
    gExitStatus = exitStatus;
    // Also ends any modal loop that might be running, so nothing waits for input.
    PostQuitMessage(exitStatus);
}

bool ProgramEnded() {
    return gEnded;
}
int ExitStatus() {
    return gExitStatus;
}

std::wstring CurrentErrorDescription() {
    try {
        throw;
    } catch (const RaisedError& error) {
        return error.Description;
    } catch (const std::bad_alloc&) {
        return L"メモリが不足しています。";
    } catch (...) {
        return L"予期しないエラーが発生しました。";
    }
}

bool StartUp(const std::wstring& commandLineArguments) {
    try {
        const std::wstring path = UnquoteArgument(commandLineArguments);
        if (!path.empty()) {
            IconLibrary().LoadLibrary(path);
            Settings().HistoryAdd(path);
        }
        gMainWindow = std::make_unique<frmMain>();
        gMainWindow->Load();
        return true;
    } catch (...) {
        const std::wstring description = CurrentErrorDescription();
        // A window whose initialisation failed is never shown.
        if (gMainWindow && gMainWindow->Hwnd()) ShowWindow(gMainWindow->Hwnd(), SW_HIDE);
        ShowStartUpError(description);
    }
    EndProgram(1);
    return false;
}

void DispatchProgramMessage(MSG& msg) {
    if (IsKeyMessage(msg.message)) {
        frmMain* main = MainWindow();
        if (main && BelongsToMainWindow(msg.hwnd, main->Hwnd())) main->PreviewKeyMessage(msg);
        if (gEnded) return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

void RunIdleWork() {
    MSG msg;
    // One piece at a time, so that a key press waits for one piece at most; the queue is
    // looked at only while there is work.
    while (!gEnded) {
        frmMain* main = MainWindow();
        if (!main || !main->ReadAheadPending() || PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE))
            return;
        try {
            main->ReadAheadOne();
        } catch (...) {
            // Reading ahead only saves time: whatever fails here is met, and reported, by the
            // drawing that needs it.
            return;
        }
    }
}

int RunMessageLoop() {
    MSG msg;
    // The flag is tested after every message, so the loop ends the moment the program
    // does, before any message that is still queued reaches a handler.
    while (!gEnded) {
        RunIdleWork();
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            if (!gEnded) EndProgram(got == 0 ? static_cast<int>(msg.wParam) : 1);
            break;
        }
        DispatchProgramMessage(msg);
    }
    return gExitStatus;
}

int Main(const std::wstring& commandLineArguments) {
    if (StartUp(commandLineArguments)) RunMessageLoop();
    const int status = gExitStatus;
    DropProgramState();
    return status;
}

void ResetProgramForTests() {
    DropProgramState();
    gEnded = false;
    gExitStatus = 0;
    // The quit request of an ended program must not end the next test's modal loops.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

}  // namespace tavolin
