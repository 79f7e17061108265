// The first thing every test exe's main does. A process that Wine ends before it begins (now
// and then, on a loaded machine: status 1, no output, at once) and a test that fails at once
// look alike from outside; the tests' emulator (scripts/wine-run.sh) starts a process again
// only when this line is missing from what it wrote. Written unbuffered to stderr, so that
// it is in the pipe even when the process is ended a moment later, and kept off stdout,
// which the test discovery reads as the list of tests.
#pragma once

#include <windows.h>

namespace tavolin::test {

// scripts/wine-run.sh looks for exactly this line.
inline constexpr char kStartMarker[] = "tavolin-test: process started\n";

inline void WriteStartMarker() {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kStartMarker, sizeof kStartMarker - 1, &written,
              nullptr);
}

}  // namespace tavolin::test
