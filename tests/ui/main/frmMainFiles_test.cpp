// Opening files on the live main window: the open dialog, the recent files and drops.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/mdlAPIBase.h"
#include "library/IconFixtureFiles.h"
#include "library/clsIconLibrary.h"
#include "settings/clsTavolinSettings.h"
#include "support/ModalScript.h"
#include "ui/main/DropTarget.h"
#include "ui/main/FilesTestSupport.h"
#include "ui/main/HandMadeDataObject.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/shared/FileDialogDriver.h"

namespace tavolin::test {
namespace {

const std::vector<std::wstring> kOpenDescriptions = {
    L"アイコン(*.ico)", L"カーソル(*.cur)", L"ビットマップ(*.bmp)",
    L"実行ファイル",    L"対応ファイル",    L"すべてのファイル(*.*)"};
constexpr wchar_t kNotFound[] = L"ファイルが見つかりません。\r\n";

TEST_F(FilesTest, TheOpenDialogStartsAtTheSupportedFilesWithAnEmptyNameEveryTime) {
    StartWindow();
    const std::wstring first = Module(3, L"first.dll");
    const std::wstring second = Module(2, L"second.dll");
    for (const std::wstring& path : {first, second}) {
        SCOPED_TRACE(Narrow(path));
        FileDialogSeen seen;
        ModalScript script;
        script.Then(L"#32770", [&](HWND dialog) {
            seen = ReadFileDialog(dialog);
            // The user picks another entry; the next dialog must not remember it.
            ChooseFilter(dialog, 5);
            EnterName(dialog, path);
        });
        script.Run([&] { Window().mnuPopupFileOpen_Click(); });
        ExpectScriptRan(script);
        EXPECT_EQ(seen.title, L"開く");
        EXPECT_EQ(seen.filters, kOpenDescriptions);
        EXPECT_EQ(seen.selectedFilter, 4);  // 対応ファイル
        EXPECT_EQ(seen.name, L"");
        EXPECT_EQ(IconLibrary().Count(), path == first ? 3 : 2);
        EXPECT_EQ(History()[0], path);
    }
    EXPECT_EQ(Status(), L"1/2");
    EXPECT_EQ(History()[1], first);
}

TEST_F(FilesTest, CancellingTheOpenDialogChangesNothingAndSaysNothing) {
    const std::wstring loaded = Module(4, L"four.dll");
    StartWindow(L"\"" + loaded + L"\"");
    Window().SetScrollValue(2);
    const Capture before = Display();
    const std::wstring statusBefore = Status();
    ModalScript script;
    script.Then(L"#32770", [](HWND dialog) {
        ChooseFilter(dialog, 0);
        CancelDialog(dialog);
    });
    // A second #32770 would be a message box after the cancel.
    script.Then(L"#32770", [](HWND box) { PressButton(box, IDOK); });
    script.Run([&] { Window().mnuPopupFileOpen_Click(); });
    EXPECT_EQ(script.StepsRun(), 1);
    EXPECT_EQ(Status(), L"3/4");
    EXPECT_EQ(Status(), statusBefore);
    EXPECT_EQ(Display().pixels, before.pixels);
    EXPECT_EQ(History(), (std::vector<std::wstring>{loaded, L"", L"", L"", L""}));
    EXPECT_EQ(IconLibrary().Count(), 4);
}

TEST_F(FilesTest, OpeningAFileWithoutIconsEmptiesTheWindowAndRecordsIt) {
    StartWindow(L"\"" + Module(2, L"two.dll") + L"\"");
    const std::wstring text = Temp().File(L"notes.txt");
    WriteFileBytes(text, {'n', 'o', ' ', 'i', 'c', 'o', 'n', 's'});
    ModalScript script;
    script.Then(L"#32770", [&](HWND dialog) { EnterName(dialog, text); });
    script.Run([&] { Window().mnuPopupFileOpen_Click(); });
    ExpectScriptRan(script);
    EXPECT_EQ(IconLibrary().Count(), 0);
    EXPECT_EQ(Status(), L"アイコンなし");
    EXPECT_EQ(History()[0], text);
}

// The cursor the system shows, sampled from another thread while `action` runs on this one.
std::vector<HCURSOR> CursorsShownDuring(const std::function<void()>& action) {
    std::vector<HCURSOR> seen;
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done) {
            CURSORINFO info{};
            info.cbSize = sizeof(info);
            if (GetCursorInfo(&info) && (seen.empty() || seen.back() != info.hCursor))
                seen.push_back(info.hCursor);
            Sleep(1);
        }
    });
    action();
    done = true;
    watcher.join();
    return seen;
}

