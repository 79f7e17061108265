// Start-up in process: the program's own StartUp with a given command line, the message
// box of a failed start and the end of the program.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "common/mdlAPIBase.h"
#include "library/IconFixtureFiles.h"
#include "library/clsIconLibrary.h"
#include "settings/clsTavolinSettings.h"
#include "support/ModalScript.h"
#include "ui/main/MainWindowFixture.h"

namespace tavolin::test {
namespace {

class StartUpTest : public MainWindowFixture {
  protected:
    // A real icon file in a folder whose name holds a blank.
    std::wstring IconWithBlanks() {
        const std::wstring folder = Temp().File(L"my icons");
        CreateDirectoryW(folder.c_str(), nullptr);
        const std::wstring path = folder + L"\\the icon.ico";
        EXPECT_TRUE(CopyFileW(SourcePath(L"resources/Tavolin.ico").c_str(), path.c_str(), FALSE));
        return path;
    }

    // Start-up that must fail: returns what its one message box showed.
    MessageBoxSeen FailingStart(const std::wstring& commandLine) {
        MessageBoxSeen seen;
        int boxes = 0;
        ModalScript script;
        script.Then(L"#32770", [&](HWND box) {
            seen = ReadMessageBox(box);
            ++boxes;
            PressButton(box, IDOK);
        });
        bool started = true;
        script.Run([&] { started = Start(commandLine); });
        EXPECT_TRUE(script.Failures().empty());
        EXPECT_FALSE(started);
        EXPECT_EQ(boxes, 1);
        EXPECT_TRUE(ProgramEnded());
        EXPECT_NE(ExitStatus(), 0);
        EXPECT_EQ(MainWindow(), nullptr) << "the window is never shown";
        return seen;
    }
};

TEST_F(StartUpTest, WithoutAFileTheWindowOpensEmpty) {
    for (const wchar_t* commandLine : {L"", L"\"\"", L"   "}) {
        SCOPED_TRACE(testing::PrintToString(commandLine));
        frmMain& form = StartWindow(commandLine);
        EXPECT_TRUE(IsWindowVisible(form.Hwnd()));
        EXPECT_EQ(TextOf(form.lblStatus()), L"アイコンなし");
        EXPECT_EQ(Settings().HistoryItem(0), L"");
        EXPECT_FALSE(ProgramEnded());
        DropProgram();
    }
}

TEST_F(StartUpTest, TheNamedFileIsLoadedAndRecordedAsUnquoted) {
    const std::wstring path = IconWithBlanks();
    for (const std::wstring& commandLine :
         {L"\"" + path + L"\"", L"\"  " + path + L" \"", L"  " + path + L"  "}) {
        SCOPED_TRACE(testing::PrintToString(commandLine));
        frmMain& form = StartWindow(commandLine);
        EXPECT_EQ(IconLibrary().Count(), 1);
        EXPECT_EQ(TextOf(form.lblStatus()), L"1/1");
        EXPECT_EQ(Settings().HistoryItem(0), path);
        EXPECT_EQ(Settings().HistoryItem(1), L"");
        DropProgram();
    }
}

TEST_F(StartUpTest, AFileWithoutIconsOpensAnEmptyWindowAndEntersTheHistory) {
    const std::wstring path = Temp().File(L"plain.txt");
    WriteFileBytes(path, {'n', 'o', ' ', 'i', 'c', 'o', 'n'});
    frmMain& form = StartWindow(path);
    EXPECT_EQ(TextOf(form.lblStatus()), L"アイコンなし");
    EXPECT_EQ(Settings().HistoryItem(0), path);
}

TEST_F(StartUpTest, AFileThatCannotBeLoadedIsReportedOnceAndEndsTheProgram) {
    const std::wstring path = IconWithBlanks();
    const std::wstring missing = Temp().File(L"missing.ico");
    struct Case {
        const char* name;
        std::wstring commandLine;
    };
    const Case cases[] = {
        {"missing file", missing},
        {"blank before the opening quote: the quotes stay", L" \"" + path + L"\""},
        {"one quote only", L"\"" + path},
        {"two paths are taken as one", path + L" " + path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MessageBoxSeen seen = FailingStart(c.commandLine);
        EXPECT_EQ(seen.caption, L"Tavolin");
        EXPECT_EQ(seen.icon, LoadIconW(nullptr, IDI_HAND)) << "critical-stop icon";
        EXPECT_FALSE(seen.text.empty());
        EXPECT_EQ(Settings().HistoryItem(0), L"") << "history untouched";
        DropProgram();
    }
    const MessageBoxSeen seen = FailingStart(missing);
    EXPECT_EQ(seen.text, GetSystemErrorText(ERROR_FILE_NOT_FOUND));
}

TEST_F(StartUpTest, TheEndOfTheProgramLeavesTheLoopBeforeAnyQueuedMessage) {
    const std::wstring path = Temp().File(L"three.dll");
    WriteIconModule(Temp(), L"three.dll", DistinctColors(3));
    frmMain& form = StartWindow(L"\"" + path + L"\"");
    const auto scroll = reinterpret_cast<LPARAM>(form.vsbSelIcon());
    // A queued step moves the icon while the program runs...
    PostMessageW(form.picBox(), WM_VSCROLL, SB_LINEDOWN, scroll);
    PumpProgram();
    ASSERT_EQ(form.ScrollValue(), 1);
    // ...but not once the window has been closed before it.
    PostMessageW(form.Hwnd(), WM_CLOSE, 0, 0);
    PostMessageW(form.picBox(), WM_VSCROLL, SB_LINEDOWN, scroll);
    EXPECT_EQ(RunMessageLoop(), 0);
    EXPECT_TRUE(ProgramEnded());
    EXPECT_EQ(form.ScrollValue(), 1);
}

TEST_F(StartUpTest, AKeyStillReachesTheFocusedControlAfterThePreview) {
    WriteIconModule(Temp(), L"three.dll", DistinctColors(3));
    frmMain& form = StartWindow(L"\"" + Temp().File(L"three.dll") + L"\"");
    SetFocus(form.vsbSelIcon());
    ASSERT_EQ(GetFocus(), form.vsbSelIcon());
    // A plain Down arrow is no shortcut: the scroll bar itself steps one icon.
    PostMessageW(form.vsbSelIcon(), WM_KEYDOWN, VK_DOWN, 0x00500001);
    PostMessageW(form.vsbSelIcon(), WM_KEYUP, VK_DOWN, 0xC0500001);
    PumpProgram(20);
    EXPECT_EQ(form.ScrollValue(), 1);
    EXPECT_EQ(TextOf(form.lblStatus()), L"2/3");
}

TEST_F(StartUpTest, MainRunsStartUpAndTheLoopAndDropsEverything) {
    // The window closes itself from inside the loop as soon as it is up.
    static HWND closed = nullptr;
    closed = nullptr;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
        if (closed) return;
        closed = FindWindowW(L"TavolinMainWindow", nullptr);
        if (closed) PostMessageW(closed, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(Main(L""), 0);
    KillTimer(nullptr, timer);
    ASSERT_NE(closed, nullptr) << "the window never came up";
    EXPECT_FALSE(IsWindow(closed)) << "the window is dropped with the program";
    EXPECT_EQ(FindWindowW(L"TavolinMainWindow", nullptr), nullptr);
    // The ended program took its quit request with it: a message loop that runs after it
    // is not ended by it.
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

}  // namespace
}  // namespace tavolin::test
