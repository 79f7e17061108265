// The System Information launcher against the real registry of the test's Wine prefix,
// starting copies of a marker program of the tests' own in place of MSINFO32.EXE.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AboutTestSupport.h"
#include "common/RaisedError.h"
#include "common/mdlAPIBase.h"
#include "support/ModalScript.h"
#include "support/TestPaths.h"
#include "ui/about/frmAbout.h"

namespace tavolin {
namespace {

using test::MarkerStart;
using test::MessageBoxSeen;

constexpr wchar_t kPathKey[] = L"SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
constexpr wchar_t kFolderKey[] = L"SOFTWARE\\Microsoft\\Shared Tools Location";
constexpr wchar_t kUnavailable[] = L"現時点ではシステム情報を使用できません。";

std::wstring Quoted(const std::wstring& path) {
    return L"\"" + path + L"\"";
}

// Both places where Windows records System Information start empty and end empty.
class SystemInfoLauncher : public testing::Test {
  protected:
    void SetUp() override {
        ClearRecords();
        // Blanks in the folder names: the started path must survive them.
        tools_ = temp_.File(L"Common Files");
        CreateDirectoryW(tools_.c_str(), nullptr);
        tools_ += L"\\System Info";
        CreateDirectoryW(tools_.c_str(), nullptr);
    }
    void TearDown() override { ClearRecords(); }

    static void ClearRecords() {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPathKey);
        RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kFolderKey, L"MSINFO");
    }

    // A copy of the marker program in the tools folder.
    std::wstring Install(const std::wstring& name) {
        const std::wstring path = tools_ + L"\\" + name;
        EXPECT_TRUE(CopyFileW(test::MarkerProgram().c_str(), path.c_str(), FALSE))
            << "cannot copy the marker to " << path;
        return path;
    }

    // Clicks the button, answering each message box that it shows; returns the boxes.
    static std::vector<MessageBoxSeen> Click() {
        std::vector<MessageBoxSeen> seen;
        test::ModalScript script;
        const auto answer = [&](HWND box) {
            seen.push_back(test::ReadMessageBox(box));
            test::PressButton(box, IDOK);
        };
        // A second step only to catch a second box; normally the click returns first.
        script.Then(L"#32770", answer).Then(L"#32770", answer);
        script.Run([] { StartSystemInfo(nullptr); }, 5000);
        return seen;
    }

    test::TempFolder temp_;
    std::wstring tools_;
};

TEST_F(SystemInfoLauncher, StartsTheRecordedPathQuotedAndShownNormally) {
    const std::wstring program = Install(L"msinfo marker.exe");
    // An unquoted command line would start this one: "...\Common" + ".exe".
    const std::wstring decoy = temp_.File(L"Common.exe");
    ASSERT_TRUE(CopyFileW(test::MarkerProgram().c_str(), decoy.c_str(), FALSE));
    test::SetRegistryText(HKEY_LOCAL_MACHINE, kPathKey, L"PATH", REG_SZ, program);

    EXPECT_TRUE(Click().empty());
    EXPECT_TRUE(Click().empty());  // not waited for: the second click starts it again

    const std::vector<MarkerStart> starts = test::WaitForMarkerStarts(program, 2);
    ASSERT_EQ(starts.size(), 2u);
    for (const MarkerStart& start : starts) {
        EXPECT_EQ(start.commandLine, Quoted(program));
        EXPECT_EQ(start.show, SW_SHOWNORMAL);
    }
    EXPECT_TRUE(test::MarkerStarts(decoy).empty());
}

TEST_F(SystemInfoLauncher, ExpandsAnEnvironmentReferenceInTheRecordedPath) {
    const std::wstring program = Install(L"msinfo marker.exe");
    ASSERT_TRUE(SetEnvironmentVariableW(L"TAVOLIN_TEST_TOOLS", tools_.c_str()));
    test::SetRegistryText(HKEY_LOCAL_MACHINE, kPathKey, L"PATH", REG_EXPAND_SZ,
                          L"%TAVOLIN_TEST_TOOLS%\\msinfo marker.exe");

    EXPECT_TRUE(Click().empty());

    const std::vector<MarkerStart> starts = test::WaitForMarkerStarts(program, 1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].commandLine, Quoted(program));
    SetEnvironmentVariableW(L"TAVOLIN_TEST_TOOLS", nullptr);
}

