// The open and save dialogs, shown for real and driven from inside the test.
#include "ui/shared/mdlGeneralDialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ModalScript.h"
#include "support/TestPaths.h"
#include "ui/shared/FileDialogDriver.h"

namespace tavolin {
namespace {

using test::FileDialogSeen;
using test::ModalScript;

const std::wstring kOpenFilter =
    L"アイコン(*.ico)|*.ico|カーソル(*.cur)|*.cur|ビットマップ(*.bmp)|*.bmp|実行ファイル|*.exe;*."
    L"scr;*.dll|対応ファイル|*.ico;*.cur;*.bmp;*.exe;*.scr;*.dll|すべてのファイル(*.*)|*.*";
const std::vector<std::wstring> kOpenDescriptions = {
    L"アイコン(*.ico)", L"カーソル(*.cur)", L"ビットマップ(*.bmp)",
    L"実行ファイル",    L"対応ファイル",    L"すべてのファイル(*.*)"};

TEST(ShowOpenDialog, ShowsTheGivenValuesAndReturnsThePathAndFilterChosen) {
    test::TempFolder folder;
    // ASCII names only: under LC_ALL=ja_JP.UTF-8 without a generated glibc locale, Wine
    // cannot map other characters to Unix file names.
    const std::wstring chosen = folder.File(L"chosen.ico");
    test::WriteFileBytes(chosen, {'x'});
    struct Case {
        std::int32_t index;      // given
        std::wstring name;       // given
        int pick;                // zero-based entry the user picks, -1 for none
        std::int32_t wantIndex;  // returned
    };
    const Case cases[] = {
        {5, L"", -1, 5},
        {5, L"", 0, 1},
        {2, L"preset.ico", 5, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        FileDialogSeen seen;
        std::int32_t index = c.index;
        std::wstring name = c.name;
        bool result = false;
        ModalScript script;
        script.Then(L"#32770", [&](HWND dialog) {
            seen = test::ReadFileDialog(dialog);
            if (c.pick >= 0) test::ChooseFilter(dialog, c.pick);
            test::EnterName(dialog, chosen);
        });
        script.Run([&] { result = ShowOpenDialog(nullptr, L"開く", kOpenFilter, index, name); });
        test::ExpectScriptRan(script);
        EXPECT_EQ(seen.title, L"開く");
        EXPECT_EQ(seen.filters, kOpenDescriptions);
        EXPECT_EQ(seen.selectedFilter, c.index - 1);
        EXPECT_EQ(seen.name, c.name);
        EXPECT_TRUE(result);
        EXPECT_EQ(name, chosen);
        EXPECT_EQ(index, c.wantIndex);
    }
}

TEST(ShowOpenDialog, CancelReturnsFalseAndLeavesBothArguments) {
    std::int32_t index = 3;
    std::wstring name = L"keep.ico";
    bool result = true;
    ModalScript script;
    script.Then(L"#32770", [](HWND dialog) {
        test::ChooseFilter(dialog, 0);
        test::CancelDialog(dialog);
    });
    script.Run([&] { result = ShowOpenDialog(nullptr, L"開く", kOpenFilter, index, name); });
    test::ExpectScriptRan(script);
    EXPECT_FALSE(result);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(name, L"keep.ico");
}

TEST(ShowOpenDialog, AcceptsOnlyExistingFiles) {
    test::TempFolder folder;
    HWND fileDialog = nullptr;
    test::MessageBoxSeen refusal;
    std::int32_t index = 5;
    std::wstring name;
    bool result = true;
    ModalScript script;
    script.Then(L"#32770", [&](HWND dialog) {
        fileDialog = dialog;
        test::EnterName(dialog, folder.File(L"missing.ico"));
    });
    // The dialog says so in a message box of its own and stays open.
    script.Then(L"#32770", [&](HWND box) {
        refusal = test::ReadMessageBox(box);
        test::PressButton(box, IDOK);
        PostMessageW(fileDialog, WM_COMMAND, IDCANCEL, 0);
    });
    script.Run([&] { result = ShowOpenDialog(nullptr, L"開く", kOpenFilter, index, name); });
    test::ExpectScriptRan(script);
    EXPECT_FALSE(refusal.text.empty());
    EXPECT_FALSE(result);
    EXPECT_TRUE(name.empty());
}

TEST(ShowFileDialogs, FailWithoutShowingAnythingForValuesTheyCannotPass) {
    struct Case {
        std::int32_t index;
        std::size_t nameLength;
    };
    const Case cases[] = {{32768, 0}, {-32769, 0}, {1, kFileDialogBufferChars}};
    for (const auto& c : cases) {
        for (const bool save : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.index << " " << c.nameLength << " " << save);
            std::int32_t index = c.index;
            std::wstring name(c.nameLength, L'a');
            bool result = true;
            ModalScript script;  // cancels a dialog that should not have appeared
            script.Then(L"#32770", [](HWND dialog) { test::CancelDialog(dialog); });
            script.Run([&] {
                result = save ? ShowSaveDialog(nullptr, L"t", L"a|*.a", index, name)
                              : ShowOpenDialog(nullptr, L"t", L"a|*.a", index, name);
            });
            EXPECT_FALSE(result);
            EXPECT_EQ(script.StepsRun(), 0);
            EXPECT_EQ(index, c.index);
            EXPECT_EQ(name.size(), c.nameLength);
        }
    }
}

TEST(ShowSaveDialog, ShowsTheGivenValuesAndReturnsThePathTheDialogGives) {
    test::TempFolder folder;
    // With no default extension set, a name without one comes back as typed (measured with
    // Wine 8: nothing is appended, whatever the filter).
    for (const std::wstring& typed : {folder.File(L"named.ico"), folder.File(L"noext")}) {
        FileDialogSeen seen;
        std::int32_t index = 1;
        std::wstring name;
        bool result = false;
        ModalScript script;
        script.Then(L"#32770", [&](HWND dialog) {
            seen = test::ReadFileDialog(dialog);
            test::EnterName(dialog, typed);
        });
        script.Run([&] {
            result =
                ShowSaveDialog(nullptr, L"名前を付けて保存", L"アイコン(*.ico)|*.ico", index, name);
        });
        test::ExpectScriptRan(script);
        EXPECT_EQ(seen.title, L"名前を付けて保存");
        EXPECT_EQ(seen.filters, std::vector<std::wstring>{L"アイコン(*.ico)"});
        EXPECT_EQ(seen.selectedFilter, 0);
        EXPECT_EQ(seen.name, L"");
        EXPECT_TRUE(result);
        EXPECT_EQ(index, 1);
        EXPECT_EQ(name, typed);
        // The dialog only names the file; it writes nothing.
        EXPECT_FALSE(test::FileExistsW(name));
    }
}

TEST(ShowSaveDialog, AsksBeforeAnExistingFileIsReplaced) {
    test::TempFolder folder;
    const std::wstring existing = folder.File(L"there.ico");
    test::WriteFileBytes(existing, {'x'});
    struct Case {
        int answer;
        bool wantResult;
    };
    for (const Case c : {Case{IDYES, true}, Case{IDNO, false}}) {
        SCOPED_TRACE(c.answer);
        HWND fileDialog = nullptr;
        bool asked = false;
        std::int32_t index = 1;
        std::wstring name;
        bool result = !c.wantResult;
        ModalScript script;
        script.Then(L"#32770", [&](HWND dialog) {
            fileDialog = dialog;
            test::EnterName(dialog, existing);
        });
        script.Then(L"#32770", [&](HWND box) {
            asked = !test::ReadMessageBox(box).text.empty();
            test::PressButton(box, c.answer);
            // "No" returns to the dialog, which the user then cancels.
            if (c.answer == IDNO) PostMessageW(fileDialog, WM_COMMAND, IDCANCEL, 0);
        });
        script.Run([&] {
            result =
                ShowSaveDialog(nullptr, L"名前を付けて保存", L"アイコン(*.ico)|*.ico", index, name);
        });
        test::ExpectScriptRan(script);
        EXPECT_TRUE(asked);
        EXPECT_EQ(result, c.wantResult);
        EXPECT_EQ(name, c.wantResult ? existing : L"");
    }
}

}  // namespace
}  // namespace tavolin
