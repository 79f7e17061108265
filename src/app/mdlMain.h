// Start-up, the two single instances and the end of the program.
//
// The program starts in Main, not in a window: the file named on the command line is
// loaded before any window exists, and an error on that road is shown once and ends the
// program, so a file that cannot be loaded never leads to an empty window.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "common/ProgramLifetime.h"

namespace tavolin {

class clsIconLibrary;
class clsTavolinSettings;
class frmMain;

// One run of the program: the single icon library, the single settings and the main window,
// from start-up to the end. Main makes one and ends it; everything it holds is dropped with
// it, never written anywhere.
class Program {
  public:
    Program();
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The single icon library and the single settings, each created by its first user and
    // kept until the program ends.
    clsIconLibrary& IconLibrary();
    clsTavolinSettings& Settings();

    // The loaded main window, or nullptr before it is loaded and after the program ended.
    frmMain* MainWindow() const;

    // Whether the program has ended, and the status it ended with (0 while it runs).
    bool Ended() const { return lifetime_.Ended(); }
    int ExitStatus() const { return lifetime_.ExitStatus(); }

    // Start-up alone: load the named file, record it in the history, load the main window.
    // `commandLineArguments` is the argument part of the process's command line (everything
    // after the program's own name). Returns true when the window is up; on an error the
    // message box has been shown, the program has ended and false is returned.
    bool StartUp(const std::wstring& commandLineArguments);

    // Runs the message loop with key preview until the program ends; returns the exit status.
    int RunMessageLoop();

    // Handles one message the way the message loop does (key preview first).
    void DispatchProgramMessage(MSG& msg);

    // The work the message loop does while no message waits, in small pieces until a
    // message arrives or nothing is left (the display's reading ahead). For tests and
    // benchmarks that pump the queue themselves.
    void RunIdleWork();

  private:
    // How long the loop waits for input before it does its idle work: longer than a step
    // takes to reach the screen (about a millisecond under Wine, which puts a window's pixels
    // up when its thread waits), shorter than the pause between two presses of a fast key
    // repeat or of keys pressed 10 ms apart, so that the next step finds its pixels read.
    static constexpr DWORD kQuietBeforeIdleWorkMs = 5;
    // Waits up to `ms` for input while there is idle work; true when none came.
    bool QuietFor(DWORD ms) const;

    // Declared in the order they may be dropped in reverse: the window goes first (its
    // destruction may still release pictures that the library handed out), the lifetime it
    // reports to last.
    ProgramLifetime lifetime_;
    std::unique_ptr<clsTavolinSettings> gSettings;
    std::unique_ptr<clsIconLibrary> gIconLibrary;
    std::unique_ptr<frmMain> mainWindow_;
};

// The whole run: a program object's StartUp, then its message loop; returns the exit status.
int Main(const std::wstring& commandLineArguments);

}  // namespace tavolin
