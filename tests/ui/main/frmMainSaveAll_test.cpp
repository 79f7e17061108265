// Saving every size of the icon on show, on the live main window with the real save dialog:
// what the file holds is checked against the system's own reading of the source (its resource
// loader for modules, the bytes for icon files), and the platform's extraction of the saved
// file against the same extraction of the source at every size.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/MessageTexts.h"
#include "library/IconFileBuilders.h"
#include "library/IconFixtureFiles.h"
#include "library/IconPixels.h"
#include "support/ModalScript.h"
#include "support/TestPaths.h"
#include "ui/main/FilesTestSupport.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/shared/FileDialogDriver.h"

namespace tavolin::test {
namespace {

// One image as a directory names it: the first eight bytes of its entry, and its bytes.
struct StoredImage {
    std::array<std::uint8_t, 8> entry{};
    ByteVec bytes;
    bool operator==(const StoredImage&) const = default;
};

std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t U32(const std::uint8_t* p) {
    return U16(p) | static_cast<std::uint32_t>(U16(p + 2)) << 16;
}
StoredImage ImageOf(const std::uint8_t* entry, const std::uint8_t* bytes, std::size_t size) {
    StoredImage image;
    std::copy(entry, entry + 8, image.entry.begin());
    image.bytes.assign(bytes, bytes + size);
    return image;
}

// The images of an .ico file as its directory gives them; with `contiguous`, fails the test
// unless they follow the directory one after another, as a file written anew lays them out.
std::vector<StoredImage> IcoImages(const ByteVec& file, bool contiguous) {
    std::vector<StoredImage> images;
    if (file.size() < 6 || U16(&file[0]) != 0 || U16(&file[2]) != 1) {
        ADD_FAILURE() << "not an icon file";
        return images;
    }
    const std::size_t count = U16(&file[4]);
    std::size_t next = 6 + 16 * count;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = &file[6 + 16 * i];
        const std::uint32_t size = U32(e + 8);
        const std::uint32_t offset = U32(e + 12);
        if (contiguous) {
            EXPECT_EQ(offset, next) << "image " << i;
        }
        if (offset > file.size() || size > file.size() - offset) {
            ADD_FAILURE() << "image " << i << " lies outside the file";
            break;
        }
        images.push_back(ImageOf(e, &file[offset], size));
        next = offset + size;
    }
    if (contiguous) {
        EXPECT_EQ(next, file.size()) << "bytes after the last image";
    }
    return images;
}

// Group `index` of a module as the system's resource loader reads it: its entries in order,
// each image the RT_ICON resource it names.
std::vector<StoredImage> GroupImages(const std::wstring& path, int index) {
    std::vector<StoredImage> images;
    const HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        ADD_FAILURE() << "the system does not load " << Narrow(path);
        return images;
    }
    struct Names {
        int wanted = 0;
        int seen = 0;
        std::wstring name;
        ULONG_PTR id = 0;
    } names;
    names.wanted = index;
    EnumResourceNamesW(
        module, RT_GROUP_ICON,
        [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR context) -> BOOL {
            auto* n = reinterpret_cast<Names*>(context);
            if (n->seen++ != n->wanted) return TRUE;
            if (IS_INTRESOURCE(name)) {
                n->id = reinterpret_cast<ULONG_PTR>(name);
            } else {
                n->name = name;
            }
            return FALSE;
        },
        reinterpret_cast<LONG_PTR>(&names));
    const auto resource = [module](LPCWSTR name, LPCWSTR type, std::size_t& size) {
        const HRSRC found = FindResourceW(module, name, type);
        size = found ? SizeofResource(module, found) : 0;
        const HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
        return loaded ? static_cast<const std::uint8_t*>(LockResource(loaded)) : nullptr;
    };
    std::size_t groupSize = 0;
    const std::uint8_t* group = resource(names.id ? MAKEINTRESOURCEW(names.id) : names.name.c_str(),
                                         RT_GROUP_ICON, groupSize);
    if (!group || groupSize < 6) {
        ADD_FAILURE() << "no group " << index;
    } else {
        for (std::size_t i = 0; i < U16(group + 4) && 6 + 14 * (i + 1) <= groupSize; ++i) {
            const std::uint8_t* e = group + 6 + 14 * i;
            std::size_t size = 0;
            const std::uint8_t* bytes = resource(MAKEINTRESOURCEW(U16(e + 12)), RT_ICON, size);
            if (bytes) images.push_back(ImageOf(e, bytes, size));
        }
    }
    FreeLibrary(module);
    return images;
}

IconPixels Extracted(const std::wstring& path, int index, int size) {
    HICON icon = nullptr;
    UINT id = 0;
    if (PrivateExtractIconsW(path.c_str(), index, size, size, &icon, &id, 1, 0) != 1 || !icon)
        return {};
    IconPixels pixels = ReadIconPixels(icon);
    DestroyIcon(icon);
    return pixels;
}

