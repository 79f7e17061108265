// A test exe that misbehaves on purpose, built like every Wine test exe, so that the
// harness's own tests can watch how a crash and a hang are reported.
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

}  // namespace
