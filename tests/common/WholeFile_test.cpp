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
#include "common/mdlAPIBase.h"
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

// A link that cannot be followed to its end (a loop, a link to itself, a chain longer than the
// system follows) is never replaced: the save is refused with the system's text and nothing
// changes, where a lookup that says "not found" alone means a new file.
TEST(WriteWholeFile, ALinkThatCannotBeFollowedRefusesTheSave) {
    SymbolicLinkFolder links;
    if (!links.Link(L"a.ico", L"b.ico") || !links.Link(L"b.ico", L"a.ico") ||
        !links.Link(L"self.ico", L"self.ico")) {
        GTEST_SKIP() << "this system makes no symbolic links";
    }
    // 48 links, each to the one before it, the first to the real file: more than the 40 a
    // Linux path lookup follows (and than the 63 of Windows' reparse points, with the
    // folders' own).
    constexpr int kChain = 48;
    std::wstring previous = L"real\\target.ico";
    for (int i = 0; i < kChain; ++i) {
        const std::wstring name = L"chain" + std::to_wstring(i) + L".ico";
        ASSERT_TRUE(links.Link(name, previous));
        previous = name;
    }
    const std::vector<std::wstring> before = NamesIn(links.Path());
    for (const wchar_t* name : {L"a.ico", L"b.ico", L"self.ico", previous.c_str()}) {
        SCOPED_TRACE(test::Narrow(name));
        const RaisedError error = ErrorOf(links.File(name), kNew);
        EXPECT_NE(error.Number, -1) << "the save went ahead";
        EXPECT_NE(error.Number, ERROR_FILE_NOT_FOUND);
        EXPECT_NE(error.Number, ERROR_PATH_NOT_FOUND);
        EXPECT_FALSE(error.Description.empty());
        EXPECT_EQ(error.Description, GetSystemErrorText(error.Number));
        // Still a link that leads nowhere: a file made in its place would answer.
        EXPECT_EQ(GetFileAttributesW(links.File(name).c_str()), INVALID_FILE_ATTRIBUTES)
            << "the link was replaced by a file";
        EXPECT_EQ(NamesIn(links.Path()), before);
    }
    EXPECT_EQ(ReadAll(links.Target()), kOld);
    // The chain is whole: a link within the system's reach still leads to the target.
    ExpectLinkLeadsTo(links.File(L"chain10.ico"), links.Target());
    EXPECT_EQ(NamesIn(links.File(L"real")), std::vector<std::wstring>{L"target.ico"});
}

// A save keeps what the replaced file had, as Windows' own replace does: here the host's
// permission bits and owner, which are what a Linux user sees of a file under Wine (a fresh
// temporary file would have the umask's). A new file gets what the folder gives any new file.
TEST(WriteWholeFile, KeepsThePermissionsOfTheFileItReplaces) {
    SymbolicLinkFolder links;
    if (!test::SymbolicLinksExpected()) GTEST_SKIP() << "host permissions are Wine's";
    const std::wstring privateFile = links.File(L"private.ico");
    WriteFileBytes(privateFile, kOld);
    ASSERT_TRUE(test::SetHostMode(privateFile, 0600));
    WriteWholeFile(privateFile, kNew);
    EXPECT_EQ(ReadAll(privateFile), kNew);
    EXPECT_EQ(test::HostMode(privateFile), 0600);

    // Through a link, the target's bits; the group's too, which Windows' view of the file
    // does not show.
    ASSERT_TRUE(links.Link(L"shared.ico", L"real\\target.ico"));
    ASSERT_TRUE(test::SetHostMode(links.Target(), 0660));
    WriteWholeFile(links.File(L"shared.ico"), kNew);
    EXPECT_EQ(ReadAll(links.Target()), kNew);
    EXPECT_EQ(test::HostMode(links.Target()), 0660);
    ExpectLinkLeadsTo(links.File(L"shared.ico"), links.Target());

    ASSERT_TRUE(test::SetHostMode(links.Target(), 0751));
    WriteWholeFile(links.Target(), kNew);
    EXPECT_EQ(test::HostMode(links.Target()), 0751);

    // A new file: the mode of any file made there.
    const std::wstring fresh = links.File(L"fresh.ico");
    const std::wstring made = links.File(L"made.ico");
    WriteWholeFile(fresh, kNew);
    WriteFileBytes(made, kOld);
    EXPECT_EQ(test::HostMode(fresh), test::HostMode(made));
    EXPECT_NE(test::HostMode(fresh), -1);
}

TEST(WriteWholeFile, KeepsTheOwnerAndAttributesOfTheFileItReplaces) {
    test::TempFolder folder;
    const std::wstring target = folder.File(L"owned.ico");
    WriteFileBytes(target, kOld);
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), kKept));
    ASSERT_EQ(GetFileAttributesW(target.c_str()) & kKept, kKept);
    WriteWholeFile(target, kNew);
    EXPECT_EQ(ReadAll(target), kNew);
    EXPECT_EQ(GetFileAttributesW(target.c_str()) & kKept, kKept);
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);

    // Another owner can be kept only by a user who may give files away (root, here).
    if (!test::SetHostOwner(target, "12345:12346"))
        GTEST_SKIP() << "this user cannot give a file to another owner";
    WriteWholeFile(target, kOld);
    EXPECT_EQ(ReadAll(target), kOld);
    EXPECT_EQ(test::HostOwner(target), "12345:12346");
}

}  // namespace
}  // namespace tavolin
