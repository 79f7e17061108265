// Test main for the Wine tests: the thread is prepared for OLE (drag and drop, pictures,
// the clipboard) and common controls, as the program's own start-up does.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "common/Win32Handles.h"
#include "support/CrashExit.h"
#include "support/StartMarker.h"

int main(int argc, char** argv) {
    tavolin::test::WriteStartMarker();
    tavolin::test::ReportCrashesAsFailures();
    testing::InitGoogleTest(&argc, argv);
    const tavolin::OleScope ole;
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    return RUN_ALL_TESTS();
}
