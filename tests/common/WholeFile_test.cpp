// Writing a file whole or not at all, on real files under Wine.
#include "common/WholeFile.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/RaisedError.h"
#include "support/SymbolicLinks.h"
#include "support/TestPaths.h"

namespace tavolin {
namespace {

using test::ByteVec;
using test::NamesIn;
using test::ReadAll;
using test::WriteFileBytes;

// The error WriteWholeFile raised, or Number -1 when it raised none.
RaisedError ErrorOf(const std::wstring& path, const ByteVec& bytes) {
    try {
        WriteWholeFile(path, bytes);
    } catch (const RaisedError& error) {
        return error;
    }
    return {-1, L""};
}

const ByteVec kOld = {'o', 'l', 'd', 0, 1, 2};
const ByteVec kNew = {'n', 'e', 'w', 0xFF, 0, 7, 7};

TEST(WriteWholeFile, CreatesOrReplacesTheTargetAndLeavesNothingElse) {
    test::TempFolder folder;
    // ASCII names only: under LC_ALL=ja_JP.UTF-8 without a generated glibc locale, Wine
    // cannot map other characters to Unix file names (error 2).
    const std::wstring target = folder.File(L"icon.ico");
    WriteWholeFile(target, kOld);
    EXPECT_EQ(ReadAll(target), kOld);
    WriteWholeFile(target, kNew);
    EXPECT_EQ(ReadAll(target), kNew);
    WriteWholeFile(target, {});
    EXPECT_TRUE(ReadAll(target).empty());
    EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::wstring>{L"icon.ico"});
}

TEST(WriteWholeFile, StepsAroundATemporaryNameThatIsTaken) {
    test::TempFolder folder;
    const std::wstring target = folder.File(L"a.ico");
    const std::wstring taken = TemporaryNameBeside(target, 0);
    WriteFileBytes(taken, kOld);
    WriteWholeFile(target, kNew);
    EXPECT_EQ(ReadAll(target), kNew);
    EXPECT_EQ(ReadAll(taken), kOld);  // someone else's file is never touched
    EXPECT_EQ(NamesIn(folder.Path()).size(), 2u);
}

TEST(WriteWholeFile, AFailedWriteLeavesTheOldFileByteForByte) {
    test::TempFolder folder;

    // A read-only file is not replaced (Wine's MoveFileExW would replace it; Windows' refuses).
    const std::wstring readOnly = folder.File(L"readonly.ico");
    WriteFileBytes(readOnly, kOld);
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    const RaisedError readOnlyError = ErrorOf(readOnly, kNew);
    EXPECT_EQ(readOnlyError.Number, ERROR_ACCESS_DENIED);
    EXPECT_EQ(readOnlyError.Description, L"アクセスが拒否されました。\r\n");
    EXPECT_EQ(ReadAll(readOnly), kOld);
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);

    // A file another program holds open without sharing it.
    const std::wstring locked = folder.File(L"locked.ico");
    WriteFileBytes(locked, kOld);
    const HANDLE holder =
        CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const RaisedError lockedError = ErrorOf(locked, kNew);
    CloseHandle(holder);
    EXPECT_NE(lockedError.Number, -1);
    EXPECT_FALSE(lockedError.Description.empty());
    EXPECT_EQ(ReadAll(locked), kOld);

    // A folder where the file should be.
    const std::wstring directory = folder.File(L"folder.ico");
    CreateDirectoryW(directory.c_str(), nullptr);
    EXPECT_NE(ErrorOf(directory, kNew).Number, -1);
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(directory)));

    EXPECT_EQ(NamesIn(folder.Path()),
              (std::vector<std::wstring>{L"folder.ico", L"locked.ico", L"readonly.ico"}));
}

