#include "app/mdlMain.h"

#include "common/mdlGeneral.h"
#include "library/clsIconLibrary.h"
#include "settings/clsTavolinSettings.h"
#include "ui/main/ReachableIcons.h"
#include "ui/main/frmMain.h"
#include "ui/shared/ErrorBox.h"

namespace tavolin {
namespace {

bool IsKeyMessage(UINT message) {
    return message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_KEYUP ||
           message == WM_SYSKEYUP;
}

// Keys for the main window or any of its controls; a key posted to the thread itself (no
// window has the focus) counts as the main window's too.
bool BelongsToMainWindow(HWND hwnd, HWND main) {
    return !hwnd || hwnd == main || IsChild(main, hwnd);
}

}  // namespace

Program::Program() = default;

Program::~Program() {
    mainWindow_.reset();
    // The quit request of an ended program is its own: nothing that runs on this thread
    // after it (another program object, in tests) may have its modal loops ended by it.
    if (lifetime_.Ended()) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
}

clsIconLibrary& Program::IconLibrary() {
    if (!gIconLibrary) gIconLibrary = std::make_unique<clsIconLibrary>();
    return *gIconLibrary;
}

clsTavolinSettings& Program::Settings() {
    if (!gSettings) gSettings = std::make_unique<clsTavolinSettings>();
    return *gSettings;
}

frmMain* Program::MainWindow() const {
    return lifetime_.Ended() ? nullptr : mainWindow_.get();
}

bool Program::StartUp(const std::wstring& commandLineArguments) {
    try {
        const std::wstring path = UnquoteArgument(commandLineArguments);
        if (!path.empty()) {
            IconLibrary().LoadLibrary(path, kMaxReachableIcons);
            Settings().HistoryAdd(path);
        }
        mainWindow_ = std::make_unique<frmMain>(IconLibrary(), Settings(), lifetime_);
        mainWindow_->Load();
        return true;
    } catch (...) {
        // A window whose initialisation failed is never shown. The box has no owner: no
        // window exists yet, or the one that does is not shown.
        if (mainWindow_ && mainWindow_->Hwnd()) ShowWindow(mainWindow_->Hwnd(), SW_HIDE);
        ShowCurrentErrorBox(nullptr);
    }
    lifetime_.End(1);
    return false;
}

void Program::DispatchProgramMessage(MSG& msg) {
    if (IsKeyMessage(msg.message)) {
        frmMain* main = MainWindow();
        if (main && BelongsToMainWindow(msg.hwnd, main->Hwnd())) main->PreviewKeyMessage(msg);
        if (lifetime_.Ended()) return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

void Program::RunIdleWork() {
    MSG msg;
    // One piece at a time, so that a key press waits for one piece at most; the queue is
    // looked at only while there is work.
    while (!lifetime_.Ended()) {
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

bool Program::QuietFor(DWORD ms) const {
    const frmMain* main = MainWindow();
    if (!main || !main->ReadAheadPending()) return false;
    return MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE) ==
           WAIT_TIMEOUT;
}

int Program::RunMessageLoop() {
    MSG msg;
    // The flag is tested after every message, so the loop ends the moment the program
    // does, before any message that is still queued reaches a handler.
    while (!lifetime_.Ended()) {
        // The idle work waits until the user has paused: right after a step the thread waits
        // for input, and a key pressed at once finds it waiting, not reading ahead.
        if (QuietFor(kQuietBeforeIdleWorkMs)) RunIdleWork();
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            lifetime_.End(got == 0 ? static_cast<int>(msg.wParam) : 1);
            break;
        }
        DispatchProgramMessage(msg);
    }
    return lifetime_.ExitStatus();
}

int Main(const std::wstring& commandLineArguments) {
    Program program;
    if (program.StartUp(commandLineArguments)) program.RunMessageLoop();
    return program.ExitStatus();
}

}  // namespace tavolin
