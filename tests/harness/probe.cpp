// A test exe that misbehaves on purpose, built like every Wine test exe, so that the
// harness's own tests can watch how a crash and a hang are reported.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(HarnessProbe, Crash) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

TEST(HarnessProbe, Hang) {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Not a check: test.sh runs this for the whole Wine run. Wine starts a desktop process
// (explorer.exe) for the first program that makes a window and ends it when the last one
// is gone; started from inside ctest it inherits that test's output pipe and every GUI
// test then waits for it. One program that holds a hidden window keeps the desktop up.
TEST(HarnessProbe, HoldDesktop) {
    HWND hidden = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(hidden, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
}

}  // namespace