TEST_F(FilesTest, LoadsFromTheWindowShowTheBusyCursorWhileTheyRun) {
    StartWindow();
    const std::wstring path = Module(400, L"many.dll");
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    const HCURSOR busy = LoadCursorW(nullptr, IDC_WAIT);
    const std::vector<HCURSOR> seen =
        CursorsShownDuring([&] { RunExpectingNothing([&] { Window().RunLoadSequence(path); }); });
    EXPECT_NE(std::find(seen.begin(), seen.end(), busy), seen.end());
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(IconLibrary().Count(), 400);
}

TEST_F(FilesTest, ChoosingRecentEntryThreeMovesItToTheTop) {
    StartWindow();
    std::vector<std::wstring> paths;
    for (int i = 0; i < 5; ++i) {
        paths.push_back(Module(i + 1, L"h" + std::to_wstring(i) + L".dll"));
        Window().RunLoadSequence(paths.back());
    }
    // Newest first: h4 h3 h2 h1 h0. Entry 3 is h1, a file of two icons.
    ASSERT_EQ(History(),
              (std::vector<std::wstring>{paths[4], paths[3], paths[2], paths[1], paths[0]}));
    RunExpectingNothing([&] { Window().mnuPopupFileHistoryItem_Click(3); });
    EXPECT_EQ(History(),
              (std::vector<std::wstring>{paths[1], paths[4], paths[3], paths[2], paths[0]}));
    EXPECT_EQ(IconLibrary().Count(), 2);
    EXPECT_EQ(Status(), L"1/2");
}

TEST_F(FilesTest, ARecentFileThatIsGoneShowsTheSystemTextAndKeepsItsPlace) {
    StartWindow();
    std::vector<std::wstring> paths;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(Module(i + 2, L"g" + std::to_wstring(i) + L".dll"));
        Window().RunLoadSequence(paths.back());
    }
    const std::vector<std::wstring> before = History();
    ASSERT_TRUE(DeleteFileW(paths[0].c_str()));  // entry 2
    const MessageBoxSeen seen =
        RunExpectingMessage([&] { Window().mnuPopupFileHistoryItem_Click(2); });
    ExpectCriticalBox(seen, kNotFound);
    EXPECT_EQ(History(), before);
    EXPECT_EQ(IconLibrary().Count(), 4);  // g2, loaded last, is still shown
    EXPECT_EQ(Status(), L"1/4");
}

TEST_F(FilesTest, TheDisplayIsAnOleDropTarget) {
    StartWindow();
    auto other = DropTarget::Create(Window().picDisp());
    EXPECT_EQ(RegisterDragDrop(Window().picDisp(), other.Get()), DRAGDROP_E_ALREADYREGISTERED);
}

// A display the system would not make a drop target takes no drop at all; the user is told
// so, with the system's reason, instead of finding drops doing nothing.
TEST_F(FilesTest, ADisplayThatCannotTakeDropsSaysSo) {
    StartWindow();
    Window().RevokeDropTarget();
    auto other = DropTarget::Create(Window().picDisp());
    ASSERT_EQ(RegisterDragDrop(Window().picDisp(), other.Get()), S_OK);
    const MessageBoxSeen seen = RunExpectingMessage([&] {
        PostMessageW(Window().Hwnd(), frmMain::kMsgAfterFirstPaint, 0, 0);
        PumpProgram();
    });
    ExpectCriticalBox(seen, std::wstring(L"ファイルのドロップを受け付けられません。\r\n") +
                                GetSystemErrorText(DRAGDROP_E_ALREADYREGISTERED));
    RevokeDragDrop(Window().picDisp());
}