// Without a usable full path, MSINFO32.EXE is looked for in the shared tools' folder.
TEST_F(SystemInfoLauncher, FallsBackToTheFolderWhenThePathIsMissingOrUnusable) {
    const std::wstring program = Install(L"MSINFO32.EXE");
    const std::wstring other = Install(L"msinfo marker.exe");
    struct Case {
        const char* name;
        void (*recordPath)(const std::wstring& other);
        const wchar_t* folderEnd;
    };
    const Case cases[] = {
        {"no path, folder without backslash", [](const std::wstring&) {}, L""},
        {"no path, folder with backslash", [](const std::wstring&) {}, L"\\"},
        {"path of type REG_DWORD",
         [](const std::wstring&) {
             test::SetRegistryDword(HKEY_LOCAL_MACHINE, kPathKey, L"PATH", 4);
         },
         L""},
        {"path text without its terminating NUL",
         [](const std::wstring& path) {
             test::SetRegistryUnended(HKEY_LOCAL_MACHINE, kPathKey, L"PATH", REG_SZ, path);
         },
         L""},
    };
    std::size_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearRecords();
        c.recordPath(other);
        test::SetRegistryText(HKEY_LOCAL_MACHINE, kFolderKey, L"MSINFO", REG_SZ,
                              tools_ + c.folderEnd);

        EXPECT_TRUE(Click().empty());

        const std::vector<MarkerStart> starts = test::WaitForMarkerStarts(program, ++expected);
        ASSERT_EQ(starts.size(), expected);
        // One backslash between folder and name, whatever the folder ended with.
        EXPECT_EQ(starts.back().commandLine, Quoted(tools_ + L"\\MSINFO32.EXE"));
    }
    EXPECT_TRUE(test::MarkerStarts(other).empty());
}

TEST_F(SystemInfoLauncher, WarnsOnceWithTheExclamationIconWhenNothingIsRecorded) {
    const std::vector<MessageBoxSeen> seen = Click();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, L"Tavolin");
    EXPECT_EQ(seen[0].text, kUnavailable);
    EXPECT_EQ(seen[0].icon, LoadIconW(nullptr, IDI_EXCLAMATION));
}

