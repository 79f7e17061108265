// Under Wine the MinGW runtime's own exception filter lets a crashed process end with exit
// status 0 (measured), which ctest would count as a pass. Ending with the exception code
// instead makes every crash of a test exe a failure, and the line written first says so:
// without it a crash before the test's own first line shows as a silent exit, the same as
// Wine ending a process before it began.
#pragma once

#include <windows.h>

namespace tavolin::test {

// "tavolin-test: crashed with exception 0xC0000005\n", built without the C runtime, whose
// state may be what the crash broke.
inline void WriteCrashLine(DWORD code) {
    char line[] = "tavolin-test: crashed with exception 0x00000000\n";
    char* digit = line + sizeof line - 2;  // the last of the eight digits
    for (int i = 0; i < 8; ++i, code >>= 4) *--digit = "0123456789ABCDEF"[code & 0xF];
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, sizeof line - 1, &written, nullptr);
}

inline LONG WINAPI ExitWithExceptionCode(EXCEPTION_POINTERS* info) {
    const DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 1;
    WriteCrashLine(code);
    TerminateProcess(GetCurrentProcess(), code != 0 ? code : 1);
    return EXCEPTION_EXECUTE_HANDLER;
}

inline void ReportCrashesAsFailures() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(&ExitWithExceptionCode);
}

}  // namespace tavolin::test