TEST_F(FilesTest, DropsLoadExactlyOneFileAndReportTheEffect) {
    StartWindow();
    const std::wstring good = Module(3, L"drop.dll");
    const std::wstring other = Module(2, L"other.dll");
    const std::wstring broken = Temp().File(L"broken.ico");
    // An icon directory whose one image lies past the end of the file.
    WriteFileBytes(broken,
                   {0, 0, 1, 0, 1, 0, 32, 32, 0, 0, 1, 0, 32, 0, 0, 0x10, 0, 0, 22, 0, 0, 0});
    struct Case {
        const char* what;
        Microsoft::WRL::ComPtr<IDataObject> data;
        DWORD wantOver;        // the drag-over effect
        DWORD wantDrop;        // the drop effect
        std::wstring message;  // empty: none expected
        int wantCount;         // icons afterwards
    };
    const Case cases[] = {
        {"one file", HandMadeDataObject::Files({good}), DROPEFFECT_COPY, DROPEFFECT_COPY, L"", 3},
        {"two files", HandMadeDataObject::Files({other, good}), DROPEFFECT_COPY, DROPEFFECT_NONE,
         L"Tavolinでは複数のファイルを扱うことはできません。", 3},
        {"text only", HandMadeDataObject::Text(other), DROPEFFECT_NONE, DROPEFFECT_NONE, L"", 3},
        {"empty file list", HandMadeDataObject::Files({}), DROPEFFECT_COPY, DROPEFFECT_NONE, L"",
         3},
        {"missing file", HandMadeDataObject::Files({Temp().File(L"gone.dll")}), DROPEFFECT_COPY,
         DROPEFFECT_NONE, kNotFound, 3},
    };
    auto target = DropTarget::Create(Window().picDisp());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DWORD over = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
        EXPECT_EQ(target->DragEnter(c.data.Get(), MK_LBUTTON, {10, 10}, &over), S_OK);
        EXPECT_EQ(over, c.wantOver);
        over = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        EXPECT_EQ(target->DragOver(MK_LBUTTON, {12, 12}, &over), S_OK);
        EXPECT_EQ(over, c.wantOver);

        DWORD dropped = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        HRESULT hr = E_FAIL;
        const auto drop = [&] { hr = target->Drop(c.data.Get(), 0, {12, 12}, &dropped); };
        if (c.message.empty()) {
            RunExpectingNothing(drop);
        } else {
            ExpectCriticalBox(RunExpectingMessage(drop), c.message);
        }
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(dropped, c.wantDrop);
        EXPECT_EQ(IconLibrary().Count(), c.wantCount);
        EXPECT_EQ(History()[0], good);
        EXPECT_EQ(History()[1], L"") << "only the one good drop entered the history";
    }

    // A file the library refuses: its description, effect 0, nothing changed.
    DWORD dropped = DROPEFFECT_COPY;
    const MessageBoxSeen seen = RunExpectingMessage([&] {
        target->Drop(HandMadeDataObject::Files({broken}).Get(), 0, {1, 1}, &dropped);
    });
    EXPECT_EQ(seen.caption, L"Tavolin");
    EXPECT_FALSE(seen.text.empty());
    EXPECT_EQ(seen.icon, LoadIconW(nullptr, IDI_ERROR));
    EXPECT_EQ(dropped, DROPEFFECT_NONE);
    EXPECT_EQ(IconLibrary().Count(), 3);
    EXPECT_EQ(History()[0], good);
}

TEST_F(FilesTest, ADropAnswersBeforeItsMessageIsShown) {
    // Under Wine the drag source takes no input until Drop returns, so a message box shown
    // inside Drop could never be closed: Drop must return first, the message follows.
    StartWindow();
    const std::wstring a = Module(1, L"a.dll");
    const std::wstring b = Module(1, L"b.dll");
    auto target = DropTarget::Create(Window().picDisp());
    DWORD dropped = DROPEFFECT_COPY;
    ModalScript duringDrop;
    duringDrop.Then(L"#32770", [](HWND box) { PressButton(box, IDOK); });
    duringDrop.Run([&] {
        target->Drop(HandMadeDataObject::Files({a, b}).Get(), 0, {1, 1}, &dropped);
    });
    EXPECT_EQ(duringDrop.StepsRun(), 0) << "a message box was shown inside Drop";
    EXPECT_EQ(dropped, static_cast<DWORD>(DROPEFFECT_NONE));
    ExpectCriticalBox(RunExpectingMessage([] {}),
                      L"Tavolinでは複数のファイルを扱うことはできません。");
}

}  // namespace
}  // namespace tavolin::test
