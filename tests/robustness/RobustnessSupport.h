// What the hostile-file, odd-path and failed-save tests share: the time and memory one step
// takes, and the outcome of one load.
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

// The process's committed private memory. Wine leaves PrivateUsage at 0 and reports
// PagefileUsage, which Windows gives the same value for a process (measured).
inline std::size_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PagefileUsage;
}

// The most memory the process has touched so far. Wine's PeakPagefileUsage follows the
// current value down again; its peak working set is a real peak (measured).
inline std::size_t PeakMemory() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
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
