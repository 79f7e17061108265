// A save that fails never loses data: a file already at the chosen path keeps every byte,
// and nothing is left behind beside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RobustnessSupport.h"
#include "library/IconFileWriter_win.h"
#include "library/IconFixtureFiles.h"
#include "library/clsIconLibrary.h"
#include "library/mdlAPIOLEPicture.h"
#include "support/TestPaths.h"

namespace tavolin::test {
namespace {

const ByteVec kPrecious = [] {
    ByteVec bytes(1500);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    return bytes;
}();

class SaveFailures : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::wstring source = temp_.File(L"source.ico");
        WriteFileBytes(source, IconFileBytes({FixtureImage{32, 32, 0xFF2080C0}}));
        library_.LoadLibrary(source);
        ASSERT_EQ(library_.Count(), 1);
        picture_ = library_.LargeSizeIcon(0);
    }
    HICON Icon() const { return IconHandleOf(picture_.Get()); }

    // Saves to `path`, which must fail with a message; `folder` then holds exactly the
    // names it held before.
    RaisedError ExpectSaveFails(const std::wstring& path, const std::wstring& folder) {
        const std::vector<std::wstring> before = NamesIn(folder);
        RaisedError error;
        try {
            SaveIconFile(Icon(), path);
            ADD_FAILURE() << "the save succeeded";
        } catch (const RaisedError& e) {
            error = e;
        }
        EXPECT_NE(error.Description, L"");
        EXPECT_EQ(NamesIn(folder), before) << "the save left something behind";
        return error;
    }

    std::wstring Precious(const std::wstring& name) {
        const std::wstring path = temp_.File(name);
        EXPECT_NO_THROW(WriteFileBytes(path, kPrecious));
        return path;
    }

    TempFolder temp_;
    clsIconLibrary library_;
    Microsoft::WRL::ComPtr<IPictureDisp> picture_;
};

TEST_F(SaveFailures, AReadOnlyFileKeepsItsBytes) {
    const std::wstring path = Precious(L"read-only.ico");
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ExpectSaveFails(path, temp_.Path()).Number, 5);
    EXPECT_EQ(ReadAll(path), kPrecious);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(SaveFailures, AFolderThatIsGoneCreatesNothing) {
    const std::wstring folder = temp_.File(L"gone");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(RemoveDirectoryW(folder.c_str()));
    EXPECT_EQ(ExpectSaveFails(folder + L"\\icon.ico", temp_.Path()).Number, 3);
    EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(SaveFailures, AFolderOfThatNameKeepsItsFiles) {
    const std::wstring folder = temp_.File(L"folder.ico");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_NO_THROW(WriteFileBytes(folder + L"\\inside.txt", kPrecious));
    ExpectSaveFails(folder, temp_.Path());
    EXPECT_TRUE(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(ReadAll(folder + L"\\inside.txt"), kPrecious);
}

// Another program holds the file open without sharing it.
TEST_F(SaveFailures, AFileLockedByAnotherProgramKeepsItsBytes) {
    const std::wstring path = Precious(L"locked.ico");
    const HANDLE lock =
        CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    ExpectSaveFails(path, temp_.Path());
    CloseHandle(lock);
    EXPECT_EQ(ReadAll(path), kPrecious);
}

// A full disk: a small drive of its own, set up by the robustness_full_drive test
// (full-drive.sh), which names it in TAVOLIN_FULL_DRIVE.
TEST_F(SaveFailures, AFullDiskKeepsTheOldFile) {
    wchar_t drive[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"TAVOLIN_FULL_DRIVE", drive, MAX_PATH))
        GTEST_SKIP() << "no small drive: ctest runs this in robustness_full_drive";
    const std::wstring folder = std::wstring(drive) + L"tavolin-full";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
    const std::wstring path = folder + L"\\old.ico";
    const std::wstring filler = std::wstring(drive) + L"filler";
    ASSERT_NO_THROW(WriteFileBytes(path, kPrecious));

    const HANDLE fill =
        CreateFileW(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(fill, INVALID_HANDLE_VALUE);
    const std::vector<std::uint8_t> block(4096, 0xEE);
    DWORD written = 0;
    std::size_t filled = 0;
    while (WriteFile(fill, block.data(), 4096, &written, nullptr) && written == 4096)
        filled += written;
    const DWORD fullError = GetLastError();
    CloseHandle(fill);
    ULARGE_INTEGER freeBytes{};
    GetDiskFreeSpaceExW(drive, &freeBytes, nullptr, nullptr);
    std::printf("  filled %zu bytes, then error %lu; %llu bytes free\n", filled, fullError,
                static_cast<unsigned long long>(freeBytes.QuadPart));

    const RaisedError error = ExpectSaveFails(path, folder);
    EXPECT_EQ(error.Number, ERROR_DISK_FULL) << Narrow(error.Description);
    EXPECT_EQ(ReadAll(path), kPrecious);

    // With room again the same save replaces the file: the failure was the full disk.
    ASSERT_TRUE(DeleteFileW(filler.c_str()));
    SaveIconFile(Icon(), path);
    EXPECT_NE(ReadAll(path), kPrecious);
    EXPECT_EQ(NamesIn(folder), std::vector<std::wstring>{L"old.ico"});
    DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
}

}  // namespace
}  // namespace tavolin::test
