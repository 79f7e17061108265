// The library on files of which one image cannot be read: the file opens with every icon,
// the icon made from that image has no picture, as one the system cannot make, and only a
// file with no readable image is refused with the broken-file message.
#include "library/clsIconLibrary.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/RaisedError.h"
#include "library/IconFileBuilders.h"
#include "library/PngBuilders.h"
#include "support/TestPaths.h"

namespace tavolin {
namespace {

using namespace fixtures;
using test::TempFolder;

constexpr wchar_t kNoIconText[] = L"アイコンを取得できませんでした。";

std::wstring Write(TempFolder& folder, const wchar_t* name, const ByteVec& bytes) {
    const std::wstring path = folder.File(name);
    test::WriteFileBytes(std::filesystem::path(path), bytes);
    return path;
}

TEST(clsIconLibraryRefused, AModuleWithOneBrokenPngOpensWithAllItsIcons) {
    const std::pair<const char*, std::function<ByteVec()>> cases[] = {
        {"tEXt after IDAT running past the end", PngWithTextPastTheEnd},
        {"unknown critical chunk after IDAT", PngWithUnknownCriticalChunk}};
    TempFolder folder;
    for (const auto& [name, png] : cases) {
        SCOPED_TRACE(name);
        clsIconLibrary library;
        ASSERT_NO_THROW(library.LoadLibrary(Write(folder, L"three.dll", ThreeGroupModule(png()))));
        ASSERT_EQ(library.Count(), 3);
        for (const int i : {0, 2}) {
            EXPECT_TRUE(library.LargeSizeIcon(i)) << i;
            EXPECT_TRUE(library.SmallSizeIcon(i)) << i;
        }
        EXPECT_FALSE(library.LargeSizeIcon(1));
        EXPECT_FALSE(library.SmallSizeIcon(1));
    }
}

// Two entries, 16 and 32 px, the second of no bytes, past the end or cut by it: the file opens.
TEST(clsIconLibraryRefused, AnIconFileWithAnEntryPastTheEndOpens) {
    const std::size_t second = IcoEntryOffset(1);
    const std::pair<const char*, std::function<void(ByteVec&)>> cases[] = {
        {"byte count 0", [&](ByteVec& f) { Set32(f, second + 8, 0); }},
        {"offset past the end", [&](ByteVec& f) { Set32(f, second + 12, 1u << 20); }},
        {"byte count past the end", [&](ByteVec& f) { Set32(f, second + 8, 1u << 20); }},
        {"cut by the end", [](ByteVec& f) { f.resize(f.size() - 300); }}};
    TempFolder folder;
    for (const auto& [name, edit] : cases) {
        SCOPED_TRACE(name);
        ByteVec file = IcoFile({DibEntry(16, 16, 4), DibEntry(32, 32, 4)});
        edit(file);
        clsIconLibrary library;
        // The small icon is the 16 px image in every case.
        ASSERT_NO_THROW(library.LoadLibrary(Write(folder, L"two.ico", file), INT32_MAX,
                                            IconSizes{32, 32, 16, 16}));
        ASSERT_EQ(library.Count(), 1);
        EXPECT_TRUE(library.SmallSizeIcon(0));
    }
}

TEST(clsIconLibraryRefused, AFileWithNoReadableImageIsRefused) {
    TempFolder folder;
    ByteVec cut = IcoFile({DibEntry(32, 32, 4)});
    cut.resize(cut.size() - 300);
    const ByteVec files[] = {IcoFile({EntryOf(PngWithUnknownCriticalChunk(), 16, 32)}), cut};
    for (const ByteVec& bytes : files) {
        clsIconLibrary library;
        try {
            library.LoadLibrary(Write(folder, L"none.ico", bytes));
            ADD_FAILURE() << "a file with no readable image opened";
        } catch (const RaisedError& e) {
            EXPECT_EQ(e.Number, ErrApiCallFailed);
            EXPECT_EQ(e.Description, kNoIconText);
        }
        EXPECT_EQ(library.Count(), 0);
    }
}

}  // namespace
}  // namespace tavolin
