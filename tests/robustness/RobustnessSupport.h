// What the hostile-file, odd-path, failed-save and huge-file tests and the mutation loop
// share: the time and memory one step takes, and the outcome of one load.
#pragma once

#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/RaisedError.h"
#include "support/TestHelpers.h"

namespace tavolin::test {

using Bytes = ByteVec;

// Creates or replaces the file; false when it cannot (for the mutation loop, which runs
// outside GoogleTest and keeps going).
inline bool WriteBytes(const std::wstring& path, const Bytes& bytes) {
    try {
        WriteFileBytes(path, bytes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

inline PROCESS_MEMORY_COUNTERS MemoryCounters() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

// The process's committed private memory. Wine leaves PrivateUsage at 0 and reports
// PagefileUsage, which Windows gives the same value for a process (measured; under Wine it
// is the Linux process's RssAnon).
inline std::size_t PrivateBytes() {
    return MemoryCounters().PagefileUsage;
}

// The most memory the process has touched so far. Wine's PeakPagefileUsage follows the
// current value down again; its peak working set is a real peak (measured: the Linux
// process's VmHWM).
inline std::size_t PeakMemory() {
    return MemoryCounters().PeakWorkingSetSize;
}

// Resident memory now (under Wine the Linux process's VmRSS).
inline std::size_t ResidentBytes() {
    return MemoryCounters().WorkingSetSize;
}

// Under Wine, starts the peak (VmHWM) again from the present resident size, through the
// Linux process's clear_refs: the process's own Linux id comes from the getpid system call,
// since /proc/self names the wineserver when Wine opens it. Does nothing on Windows.
inline void ResetPeakResident() {
    if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) return;
#if defined(__x86_64__)
    long pid = 0;
    asm volatile("syscall" : "=a"(pid) : "a"(39L) : "rcx", "r11", "memory");
    const std::wstring path = L"Z:\\proc\\" + std::to_wstring(pid) + L"\\clear_refs";
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, "5", 1, &written, nullptr);
    CloseHandle(file);
#endif
}

// How one load ended, how long it took and what it cost.
struct LoadOutcome {
    bool raised = false;
    std::int32_t number = 0;
    std::wstring description;
    double ms = 0;
    std::int64_t privateGrowth = 0;  // bytes still held after the step
    std::int64_t peakGrowth = 0;     // how far the process's peak memory rose during it
};

inline LoadOutcome Measure(const std::function<void()>& step) {
    LoadOutcome outcome;
    const std::size_t privateBefore = PrivateBytes();
    const std::size_t peakBefore = PeakMemory();
    LARGE_INTEGER frequency{}, start{}, end{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    try {
        step();
    } catch (const RaisedError& e) {
        outcome.raised = true;
        outcome.number = e.Number;
        outcome.description = e.Description;
    }
    QueryPerformanceCounter(&end);
    outcome.ms = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                 static_cast<double>(frequency.QuadPart);
    outcome.privateGrowth =
        static_cast<std::int64_t>(PrivateBytes()) - static_cast<std::int64_t>(privateBefore);
    outcome.peakGrowth =
        static_cast<std::int64_t>(PeakMemory()) - static_cast<std::int64_t>(peakBefore);
    return outcome;
}

}  // namespace tavolin::test