TEST_F(SystemInfoLauncher, WarnsWhenTheProgramCannotBeFoundOrStarted) {
    Install(L"elsewhere.exe");  // the folder holds a program, just not MSINFO32.EXE
    struct Case {
        const char* name;
        void (*record)(const std::wstring& tools);
    };
    const Case cases[] = {
        {"recorded path that does not exist",
         [](const std::wstring& tools) {
             test::SetRegistryText(HKEY_LOCAL_MACHINE, kPathKey, L"PATH", REG_SZ,
                                   tools + L"\\missing.exe");
         }},
        {"recorded path that is empty",
         [](const std::wstring&) {
             test::SetRegistryText(HKEY_LOCAL_MACHINE, kPathKey, L"PATH", REG_SZ, L"");
         }},
        {"folder without MSINFO32.EXE",
         [](const std::wstring& tools) {
             test::SetRegistryText(HKEY_LOCAL_MACHINE, kFolderKey, L"MSINFO", REG_SZ, tools);
         }},
        // The bare name is looked for in the current folder, which has none.
        {"empty folder text",
         [](const std::wstring&) {
             test::SetRegistryText(HKEY_LOCAL_MACHINE, kFolderKey, L"MSINFO", REG_SZ, L"");
         }},
        {"folder of type REG_DWORD",
         [](const std::wstring&) {
             test::SetRegistryDword(HKEY_LOCAL_MACHINE, kFolderKey, L"MSINFO", 4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearRecords();
        c.record(tools_);
        const std::vector<MessageBoxSeen> seen = Click();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, kUnavailable);
    }
}

// ReadRegistryString on a key of the tests' own.
class RegistryString : public testing::Test {
  protected:
    static constexpr wchar_t kKey[] = L"Software\\Tavolin Tests\\About";
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }

    static void SetBytes(const wchar_t* name, DWORD type, const void* bytes, DWORD size) {
        test::SetRegistryValue(HKEY_CURRENT_USER, kKey, name, type, bytes, size);
    }
    static std::wstring Read(const wchar_t* name) {
        return ReadRegistryString(HKEY_CURRENT_USER, kKey, name);
    }
};

TEST_F(RegistryString, ReadsTheThreeTextTypes) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"TAVOLIN_TEST_ROOT", L"C:\\Tools Root"));
    using namespace std::string_view_literals;
    struct Case {
        const wchar_t* name;
        DWORD type;
        std::wstring_view data;  // stored with one more NUL
        const wchar_t* want;
    };
    const Case cases[] = {
        {L"sz", REG_SZ, L"C:\\Program Files\\x.exe"sv, L"C:\\Program Files\\x.exe"},
        {L"empty", REG_SZ, L""sv, L""},
        {L"inner nul", REG_SZ, L"abc\0def"sv, L"abc"},
        {L"multi", REG_MULTI_SZ, L"first\0second\0"sv, L"first"},
        {L"expand", REG_EXPAND_SZ, L"%TAVOLIN_TEST_ROOT%\\msinfo32.exe"sv,
         L"C:\\Tools Root\\msinfo32.exe"},
        {L"expand unknown", REG_EXPAND_SZ, L"%TAVOLIN_NO_SUCH_VAR%\\x"sv,
         L"%TAVOLIN_NO_SUCH_VAR%\\x"},
        {L"日本語", REG_SZ, L"C:\\ツール\\表示.exe"sv, L"C:\\ツール\\表示.exe"},
    };
    for (const Case& c : cases) {
        test::SetRegistryText(HKEY_CURRENT_USER, kKey, c.name, c.type, c.data);
        EXPECT_EQ(Read(c.name), c.want) << c.name;
    }
    SetEnvironmentVariableW(L"TAVOLIN_TEST_ROOT", nullptr);
}

TEST_F(RegistryString, RaisesForMissingValuesOtherTypesAndUnendedText) {
    const DWORD four = 4;
    const char oddBytes[] = {'a', 0, 'b'};  // one character and half of the next
    SetBytes(L"dword", REG_DWORD, &four, sizeof(four));
    SetBytes(L"binary", REG_BINARY, "abc", 3);
    test::SetRegistryUnended(HKEY_CURRENT_USER, kKey, L"unended", REG_SZ, L"abc");
    test::SetRegistryUnended(HKEY_CURRENT_USER, kKey, L"unended expand", REG_EXPAND_SZ, L"abc");
    SetBytes(L"no bytes", REG_SZ, nullptr, 0);
    SetBytes(L"odd bytes", REG_MULTI_SZ, oddBytes, sizeof(oddBytes));
    const std::wstring registryText = L"システム レジストリにアクセスできません。";
    const std::wstring typeText = L"システムレジストリの値のデータがサポートされない種類です。";
    struct Case {
        const wchar_t* key;
        const wchar_t* name;
        std::int32_t number;
        std::wstring description;
    };
    const Case cases[] = {
        {L"Software\\Tavolin Tests\\No Such Key", L"x", ErrRegistryAccess, registryText},
        {kKey, L"no such value", ErrRegistryAccess, registryText},
        {kKey, L"dword", ErrRegistryType, typeText},
        {kKey, L"binary", ErrRegistryType, typeText},
        {kKey, L"unended", 5, L"プロシージャの呼び出し、または引数が不正です。"},
        {kKey, L"unended expand", 5, L"プロシージャの呼び出し、または引数が不正です。"},
        {kKey, L"no bytes", 5, L"プロシージャの呼び出し、または引数が不正です。"},
        {kKey, L"odd bytes", 5, L"プロシージャの呼び出し、または引数が不正です。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.name);
        try {
            const std::wstring text = ReadRegistryString(HKEY_CURRENT_USER, c.key, c.name);
            ADD_FAILURE() << "read " << text;
        } catch (const RaisedError& e) {
            EXPECT_EQ(e.Number, c.number);
            EXPECT_EQ(e.Description, c.description);
        }
    }
}

// An expanded path gets 1024 characters with its end: one that fits is read whole, a longer
// one is refused with the system's words, never cut to another path.
TEST_F(RegistryString, AnExpandedPathLongerThanItsRoomIsRefusedNotCut) {
    const std::wstring tail = L"\\msinfo32.exe";
    const std::wstring fits(1023 - tail.size(), L'a');
    const std::wstring tooLong(1100, L'b');
    ASSERT_TRUE(SetEnvironmentVariableW(L"TAVOLIN_TEST_FITS", fits.c_str()));
    ASSERT_TRUE(SetEnvironmentVariableW(L"TAVOLIN_TEST_LONG", tooLong.c_str()));
    test::SetRegistryText(HKEY_CURRENT_USER, kKey, L"fits", REG_EXPAND_SZ,
                          L"%TAVOLIN_TEST_FITS%" + tail);
    test::SetRegistryText(HKEY_CURRENT_USER, kKey, L"long", REG_EXPAND_SZ,
                          L"%TAVOLIN_TEST_LONG%" + tail);
    EXPECT_EQ(Read(L"fits"), fits + tail);
    try {
        const std::wstring text = Read(L"long");
        ADD_FAILURE() << "read " << text.size() << " characters";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number, ErrApiCallFailed);
        EXPECT_EQ(e.Description, GetSystemErrorText(ERROR_FILENAME_EXCED_RANGE));
    }
    SetEnvironmentVariableW(L"TAVOLIN_TEST_FITS", nullptr);
    SetEnvironmentVariableW(L"TAVOLIN_TEST_LONG", nullptr);
}

