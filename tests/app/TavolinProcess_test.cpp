// Tavolin.exe run as a process of its own, with real command lines, observed from outside:
// its message box, its main window and its exit status.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/mdlAPIBase.h"
#include "support/ModalScript.h"
#include "support/TestPaths.h"

namespace tavolin::test {
namespace {

// The process and its thread handles, closed at the end; the process is killed if a test
// leaves it running.
class TavolinProcess {
  public:
    // The arguments go onto the command line verbatim after the quoted program path, so the caller
    // supplies any quotes of its own. A failed start is only recorded; tests check Started()
    // before using the process.
    explicit TavolinProcess(const std::wstring& arguments, WORD show = SW_SHOWNORMAL) {
        const std::wstring exe = HostPath(TAVOLIN_EXE);
        // Not const, because CreateProcessW may write into the command line buffer it is given.
        std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        // Without this flag the system ignores wShowWindow, and a minimised start could not be
        // asked for.
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = show;
        started_ = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                  nullptr, nullptr, &startup, &info_) != FALSE;
    }
    ~TavolinProcess() {
        // After a failed start there are no handles to wait on or close.
        if (!started_) return;
        // A zero timeout only asks whether the process still runs, so one that has already ended
        // keeps its own exit status.
        if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(info_.hProcess, 99);
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
    }
    TavolinProcess(const TavolinProcess&) = delete;
    TavolinProcess& operator=(const TavolinProcess&) = delete;

    bool Started() const { return started_; }

