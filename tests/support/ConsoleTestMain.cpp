// Test main of the portable tests when they run under Wine.
#include <gtest/gtest.h>

#include "support/CrashExit.h"
#include "support/StartMarker.h"

int main(int argc, char** argv) {
    tavolin::test::WriteStartMarker();
    tavolin::test::ReportCrashesAsFailures();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
