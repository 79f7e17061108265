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

}  // namespace
}  // namespace tavolin