// A registry failure other than a missing key or value is still error 335, in the system's
// words for the status the call returned.
TEST_F(RegistryString, OtherRegistryFailuresCarryTheSystemsText) {
    const auto notAKey = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x4321));
    try {
        const std::wstring text = ReadRegistryString(notAKey, L"Software", L"x");
        ADD_FAILURE() << "read " << testing::PrintToString(text);
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number, ErrRegistryAccess);
        EXPECT_EQ(e.Description, GetSystemErrorText(ERROR_INVALID_HANDLE));
    }
}

// The value the next handle of the process gets. Closed handles free their slots for reuse,
// so an unchanged value after many reads shows that no key was left open. (Wine's
// GetProcessHandleCount always answers 0, so the count cannot tell.)
HANDLE NextHandleValue() {
    HANDLE probe = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    CloseHandle(probe);
    return probe;
}

// The key is closed on every path: after successes and each kind of failure alike.
TEST_F(RegistryString, LeavesNoKeyOpen) {
    const DWORD four = 4;
    SetBytes(L"dword", REG_DWORD, &four, sizeof(four));
    test::SetRegistryText(HKEY_CURRENT_USER, kKey, L"sz", REG_SZ, L"text");
    test::SetRegistryUnended(HKEY_CURRENT_USER, kKey, L"unended", REG_SZ, L"abc");
    const auto readAll = [] {
        for (const wchar_t* name : {L"sz", L"dword", L"unended", L"no such value"}) {
            try {
                Read(name);
            } catch (const RaisedError&) {
            }
        }
    };
    readAll();  // anything cached on first use is in place before comparing
    const HANDLE before = NextHandleValue();
    for (int i = 0; i < 20; ++i) readAll();
    EXPECT_EQ(NextHandleValue(), before);
}

TEST(FileExists, CountsFilesAndFoldersAsExisting) {
    test::TempFolder temp;
    const std::wstring file = temp.File(L"present file.txt");
    ASSERT_NO_THROW(test::WriteFileBytes(file, {}));
    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(FileExists(temp.Path()));
    EXPECT_FALSE(FileExists(temp.File(L"missing.exe")));
    EXPECT_FALSE(FileExists(L""));
}

}  // namespace
}  // namespace tavolin
