// Under Wine the MinGW runtime's own exception filter lets a crashed process end with exit
// status 0 (measured), which ctest would count as a pass. Ending with the exception code
// instead makes every crash of a test exe a failure.
#pragma once

#include <windows.h>

namespace tavolin::test {

inline LONG WINAPI ExitWithExceptionCode(EXCEPTION_POINTERS* info) {
    const DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 1;
    TerminateProcess(GetCurrentProcess(), code != 0 ? code : 1);
    return EXCEPTION_EXECUTE_HANDLER;
}

inline void ReportCrashesAsFailures() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(&ExitWithExceptionCode);
}

}  // namespace tavolin::test
