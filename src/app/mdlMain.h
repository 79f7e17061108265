// Start-up, the two single instances and the end of the program.
//
// The program starts in Main, not in a window: the file named on the command line is
// loaded before any window exists, and an error on that road is shown once and ends the
// program, so a file that cannot be loaded never leads to an empty window.
#pragma once

#include <windows.h>

#include <string>

#include "common/AppTitle.h"

namespace tavolin {

class clsIconLibrary;
class clsTavolinSettings;
class frmMain;

// The single icon library and the single settings, each created by its first user and
// kept until the program ends.
clsIconLibrary& IconLibrary();
clsTavolinSettings& Settings();
bool IconLibraryExists();
bool SettingsExist();

// The loaded main window, or nullptr before it is loaded and after the program ended.
frmMain* MainWindow();

// Ends the program at once: the message loop is left before any further handler runs.
// `exitStatus` becomes Main's result.
void EndProgram(int exitStatus);
// True once EndProgram ran (the window procedures then stop handling messages).
bool ProgramEnded();

// The whole run: StartUp, then RunMessageLoop. `commandLineArguments` is the argument part
// of the process's command line (everything after the program's own name).
int Main(const std::wstring& commandLineArguments);

// Start-up alone: load the named file, record it in the history, load the main window.
// Returns true when the window is up; on an error the message box has been shown, the
// program has ended and false is returned (ExitStatus() then tells the status).
bool StartUp(const std::wstring& commandLineArguments);

// Runs the message loop with key preview until the program ends; returns the exit status.
int RunMessageLoop();

// The exit status EndProgram was given (0 while the program runs).
int ExitStatus();

// Handles one message the way the message loop does (key preview first). For tests that
// pump the queue themselves.
void DispatchProgramMessage(MSG& msg);

// The work the message loop does while no message waits, in small pieces until a message
// arrives or nothing is left (the display's reading ahead). For tests and benchmarks that
// pump the queue themselves.
void RunIdleWork();

// Inside a catch block: the description the user reads for the error being handled (a
// RaisedError's own text, or a generic one for anything else).
std::wstring CurrentErrorDescription();

// Drops the main window and both single instances, so that tests can start the program
// again in the same process.
void ResetProgramForTests();

}  // namespace tavolin
