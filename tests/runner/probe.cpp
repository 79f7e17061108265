// A test exe built like every Wine test exe, which misbehaves on purpose on its first start
// in a folder and behaves on the next one: the runner's own test (run_runner_test.sh) checks
// that none of these first starts is turned into a pass, except the one ended before main.
// Each case counts its starts in a file of the working folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// How many times this process's case started in the working folder before, counting this one.
int CountStart() {
    int starts = 0;
    if (FILE* f = std::fopen("starts", "r")) {
        if (std::fscanf(f, "%d", &starts) != 1) starts = 0;
        std::fclose(f);
    }
    ++starts;
    FILE* f = std::fopen("starts", "w");
    if (!f) return starts;
    std::fprintf(f, "%d\n", starts);
    std::fclose(f);
    return starts;
}

bool IsOddStart() {
    return CountStart() % 2 == 1;
}

// What Wine does now and then on a loaded machine: the process ends with status 1 before
// main, without a byte of output. Done here, on the first start only, where the runner's
// test left the file `end-before-main`.
[[maybe_unused]] const bool kEndedBeforeMain = [] {
    if (DeleteFileW(L"end-before-main")) ExitProcess(1);
    return false;
}();

TEST(RunnerProbe, CrashesOnEveryOtherStart) {
    if (!IsOddStart()) return;
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

TEST(RunnerProbe, FailsOnEveryOtherStart) {
    EXPECT_FALSE(IsOddStart()) << "this start fails on purpose";
}

// Status 1 at once, as Wine's own early end, but after the start line.
TEST(RunnerProbe, EndsWithStatusOneOnEveryOtherStart) {
    if (IsOddStart()) ExitProcess(1);
}

TEST(RunnerProbe, Passes) {
    CountStart();
}

}  // namespace