bool IsPng(const StoredImage& image) {
    return image.bytes.size() > 8 && image.bytes[0] == 0x89 && image.bytes[1] == 'P';
}

class SaveAllTest : public FilesTest {
  protected:
    void SaveAll() { Window().mnuPopupFileSaveAll_Click(); }
    FileDialogSeen SaveAllAs(const std::wstring& path) {
        return SaveThroughDialog([this] { SaveAll(); }, path);
    }
    MessageBoxSeen SaveAllExpectingMessage(const std::wstring& path, bool replace = false) {
        return SaveExpectingMessage([this] { SaveAll(); }, path, replace);
    }
    std::wstring Write(const std::wstring& name, const ByteVec& bytes) {
        const std::wstring path = Temp().File(name);
        WriteFileBytes(path, bytes);
        return path;
    }
};

// The module of the resources, their types in ascending order as linkers write them: the
// system's resource lookup searches the sorted tree (and BuildPe keeps the order of first use).
ByteVec ModuleOf(std::vector<fixtures::PeResource> resources) {
    std::stable_sort(resources.begin(), resources.end(),
                     [](const auto& a, const auto& b) { return a.type < b.type; });
    return fixtures::BuildPe(resources, true).bytes;
}

// A module of four sizes whose largest is the 256-pixel PNG of an nsis icon, beside DIBs.
ByteVec PngBesideDibsModule() {
    using namespace fixtures;
    const ByteVec menu = ReadAll(HostPath("/usr/share/nsis/Contrib/Graphics/Icons/nsis-menu.ico"));
    std::vector<IconEntry> entries;
    for (const int side : {16, 32, 48}) {
        entries.push_back(
            EntryOf(IconImageBytes({side, side == 32 ? 4 : 32, 0xFF20A040u + side, true}), side,
                    side == 32 ? 4 : 32));
    }
    for (const StoredImage& image : IcoImages(menu, false)) {
        if (IsPng(image) && image.entry[0] == 0) {
            IconEntry png;
            png.image = image.bytes;
            png.planes = 1;
            png.bitCount = 32;
            entries.push_back(png);
        }
    }
    return ModuleOf(IconGroup(u"", 1, entries, 1));
}

// Two groups, the second naming two of the first's three images and one of its own.
ByteVec SharedGroupsModule() {
    using namespace fixtures;
    std::vector<IconEntry> first;
    for (const int side : {16, 32, 48})
        first.push_back(EntryOf(IconImageBytes({side, 32, 0xFF0000FFu + side, true}), side, 32));
    std::vector<PeResource> resources = IconGroup(u"", 1, first, 1);
    const IconEntry own = EntryOf(IconImageBytes({24, 32, 0xFFFF8000u, true}), 24, 32);
    resources.push_back({3, u"", 4, own.image});
    std::vector<IconEntry> second = {first[1], first[2], own};
    ByteVec group = GroupResource(second, 2);
    Set16(group, 6 + 2 * 14 + 12, 4);  // the third entry names image 4
    resources.push_back({14, u"", 2, group});
    return ModuleOf(resources);
}

