// Real icon files at paths of 300 and 1,000 characters and under names outside the system
// code page open normally by every way the user has: the command line, the open dialog,
// the recent files and a drop.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "RobustnessSupport.h"
#include "library/clsIconLibrary.h"
#include "settings/clsTavolinSettings.h"
#include "support/ModalScript.h"
#include "support/TestPaths.h"
#include "ui/main/FilesTestSupport.h"
#include "ui/main/HandMadeDataObject.h"
#include "ui/shared/FileDialogDriver.h"

namespace tavolin::test {
namespace {

struct OddPath {
    const char* label;
    std::size_t length;   // of the whole path; 0: the name right in the test folder
    std::wstring folder;  // made under the test folder when length is 0 (may be empty)
    std::wstring name;
    std::wstring source;  // the real file copied there
    // Wine's file dialog copies the chosen path into a MAX_PATH buffer on its stack: a longer
    // path typed into its name box overruns it and the process dies in comdlg32.dll
    // (measured with Wine 8.0 for 300 characters). Such paths skip the dialog route.
    bool dialog = true;
};

std::wstring OrangeIcon() {  // 9 images, one icon
    return HostPath("/usr/share/nsis/Contrib/Graphics/Icons/orange-install.ico");
}
std::wstring Regedit() {  // six icon groups
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows) + L"\\regedit.exe";
}

void PrintTo(const OddPath& path, std::ostream* os) {
    *os << path.label;
}

// Makes folders under `base` so that `base\...\name` is exactly `length` characters long,
// each made by CreateDirectoryW with the plain path (no \\?\ prefix), as the user's tools
// would. Returns the file's path; an empty text (and the failing level in `failure`) when a
// level could not be made.
std::wstring MakeDeepPath(const std::wstring& base, std::size_t length, const std::wstring& name,
                          std::string& failure) {
    std::wstring path = base;
    for (int level = 0;; ++level) {
        const std::size_t rest = length - path.size() - 1 - name.size();  // for folders
        if (rest == 0) break;
        std::size_t component = rest <= 121 ? rest - 1 : (rest - 101 == 1 ? 99 : 100);
        std::wstring folder = L"level" + std::to_wstring(level) + L"-";
        folder.resize(component, L'x');
        path += L"\\" + folder;
        if (!CreateDirectoryW(path.c_str(), nullptr)) {
            failure = "CreateDirectoryW failed with error " + std::to_string(GetLastError()) +
                      " at " + std::to_string(path.size()) + " characters";
            return {};
        }
    }
    return path + L"\\" + name;
}

class OddPaths : public FilesTest, public ::testing::WithParamInterface<OddPath> {
  protected:
    // The file at its odd path, and how many icons it holds there.
    std::wstring MakeFile() {
        const OddPath& odd = GetParam();
        std::wstring path;
        if (odd.length > 0) {
            std::string failure;
            path = MakeDeepPath(Temp().Path(), odd.length, odd.name, failure);
            if (path.empty()) ADD_FAILURE() << failure;
        } else {
            std::wstring folder = Temp().Path();
            if (!odd.folder.empty()) {
                folder += L"\\" + odd.folder;
                EXPECT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
            }
            path = folder + L"\\" + odd.name;
        }
        if (odd.length > 0) {
            EXPECT_EQ(path.size(), odd.length);
        }
        const ByteVec bytes = ReadAll(odd.source);
        EXPECT_FALSE(bytes.empty()) << "cannot read " << Narrow(odd.source);
        EXPECT_FALSE(path.empty());
        EXPECT_NO_THROW(WriteFileBytes(path, bytes));
        EXPECT_EQ(ReadAll(path), bytes);
        clsIconLibrary library;
        library.LoadLibrary(odd.source);
        expected_ = library.Count();
        return path;
    }

    // Runs `action`; a message box it shows fails the test with the box's text.
    void RunExpectingNoMessage(const char* route, const std::function<void()>& action,
                               const std::function<void(HWND)>& dialogStep = {}) {
        ModalScript script;
        if (dialogStep) script.Then(L"#32770", dialogStep);
        std::wstring text;
        script.Then(L"#32770", [&](HWND box) {
            text = ReadMessageBox(box).text;
            PressButton(box, IDOK);
        });
        script.Run(
            [&] {
                action();
                PumpMessages();  // a drop shows its messages from the queue
            },
            5000);
        EXPECT_EQ(script.StepsRun(), dialogStep ? 1 : 0)
            << route << " showed a message: " << Narrow(text);
    }

    void ExpectOpened(const char* route, const std::wstring& path) {
        SCOPED_TRACE(route);
        EXPECT_EQ(IconLibrary().Count(), expected_);
        EXPECT_EQ(Status(), L"1/" + std::to_wstring(expected_));
        EXPECT_EQ(History()[0], path);
        // The recent-file captions are made before each popup; long paths must not break them.
        EXPECT_NO_THROW(Window().RefreshMenuState());
    }

    int expected_ = 0;
};

TEST_P(OddPaths, OpenFromTheCommandLineTheDialogTheHistoryAndADrop) {
    const std::wstring path = MakeFile();
    ASSERT_FALSE(path.empty());
    ASSERT_GE(expected_, 1);

    bool started = false;
    RunExpectingNoMessage("the command line", [&] { started = Start(L"\"" + path + L"\""); });
    ASSERT_TRUE(started);
    ExpectOpened("command line", path);

    const std::wstring other = Module(2, L"other.dll");
    if (GetParam().dialog) {
        ApplyFile(other);
        RunExpectingNoMessage(
            "the open dialog", [&] { Window().mnuPopupFileOpen_Click(); },
            [&](HWND dialog) { EnterName(dialog, path); });
        ExpectOpened("open dialog", path);
    }

    ApplyFile(other);
    Settings().HistoryAdd(other);  // the odd path is now entry 1
    RunExpectingNoMessage("the history", [&] { Window().mnuPopupFileHistoryItem_Click(1); });
    ExpectOpened("history", path);
    EXPECT_EQ(History()[1], other);

    ApplyFile(other);
    const auto data = HandMadeDataObject::Files({path});
    DWORD effect = DROPEFFECT_NONE;
    RunExpectingNoMessage("the drop", [&] { Window().picDisp_OLEDragDrop(data.Get(), &effect); });
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    ExpectOpened("drop", path);
}

INSTANTIATE_TEST_SUITE_P(
    LongAndForeign, OddPaths,
    ::testing::Values(
        OddPath{"path of 259 characters", 259, L"", L"orange.ico", OrangeIcon()},
        OddPath{"path of 300 characters", 300, L"", L"orange.ico", OrangeIcon(), false},
        OddPath{"path of 1000 characters", 1000, L"", L"regedit.exe", Regedit(), false},
        OddPath{"emoji", 0, L"", L"😀.ico", OrangeIcon()},
        OddPath{"Turkish", 0, L"", L"ĞŞ.ico", OrangeIcon()},
        OddPath{"Greek", 0, L"", L"Ω.exe", Regedit()},
        OddPath{"Korean folder and name", 0, L"한글 😀", L"한글.exe", Regedit()}),
    [](const ::testing::TestParamInfo<OddPath>& info) {
        std::string name;
        for (const char* c = info.param.label; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name;
    });

}  // namespace
}  // namespace tavolin::test
