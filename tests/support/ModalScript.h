// Drives modal UI (message boxes, file dialogs, the about box, popup menus) from inside the
// test's own thread: a thread timer fires inside whatever modal loop the code under test
// enters, finds the new window and runs the next scripted step on it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace tavolin::test {

// The text of a window (a label's caption, a window's title).
std::wstring TextOf(HWND hwnd);
std::wstring ClassNameOf(HWND hwnd);

// What a message box showed: caption, text (static 0xFFFF) and its icon (static 0x440).
struct MessageBoxSeen {
    std::wstring caption;
    std::wstring text;
    HICON icon = nullptr;
};
MessageBoxSeen ReadMessageBox(HWND dialog);

// Presses a dialog button the way a click does (the dialog returns `id`).
void PressButton(HWND dialog, int id);

class ModalScript {
  public:
    using Step = std::function<void(HWND)>;

    // Waits for a new visible window of this thread with the given class ("#32770" for
    // dialogs and message boxes, "#32768" for popup menus), lets it settle for
    // `settleTicks` timer ticks, then runs `step` on it once.
    ModalScript& Then(std::wstring windowClass, Step step, int settleTicks = 1);

    // Runs `body`; the steps run from a timer inside its modal loops. When a step waits
    // longer than `timeoutMs`, every modal window of the thread is closed so the test
    // fails instead of hanging.
    void Run(const std::function<void()>& body, int timeoutMs = 10000);

    // Steps that ran, and a description of any that timed out.
    int StepsRun() const { return done_; }
    bool AllStepsRan() const { return done_ == static_cast<int>(steps_.size()); }
    const std::vector<std::wstring>& Failures() const { return failures_; }

  private:
    struct Pending {
        std::wstring windowClass;
        Step step;
        int settleTicks;
    };
    static void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD);
    void Tick();
    HWND FindNewWindow(const std::wstring& windowClass) const;
    void CloseEverything();

    std::vector<Pending> steps_;
    std::vector<HWND> known_;
    std::vector<std::wstring> failures_;
    int done_ = 0;
    int settled_ = 0;
    HWND candidate_ = nullptr;
    DWORD deadline_ = 0;
    int timeoutMs_ = 0;
    bool running_ = false;
};

// Fails the test with every failure of the script, and when not all of its steps ran.
void ExpectScriptRan(const ModalScript& script);

// Pumps this thread's messages for `ms` milliseconds (lets posted work and paints happen),
// each through `dispatch` (by default translated and dispatched as a message loop does).
void PumpMessages(int ms = 0, const std::function<void(MSG&)>& dispatch = {});

// Pumps until `condition` holds or `timeoutMs` passes; returns the condition's last value.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

}  // namespace tavolin::test