    // The first visible top-level window of the process with this class, waiting for it.
    HWND FindWindowOfClass(const std::wstring& windowClass, DWORD timeoutMs = 10000) const {
        // EnumWindows takes a plain function, so its lambda can capture nothing; the search
        // travels through the LPARAM instead. The pointers stay valid because the enumeration
        // finishes before the call returns.
        struct Search {
            DWORD pid;
            const std::wstring* windowClass;
            HWND found;
        } search{info_.dwProcessId, &windowClass, nullptr};
        const DWORD end = GetTickCount() + timeoutMs;
        // The signed difference keeps working when the tick count wraps: started at 0xFFFFFFF0
        // with 10000 ms, end is 0x2700, and now - end is still negative at 0xFFFFFFF8.
        while (!search.found && static_cast<LONG>(GetTickCount() - end) < 0) {
            EnumWindows(
                [](HWND hwnd, LPARAM lp) -> BOOL {
                    auto* s = reinterpret_cast<Search*>(lp);
                    DWORD pid = 0;
                    GetWindowThreadProcessId(hwnd, &pid);
                    if (pid == s->pid && IsWindowVisible(hwnd) &&
                        ClassNameOf(hwnd) == *s->windowClass) {
                        s->found = hwnd;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&search));
            if (!search.found) {
                // Doubles as the 20 ms pause between two enumerations and stops the search early
                // once the process has ended.
                if (WaitForSingleObject(info_.hProcess, 20) == WAIT_OBJECT_0) break;
            }
        }
        return search.found;
    }

    // The exit status, or STILL_ACTIVE when the process did not end in time.
    DWORD WaitForExit(DWORD timeoutMs = 10000) const {
        // The wait's result is not needed: for a process still running, GetExitCodeProcess itself
        // reports STILL_ACTIVE.
        WaitForSingleObject(info_.hProcess, timeoutMs);
        DWORD status = STILL_ACTIVE;
        GetExitCodeProcess(info_.hProcess, &status);
        return status;
    }

  private:
    PROCESS_INFORMATION info_{};
    bool started_ = false;
};

// A real icon file in a folder whose name holds a blank.
std::wstring CopyIconWithBlanks(const TempFolder& temp) {
    const std::wstring folder = temp.File(L"icon folder");
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring path = folder + L"\\my icon.ico";
    CopyFileW(SourcePath(L"resources/Tavolin.ico").c_str(), path.c_str(), FALSE);
    return path;
}

// Looks at direct children only and takes the first of the class. The placeholder makes a missing
// child show up in a failed comparison.
std::wstring ChildText(HWND parent, const std::wstring& childClass) {
    HWND child = FindWindowExW(parent, nullptr, childClass.c_str(), nullptr);
    return child ? TextOf(child) : L"<none>";
}

TEST(TavolinProcess, AMissingFileShowsTheSystemsTextAndEndsWithAFailure) {
    TempFolder temp;
    TavolinProcess tavolin(L"\"" + temp.File(L"gone.ico") + L"\"");
    ASSERT_TRUE(tavolin.Started());
    // #32770 is the system's dialog class, which message boxes use too.
    HWND box = tavolin.FindWindowOfClass(L"#32770");
    ASSERT_NE(box, nullptr) << "no message box";
    EXPECT_EQ(TextOf(box), L"Tavolin");
    wchar_t text[512] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 512);
    EXPECT_EQ(std::wstring(text), GetSystemErrorText(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(tavolin.FindWindowOfClass(L"TavolinMainWindow", 0), nullptr);
    // Posted, not sent, so the test does not wait on the other process; the box takes it as a
    // press of OK.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    const DWORD status = tavolin.WaitForExit();
    // Checked separately because STILL_ACTIVE is itself nonzero and would satisfy the next
    // expectation.
    EXPECT_NE(status, STILL_ACTIVE);
    EXPECT_NE(status, 0u);
}

TEST(TavolinProcess, OpensAsTheCommandLineSaysAndClosingEndsWithZero) {
    TempFolder temp;
    const std::wstring icon = CopyIconWithBlanks(temp);
    struct Case {
        const char* name;
        std::wstring arguments;
        std::wstring status;
    };
    const Case cases[] = {
        {"two quotes only", L"\"\"", L"アイコンなし"},
        {"no argument", L"", L"アイコンなし"},
        {"quoted path with blanks", L"\"" + icon + L"\"", L"1/1"},
        {"several blanks before the quoted path", L"   \"" + icon + L"\"", L"1/1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new process for each case; if an assertion leaves the test early, the destructor ends
        // it.
        TavolinProcess tavolin(c.arguments);
        ASSERT_TRUE(tavolin.Started());
        HWND main = tavolin.FindWindowOfClass(L"TavolinMainWindow");
        ASSERT_NE(main, nullptr) << "no main window";
        EXPECT_EQ(TextOf(main), L"Tavolin");
        EXPECT_EQ(ChildText(main, L"Static"), c.status);
        PostMessageW(main, WM_CLOSE, 0, 0);
        EXPECT_EQ(tavolin.WaitForExit(), 0u);
    }
}

TEST(TavolinProcess, AMinimisedStartKeepsTheExactLayoutWhenRestored) {
    // A minimised window still counts as visible to IsWindowVisible, so the search below finds it.
    TavolinProcess tavolin(L"", SW_SHOWMINNOACTIVE);
    ASSERT_TRUE(tavolin.Started());
    HWND main = tavolin.FindWindowOfClass(L"TavolinMainWindow");
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(IsIconic(main));
    ShowWindow(main, SW_RESTORE);
    EXPECT_FALSE(IsIconic(main));
    HWND box = FindWindowExW(main, nullptr, L"TavolinPictureBox", nullptr);
    ASSERT_NE(box, nullptr);
    RECT boxOuter{};
    GetWindowRect(box, &boxOuter);
    RECT boxInner{};
    GetClientRect(box, &boxInner);
    // Half of what the outer width has beyond the client width, taking both sides as equal: 117
    // outside and 113 inside give 2.
    const int border = (boxOuter.right - boxOuter.left - boxInner.right) / 2;
    // The display's 96 pixels plus the scroll bar, whose 255 twips are 255 * 96 / 1440 = 17 pixels
    // at 96 dpi.
    EXPECT_EQ(boxInner.right, 96 + 17);
    EXPECT_EQ(boxInner.bottom, 96);
    RECT inner{};
    GetClientRect(main, &inner);
    EXPECT_EQ(inner.right, 96 + 17 + 2 * border);
    // Box and status line stacked: with a border of 2 that is 96 + 4 + 16 = 116, the 16 being 240
    // twips at 96 dpi.
    EXPECT_EQ(inner.bottom, 96 + 2 * border + 16);
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(tavolin.WaitForExit(), 0u);
}

}  // namespace
}  // namespace tavolin::test
