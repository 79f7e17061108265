// The library's refusals: files without icons empty it, a load that fails raises the file's
// own error and changes nothing, and an index outside the icons raises error 9.
#include "library/clsIconLibrary.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "common/RaisedError.h"
#include "common/Unique.h"
#include "common/mdlAPIBase.h"
#include "library/IconFixtureFiles.h"
#include "library/clsIconLibraryFixture.h"

namespace tavolin {
namespace {

using test::ByteVec;
using test::clsIconLibraryFixtures;
using test::HostPath;
using test::kNsis;
using test::Narrow;
using test::SystemPath;
using test::WindowsPath;

constexpr wchar_t kNoIconText[] = L"アイコンを取得できませんでした。";

template <class Call>
RaisedError CaughtError(Call call) {
    try {
        call();
    } catch (const RaisedError& e) {
        return e;
    }
    return {0, L"(nothing raised)"};
}

// What a library holds, to show that a failed load changed nothing.
struct Snapshot {
    int count = 0;
    std::vector<IPictureDisp*> large;
    std::vector<IPictureDisp*> small;
    bool operator==(const Snapshot&) const = default;
};

Snapshot SnapshotOf(const clsIconLibrary& library) {
    Snapshot s;
    s.count = library.Count();
    for (int i = 0; i < library.Count(); ++i) {
        s.large.push_back(library.LargeSizeIcon(i).Get());
        s.small.push_back(library.SmallSizeIcon(i).Get());
    }
    return s;
}

TEST_F(clsIconLibraryFixtures, FilesWithoutIconsEmptyTheLibrary) {
    const std::wstring cases[] = {
        Write(L"empty.ico", {}),
        Write(L"text.txt", {'n', 'o', ' ', 'i', 'c', 'o', 'n', 's'}),
        HostPath(std::string(kNsis) + "/Contrib/UIs/modern.exe"),
    };
    for (const std::wstring& file : cases) {
        SCOPED_TRACE(Narrow(file));
        clsIconLibrary library;
        library.LoadLibrary(SystemPath(L"notepad.exe"));
        ASSERT_EQ(library.Count(), 1);
        library.LoadLibrary(file);
        EXPECT_EQ(library.Count(), 0);
        EXPECT_EQ(CaughtError([&] { library.LargeSizeIcon(0); }).Number, ErrSubscriptOutOfRange);
        EXPECT_EQ(CaughtError([&] { library.SmallSizeIcon(0); }).Number, ErrSubscriptOutOfRange);
    }
}

TEST_F(clsIconLibraryFixtures, FailedLoadsRaiseTheirErrorAndLeaveTheLibraryAsItWas) {
    ByteVec pastTheEnd = test::IconFileBytes({{32, 32, 0xFFFF0000}});
    pastTheEnd[6 + 12] = 0xF0;  // the image's offset, far past the end of the file
    const ByteVec good = test::IconFileBytes({{32, 32, 0xFFFF0000}});
    const ByteVec cutAfterDirectory(good.begin(), good.begin() + 6 + 16);
    const std::wstring locked = Write(L"locked.ico", good);
    // A writer holds the file open: its bytes could change while they are read.
    const HANDLE writer = CreateFileW(locked.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    const Unique<HANDLE, &CloseHandle> writerGuard(writer);
    struct Case {
        const char* name;
        std::wstring path;
        std::int32_t number;
        std::wstring description;
    };
    const Case cases[] = {
        {"missing file", folder_.File(L"missing.ico"), ERROR_FILE_NOT_FOUND,
         L"ファイルが見つかりません。\r\n"},
        {"missing folder", folder_.File(L"missing\\x.ico"), ERROR_PATH_NOT_FOUND,
         L"パスが見つかりません。\r\n"},
        {"bad name", folder_.File(L"bad<name>.ico"), ERROR_INVALID_NAME,
         GetSystemErrorText(ERROR_INVALID_NAME)},
        {"folder", folder_.Path(), ERROR_ACCESS_DENIED, L"アクセスが拒否されました。\r\n"},
        {"file open for writing", locked, ERROR_SHARING_VIOLATION,
         GetSystemErrorText(ERROR_SHARING_VIOLATION)},
        {"ico image past the end", Write(L"past.ico", pastTheEnd), ErrApiCallFailed, kNoIconText},
        {"ico cut after its directory", Write(L"cut.ico", cutAfterDirectory), ErrApiCallFailed,
         kNoIconText},
    };
    clsIconLibrary library;
    library.LoadLibrary(WindowsPath(L"regedit.exe"));
    const Snapshot before = SnapshotOf(library);
    ASSERT_EQ(before.count, 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RaisedError e = CaughtError([&] { library.LoadLibrary(c.path); });
        EXPECT_EQ(e.Number, c.number);
        EXPECT_EQ(e.Description, c.description);
        EXPECT_TRUE(SnapshotOf(library) == before);
    }
    // The empty library stays empty too.
    clsIconLibrary empty;
    EXPECT_EQ(CaughtError([&] { empty.LoadLibrary(folder_.File(L"missing.ico")); }).Number,
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(empty.Count(), 0);
}

TEST(clsIconLibrary, IndexesOutsideTheIconsRaiseError9) {
    clsIconLibrary loaded;
    loaded.LoadLibrary(WindowsPath(L"regedit.exe"));
    const clsIconLibrary empty;
    struct Case {
        const char* name;
        const clsIconLibrary& library;
        std::int32_t index;
    };
    const Case cases[] = {
        {"-1", loaded, -1},
        {"Count", loaded, 6},
        {"INT_MAX", loaded, INT_MAX},
        {"INT_MIN", loaded, INT_MIN},
        {"0 of an empty library", empty, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& read :
             {std::function<void()>([&] { c.library.LargeSizeIcon(c.index); }),
              std::function<void()>([&] { c.library.SmallSizeIcon(c.index); })}) {
            const RaisedError e = CaughtError(read);
            EXPECT_EQ(e.Number, ErrSubscriptOutOfRange);
            EXPECT_EQ(e.Description, L"インデックスが有効範囲にありません。");
        }
    }
    EXPECT_NE(loaded.LargeSizeIcon(5), nullptr);
    EXPECT_NE(loaded.SmallSizeIcon(0), nullptr);
}

}  // namespace
}  // namespace tavolin