TEST(WriteWholeFile, APathThatCannotBeWrittenRaisesItsFileError) {
    test::TempFolder folder;
    const RaisedError error = ErrorOf(folder.File(L"no such folder\\a.ico"), kNew);
    EXPECT_EQ(error.Number, ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(error.Description, L"パスが見つかりません。\r\n");
    EXPECT_TRUE(NamesIn(folder.Path()).empty());
}

// A folder with a file `real\target.ico` holding kOld, and links to it; the links go before
// the folder does.
class SymbolicLinkFolder {
  public:
    SymbolicLinkFolder() {
        CreateDirectoryW(folder_.File(L"real").c_str(), nullptr);
        WriteFileBytes(Target(), kOld);
    }
    ~SymbolicLinkFolder() {
        for (auto it = links_.rbegin(); it != links_.rend(); ++it) test::RemoveSymbolicLink(*it);
    }
    std::wstring Target() const { return folder_.File(L"real\\target.ico"); }
    std::wstring File(const std::wstring& name) const { return folder_.File(name); }
    const std::wstring& Path() const { return folder_.Path(); }
    // Makes the link `name` holding `target`; false when this system makes none, which is
    // a failure under Wine, where the host always can.
    bool Link(const std::wstring& name, const std::wstring& target) {
        if (!test::MakeSymbolicLink(File(name), target)) {
            if (test::SymbolicLinksExpected()) ADD_FAILURE() << "no link made under Wine";
            return false;
        }
        links_.push_back(File(name));
        return true;
    }

  private:
    test::TempFolder folder_;
    std::vector<std::wstring> links_;
};

// The link still leads to the target: what the target holds, the link reads.
void ExpectLinkLeadsTo(const std::wstring& link, const std::wstring& target) {
    const ByteVec probe = {'p', 'r', 'o', 'b', 'e'};
    WriteFileBytes(target, probe);
    EXPECT_EQ(ReadAll(link), probe) << test::Narrow(link) << " no longer leads to its target";
}

// A save to a symbolic link writes the file it leads to, and the link stays: the user named
// the link, and expects what it points at to change, not the link to become a copy.
TEST(WriteWholeFile, WritesTheFileALinkLeadsToAndKeepsTheLink) {
    struct Case {
        const wchar_t* link;
        const wchar_t* holds;
        const wchar_t* saveTo;  // through the link
    };
    const Case cases[] = {
        {L"beside.ico", L"real\\target.ico", L"beside.ico"},
        {L"chain.ico", L"beside.ico", L"chain.ico"},  // a link to a link
        {L"folder", L"real", L"folder\\target.ico"},  // a link to the folder
    };
    SymbolicLinkFolder links;
    for (const Case& c : cases) {
        SCOPED_TRACE(test::Narrow(c.link));
        if (!links.Link(c.link, c.holds)) GTEST_SKIP() << "this system makes no symbolic links";
        WriteFileBytes(links.Target(), kOld);
        const std::wstring path = links.File(c.saveTo);
        WriteWholeFile(path, kNew);
        EXPECT_EQ(ReadAll(links.Target()), kNew);
        ExpectLinkLeadsTo(path, links.Target());
        // The temporary file went to the target's folder, and went.
        EXPECT_EQ(NamesIn(links.File(L"real")), std::vector<std::wstring>{L"target.ico"});
    }
}

// A link whose target does not exist yet: the target is made when its folder exists; when
// it does not, the save fails and the link stays as it was, leading nowhere.
TEST(WriteWholeFile, ALinkToAMissingFileMakesItsTarget) {
    SymbolicLinkFolder links;
    if (!links.Link(L"new.ico", L"real\\new.ico") || !links.Link(L"lost.ico", L"gone\\lost.ico")) {
        GTEST_SKIP() << "this system makes no symbolic links";
    }
    WriteWholeFile(links.File(L"new.ico"), kNew);
    EXPECT_EQ(ReadAll(links.File(L"real\\new.ico")), kNew);
    ExpectLinkLeadsTo(links.File(L"new.ico"), links.File(L"real\\new.ico"));

    const std::vector<std::wstring> before = NamesIn(links.Path());
    const RaisedError error = ErrorOf(links.File(L"lost.ico"), kNew);
    EXPECT_TRUE(error.Number == ERROR_PATH_NOT_FOUND || error.Number == ERROR_FILE_NOT_FOUND)
        << error.Number;
    EXPECT_EQ(NamesIn(links.Path()), before);
    EXPECT_TRUE(test::NameIsTaken(links.File(L"lost.ico"))) << "the link went";
    EXPECT_EQ(GetFileAttributesW(links.File(L"gone").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A target that cannot be replaced keeps its bytes, and the link stays.
TEST(WriteWholeFile, AFailedWriteThroughALinkKeepsTargetAndLink) {
    SymbolicLinkFolder links;
    if (!links.Link(L"link.ico", L"real\\target.ico"))
        GTEST_SKIP() << "this system makes no symbolic links";
    SetFileAttributesW(links.Target().c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(ErrorOf(links.File(L"link.ico"), kNew).Number, ERROR_ACCESS_DENIED);
    SetFileAttributesW(links.Target().c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadAll(links.Target()), kOld);
    ExpectLinkLeadsTo(links.File(L"link.ico"), links.Target());
    EXPECT_EQ(NamesIn(links.File(L"real")), std::vector<std::wstring>{L"target.ico"});
}

}  // namespace
}  // namespace tavolin
