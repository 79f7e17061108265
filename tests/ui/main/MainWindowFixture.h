// A live main window inside the test process, started by the program's own start-up with a
// given command line, and torn down again after each test, so that the tests of the main
// window drive the real frmMain: real windows, real messages, the real message routing.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/mdlMain.h"
#include "support/ModalScript.h"
#include "support/TestPaths.h"
#include "ui/main/frmMain.h"

namespace tavolin::test {

// The main window's test fixture. Each Start makes a fresh program object (window, library,
// settings); the last one is dropped at the end of the test.
class MainWindowFixture : public ::testing::Test {
  protected:
    void TearDown() override;

    // Runs a fresh program's start-up with `commandLine` (the argument part of a command
    // line, quotes and all) without entering the blocking message loop. True when the window
    // is up; false when start-up failed (its message box must then be handled by the test,
    // for example with a ModalScript around Start).
    bool Start(const std::wstring& commandLine = L"");
    // Start, failing the test when the window did not come up.
    frmMain& StartWindow(const std::wstring& commandLine = L"");

    // The live window; fails the test when there is none.
    frmMain& Window();

    // Loads `path` into the icon library and applies it as a successful open does
    // (LoadLibrary, then ApplyLibrary); errors pass to the caller.
    void ApplyFile(const std::wstring& path);

    // A folder of the test's own, removed after the test.
    TempFolder& Temp() { return temp_; }

    // The test's program object: the one the last Start made, or a fresh one before any.
    Program& TheProgram();
    // Drops the program object and everything it holds, as the end of a run does; the next
    // Start (or TheProgram) makes a new one. For tests that run several cases.
    void DropProgram();

    // What the program object holds, as its own users reach it.
    clsIconLibrary& IconLibrary() { return TheProgram().IconLibrary(); }
    clsTavolinSettings& Settings() { return TheProgram().Settings(); }
    frmMain* MainWindow() { return TheProgram().MainWindow(); }
    bool ProgramEnded() { return TheProgram().Ended(); }
    int ExitStatus() { return TheProgram().ExitStatus(); }
    int RunMessageLoop() { return TheProgram().RunMessageLoop(); }
    void DispatchProgramMessage(MSG& msg) { TheProgram().DispatchProgramMessage(msg); }

  private:
    TempFolder temp_;
    std::unique_ptr<Program> program_;
};

// Pumps this thread's messages through the running test program's own dispatch (key preview
// first; plain dispatch when no fixture's program exists) for `ms` milliseconds.
void PumpProgram(int ms = 0);

// A window's outer rectangle in its parent's client coordinates (the screen's for a
// top-level window), and its inner size.
RECT OuterRectInParent(HWND hwnd);
SIZE InnerSize(HWND hwnd);

// Pixels of a window's client area, top-down, 0x00RRGGBB: drawn into a memory bitmap
// through WM_PRINTCLIENT (the window's own paint code, whatever covers the screen).
struct Capture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};
Capture PrintClient(HWND hwnd);
// The same area read back from the screen through the window's device context, after the
// window has painted itself (covers the WM_PAINT path).
Capture ScreenClient(HWND hwnd);
// The area as the screen holds it now, once the messages waiting have run: no repaint is
// asked for, so what a handler left unpainted shows.
Capture ScreenAsLeft(HWND hwnd);

// 0x00RRGGBB of a colour value 0x00BBGGRR.
constexpr std::uint32_t Rgb(std::uint32_t colorValue) {
    return ((colorValue & 0xFF) << 16) | (colorValue & 0xFF00) | ((colorValue >> 16) & 0xFF);
}

// A program file (PE32+, resources only) holding one icon group per entry of `colors`: a
// 32x32 and a 16x16 image, 32 bpp, whose top half is the entry's colour (opaque, 0xAARRGGBB
// with AA = FF, large image) or that colour XOR 0x00FFFFFF (small image) and whose bottom half is
// fully transparent. Written into `folder` as `name`; returns the path.
std::wstring WriteIconModule(const TempFolder& folder, const std::wstring& name,
                             const std::vector<std::uint32_t>& colors);
// `count` distinct colours (entry i is distinguishable from every other entry).
std::vector<std::uint32_t> DistinctColors(int count);

}  // namespace tavolin::test