// Every image of the icon on show, byte for byte, with the directory's fields, and the
// platform's extraction of the saved file equal to the source's at every size.
TEST_F(SaveAllTest, WritesEveryImageOfTheIconOnShowAsTheFileHoldsIt) {
    const std::wstring shell32 = SystemPath(L"shell32.dll");
    const std::wstring nine = HostPath("/usr/share/nsis/Contrib/Graphics/Icons/orange-install.ico");
    const std::wstring png = Write(L"png.dll", PngBesideDibsModule());
    const std::wstring shared = Write(L"shared.dll", SharedGroupsModule());
    struct Case {
        const char* name;
        std::wstring path;
        int index;
        bool module;
        std::size_t images;  // 0: as many as the source has
    };
    const Case cases[] = {
        {"shell32, first group (a named one)", shell32, 0, true, 0},
        {"shell32, last group", shell32, 183, true, 0},
        {"a 256-pixel PNG beside DIBs", png, 0, true, 4},
        {"a group sharing images: the first", shared, 0, true, 3},
        {"a group sharing images: the second", shared, 1, true, 3},
        {"nine sizes in an .ico", nine, 0, false, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartWindow(L"\"" + c.path + L"\"");
        Window().SetScrollValue(c.index);
        const std::wstring saved = Temp().File(L"every size.ico");
        const FileDialogSeen seen = SaveAllAs(saved);
        EXPECT_EQ(seen.title, L"すべてのサイズを保存");
        EXPECT_EQ(seen.filters, std::vector<std::wstring>{L"アイコン(*.ico)"});
        EXPECT_EQ(seen.selectedFilter, 0);
        EXPECT_EQ(seen.name, L"");

        const std::vector<StoredImage> want =
            c.module ? GroupImages(c.path, c.index) : IcoImages(ReadAll(c.path), false);
        if (c.images != 0) {
            ASSERT_EQ(want.size(), c.images);
        }
        ASSERT_FALSE(want.empty());
        const std::vector<StoredImage> got = IcoImages(ReadAll(saved), true);
        EXPECT_TRUE(got == want) << got.size() << " images written of " << want.size();
        for (const int size : {16, 24, 32, 48, 64, 256}) {
            const IconPixels source = Extracted(c.path, c.index, size);
            ASSERT_GT(source.width, 0) << size;
            EXPECT_TRUE(Extracted(saved, 0, size) == source) << "at " << size;
        }
        DeleteFileW(saved.c_str());
        DropProgram();
    }
    EXPECT_TRUE(IsPng(GroupImages(png, 0).back())) << "the fixture must hold its PNG";
}

// An icon with no group of sizes is saved as Save saves it: the same file.
TEST_F(SaveAllTest, ACursorABitmapOrAnAnimatedCursorGetsTheFileSaveWrites) {
    struct Case {
        const char* name;
        std::wstring file;
        ByteVec bytes;
    };
    const Case cases[] = {
        {"cursor", L"pointer.cur", IconFileBytes({{32, 32, 0xFF00C000u}, {16, 4}}, true)},
        {"bitmap", L"picture.bmp", QuadrantBitmapBytes(40)},
        {"animated cursor", L"busy.ani", AnimatedCursorBytes({0xFF0000FFu, 0xFF00FF00u})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartWindow(L"\"" + Write(c.file, c.bytes) + L"\"");
        const std::wstring viaSave = Temp().File(L"save.ico");
        SaveThroughDialog([this] { Window().mnuPopupFileSave_Click(); }, viaSave);
        const std::wstring viaSaveAll = Temp().File(L"all.ico");
        SaveAllAs(viaSaveAll);
        EXPECT_FALSE(ReadAll(viaSave).empty());
        EXPECT_EQ(ReadAll(viaSaveAll), ReadAll(viaSave));
        DeleteFileW(viaSave.c_str());
        DeleteFileW(viaSaveAll.c_str());
        DropProgram();
    }
}

// The file changed or went after it was loaded, or the save itself fails: a message, and the
// file the user named stays as it was (or is not made).
TEST_F(SaveAllTest, AChangedOrMissingFileOrAFailedWriteChangesNothing) {
    const ByteVec icon = ReadAll(HostPath("/usr/share/nsis/Contrib/Graphics/Icons/nsis-menu.ico"));
    ASSERT_FALSE(icon.empty());
    const ByteVec old = {'o', 'l', 'd'};
    const std::wstring source = Temp().File(L"source.ico");
    const std::wstring target = Temp().File(L"target.ico");

    // Changed: the same bytes written again are another state of the file.
    WriteFileBytes(source, icon);
    StartWindow(L"\"" + source + L"\"");
    Sleep(20);
    WriteFileBytes(source, icon);
    ExpectCriticalBox(SaveAllExpectingMessage(target), kFileChangedText);
    EXPECT_EQ(NamesIn(Temp().Path()), std::vector<std::wstring>{L"source.ico"});
    DropProgram();

    // Gone.
    StartWindow(L"\"" + source + L"\"");
    ASSERT_TRUE(DeleteFileW(source.c_str()));
    ExpectCriticalBox(SaveAllExpectingMessage(target), L"ファイルが見つかりません。\r\n");
    EXPECT_TRUE(NamesIn(Temp().Path()).empty());
    DropProgram();

    // The write fails: a read-only file the user agreed to replace keeps its bytes.
    WriteFileBytes(source, icon);
    WriteFileBytes(target, old);
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    StartWindow(L"\"" + source + L"\"");
    ExpectCriticalBox(SaveAllExpectingMessage(target, true), L"アクセスが拒否されました。\r\n");
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadAll(target), old);
    EXPECT_EQ(NamesIn(Temp().Path()), (std::vector<std::wstring>{L"source.ico", L"target.ico"}));
}

TEST_F(SaveAllTest, WithNoIconsOrACancelledDialogNothingIsWrittenOrShown) {
    StartWindow();
    RunExpectingNothing([&] { Window().mnuPopupFileSaveAll_Click(); });
    DropProgram();
    StartWindow(L"\"" + SystemPath(L"shell32.dll") + L"\"");
    ModalScript script;
    script.Then(L"#32770", [](HWND dialog) { CancelDialog(dialog); });
    script.Then(L"#32770", [](HWND box) { PressButton(box, IDOK); });
    script.Run([&] { Window().mnuPopupFileSaveAll_Click(); });
    EXPECT_EQ(script.StepsRun(), 1);
    EXPECT_TRUE(NamesIn(Temp().Path()).empty());
}

}  // namespace
}  // namespace tavolin::test
