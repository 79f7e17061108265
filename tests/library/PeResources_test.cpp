#include "library/IconFileParser.h"

#include "IconFileBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace tavolin {
namespace {

using namespace fixtures;
namespace fs = std::filesystem;

std::vector<PeResource> Concat(std::initializer_list<std::vector<PeResource>> parts) {
    std::vector<PeResource> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Four groups told apart by the width of their first image, stored as linkers store them:
// named groups first, then numbered ones.
std::vector<PeResource> FourGroups() {
    return Concat({
        IconGroup(u"ZED", 0, {DibEntry(16, 16, 4), PngEntry(256, 256)}, 1),
        IconGroup(u"ALPHA", 0, {DibEntry(24, 24, 8)}, 3),
        IconGroup(u"", 7, {DibEntry(32, 32, 32), DibEntry(16, 16, 32)}, 4),
        IconGroup(u"", 2, {DibEntry(48, 48, 4)}, 6),
        {{16, u"", 1, ByteVec(64, 0)}},  // a version record, which is no icon
    });
}

std::vector<int> FirstWidths(const ParsedIconFile& parsed) {
    std::vector<int> widths;
    for (const IconGroupData& g : parsed.icons)
        widths.push_back(g.images.empty() ? 0 : g.images[0].width);
    return widths;
}

TEST(ParseIconFile, ReadsIconGroupsOfPeModulesInDirectoryOrder) {
    for (bool pe32plus : {false, true}) {
        SCOPED_TRACE(pe32plus ? "PE32+" : "PE32");
        const PeFile pe = BuildPe(FourGroups(), pe32plus);
        const ParsedIconFile parsed = ParseIconFile(pe.bytes);
        ASSERT_EQ(parsed.kind, IconFileKind::PeModule);
        ASSERT_EQ(parsed.Count(), 4);
        EXPECT_EQ(FirstWidths(parsed), (std::vector<int>{16, 24, 32, 48}));
        const IconGroupData& zed = parsed.icons[0];
        ASSERT_EQ(zed.images.size(), 2u);
        EXPECT_TRUE(zed.images[1].isPng);
        EXPECT_EQ(zed.images[1].width, 256);
        EXPECT_EQ(zed.images[1].bytes.size(), PngImage(256, 256).size());
        EXPECT_EQ(parsed.icons[2].images.size(), 2u);
        EXPECT_EQ(parsed.icons[2].images[1].bitCount, 32);
        // The images are the RT_ICON data, in the file.
        const auto& bytes = parsed.icons[3].images[0].bytes;
        const ByteVec want = DibImage(48, 48, 4);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), want.begin(), want.end()));
        EXPECT_GE(bytes.data(), pe.bytes.data());
        EXPECT_LE(bytes.data() + bytes.size(), pe.bytes.data() + pe.bytes.size());
    }
}

TEST(ParseIconFile, LeavesOutImagesWhoseIconIsMissing) {
    // The group names ids 1 to 3; only 2 exists. The second group names only missing ids.
    std::vector<PeResource> resources = {
        {14, u"", 1,
         GroupResource({DibEntry(16, 16, 4), DibEntry(32, 32, 4), DibEntry(48, 48, 4)}, 1)},
        {3, u"", 2, DibImage(32, 32, 4)},
        {14, u"", 2, GroupResource({DibEntry(16, 16, 4)}, 9)},
    };
    const ParsedIconFile parsed = ParseIconFile(BuildPe(resources, false).bytes);
    ASSERT_EQ(parsed.Count(), 2);
    ASSERT_EQ(parsed.icons[0].images.size(), 1u);
    EXPECT_EQ(parsed.icons[0].images[0].width, 32);
    EXPECT_TRUE(parsed.icons[1].images.empty());
}

TEST(ParseIconFile, PeModulesWithoutIconGroupsHoldNone) {
    PeFile noResources = BuildPe({}, false);
    Set32(noResources.bytes, noResources.optionalHeader + 96 + 16, 0);  // no resource directory
    PeFile fewDirectories = BuildPe(FourGroups(), true);
    Set32(fewDirectories.bytes, fewDirectories.optionalHeader + 108, 2);
    const std::pair<const char*, ByteVec> cases[] = {
        {"empty resource tree", BuildPe({}, false).bytes},
        {"no resource directory", noResources.bytes},
        {"too few data directories", fewDirectories.bytes},
        {"icons but no groups", BuildPe({{3, u"", 1, DibImage(16, 16, 4)}}, true).bytes},
        {"only a version record", BuildPe({{16, u"", 1, ByteVec(64, 0)}}, false).bytes},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const ParsedIconFile parsed = ParseIconFile(bytes);
        EXPECT_EQ(parsed.kind, IconFileKind::PeModule);
        EXPECT_EQ(parsed.Count(), 0);
    }
}

// FourGroups' tree: the root lists RT_GROUP_ICON (type 14) first, then RT_ICON, then the
// version; in the group directory ZED and ALPHA come first. Resource i of FourGroups() has its
// language directory at langDirs[i], its data entry at dataEntries[i].
struct BrokenPeCase {
    const char* name;
    std::function<void(PeFile&)> breakIt;
};

void SetTree(PeFile& pe, std::size_t treeOffset, std::uint32_t value) {
    Set32(pe.bytes, pe.treeOffset + treeOffset, value);
}

TEST(ParseIconFile, BrokenPeModulesThrow) {
    constexpr std::uint32_t kDir = 0x80000000u;
    const BrokenPeCase cases[] = {
        {"unknown optional header", [](PeFile& pe) { Set16(pe.bytes, pe.optionalHeader, 0x107); }},
        {"optional header smaller than its fields",
         [](PeFile& pe) { Set16(pe.bytes, 0x40 + 4 + 16, 64); }},
        {"optional header past the end",
         [](PeFile& pe) { Set16(pe.bytes, 0x40 + 4 + 16, 0xFFFF); }},
        {"section table past the end", [](PeFile& pe) { Set16(pe.bytes, 0x40 + 4 + 2, 0xFFFF); }},
        {"resource tree in no section",
         [](PeFile& pe) { Set32(pe.bytes, pe.optionalHeader + 96 + 16, 0x9000); }},
        {"section raw data past the end",
         [](PeFile& pe) { Set32(pe.bytes, pe.sectionHeader + 20, 0x100000); }},
        {"65535 root entries", [](PeFile& pe) { Set16(pe.bytes, pe.treeOffset + 12, 0xFFFF); }},
        {"group type pointing back at the root", [](PeFile& pe) { SetTree(pe, 20, kDir | 0); }},
        {"group name pointing back at its type directory",
         [](PeFile& pe) { SetTree(pe, pe.typeDirs[0] + 20, kDir | pe.typeDirs[0]); }},
        {"two groups sharing a language directory",
         [](PeFile& pe) { SetTree(pe, pe.typeDirs[0] + 28, kDir | pe.langDirs[0]); }},
        {"icon and group sharing a language directory",
         [](PeFile& pe) { SetTree(pe, pe.typeDirs[1] + 20, kDir | pe.langDirs[0]); }},
        {"a fourth level",
         [](PeFile& pe) {
             // The extra directory's first fields also read as a sound data entry, so only
             // the depth limit can refuse it.
             SetTree(pe, pe.typeDirs[2], Get32(pe.bytes, pe.treeOffset + pe.dataEntries[0]));
             SetTree(pe, pe.typeDirs[2] + 4,
                     Get32(pe.bytes, pe.treeOffset + pe.dataEntries[0] + 4));
             SetTree(pe, pe.langDirs[0] + 20, kDir | pe.typeDirs[2]);
         }},
        {"a group without its language level",
         [](PeFile& pe) { SetTree(pe, pe.typeDirs[0] + 20, pe.langDirs[0] + 16); }},
        {"directory offset past the tree",
         [](PeFile& pe) { SetTree(pe, pe.typeDirs[0] + 20, kDir | 0x7FFFFFF0); }},
        {"data entry past the tree",
         [](PeFile& pe) { SetTree(pe, pe.langDirs[0] + 20, 0x7FFFFFF0); }},
        {"data RVA in no section", [](PeFile& pe) { SetTree(pe, pe.dataEntries[0], 0x50000); }},
        {"data size past the section",
         [](PeFile& pe) { SetTree(pe, pe.dataEntries[0] + 4, 0x10000); }},
        {"group claiming more entries than it holds",
         [](PeFile& pe) { Set16(pe.bytes, pe.treeOffset + pe.data[0] + 4, 200); }},
    };
    for (const BrokenPeCase& c : cases) {
        SCOPED_TRACE(c.name);
        PeFile pe = BuildPe(FourGroups(), false);
        ASSERT_EQ(ParseIconFile(pe.bytes).Count(), 4);
        c.breakIt(pe);
        EXPECT_THROW(ParseIconFile(pe.bytes), IconFormatError);
    }
    // An image with a broken header costs only itself (resource 4 of FourGroups is the 24x24
    // RT_ICON, the one image of the second group).
    PeFile pe = BuildPe(FourGroups(), false);
    SetTree(pe, pe.data[4], 12);
    const ParsedIconFile parsed = ParseIconFile(pe.bytes);
    ASSERT_EQ(parsed.Count(), 4);
    ASSERT_EQ(parsed.icons[1].images.size(), 1u);
    EXPECT_FALSE(parsed.icons[1].images[0].Readable());
    EXPECT_EQ(parsed.icons[1].images[0].width, 24);
    EXPECT_TRUE(parsed.icons[0].images[0].Readable());
}

// Resource i > 0 takes the data of resource 0.
PeFile SharingFirstGroup(std::size_t groups, std::size_t entries) {
    std::vector<PeResource> resources = {
        {14, u"", 1, GroupResource(std::vector<IconEntry>(entries, DibEntry(1, 1, 1)), 100)}};
    for (std::uint16_t id = 2; id <= groups; ++id)
        resources.push_back({14, u"", id, GroupResource({}, 1)});
    PeFile pe = BuildPe(resources, false);
    for (std::size_t i = 1; i < groups; ++i) {
        SetTree(pe, pe.dataEntries[i], Get32(pe.bytes, pe.treeOffset + pe.dataEntries[0]));
        SetTree(pe, pe.dataEntries[i] + 4, Get32(pe.bytes, pe.treeOffset + pe.dataEntries[0] + 4));
    }
    return pe;
}

// Groups that share their data are read as the system reads them, until they would make more
// entries than the file has room for: one directory of 1000 entries named by 40 groups would
// otherwise cost forty times its size, and a hostile file could ask for billions.
TEST(ParseIconFile, RefusesGroupsSharingMoreEntriesThanTheFileHolds) {
    const ParsedIconFile few = ParseIconFile(SharingFirstGroup(3, 2).bytes);
    EXPECT_EQ(few.Count(), 3);
    EXPECT_THROW(ParseIconFile(SharingFirstGroup(40, 1000).bytes), IconFormatError);
}

std::vector<NeResource> TwoNeGroups() {
    return {
        {0x8003, 1, DibImage(32, 32, 4)},
        {0x800E, 1, GroupResource({DibEntry(32, 32, 4), DibEntry(16, 16, 4)}, 1)},
        {0x8003, 2, DibImage(16, 16, 4)},
        {0x800E, 5, GroupResource({DibEntry(48, 48, 8)}, 3)},
        {0x8003, 3, DibImage(48, 48, 8)},
    };
}

TEST(ParseIconFile, ReadsIconGroupsOfNeModules) {
    for (std::uint16_t shift : {0, 4, 9}) {
        SCOPED_TRACE(shift);
        const ParsedIconFile parsed = ParseIconFile(BuildNe(TwoNeGroups(), shift).bytes);
        ASSERT_EQ(parsed.kind, IconFileKind::NeModule);
        ASSERT_EQ(parsed.Count(), 2);
        EXPECT_EQ(FirstWidths(parsed), (std::vector<int>{32, 48}));
        ASSERT_EQ(parsed.icons[0].images.size(), 2u);
        EXPECT_EQ(parsed.icons[0].images[1].width, 16);
        EXPECT_EQ(parsed.icons[1].images[0].bitCount, 8);
    }
}

TEST(ParseIconFile, ReadsAnNeModuleWhoseLastResourceLacksItsPadding) {
    NeFile ne = BuildNe(TwoNeGroups(), 9);
    ne.bytes.resize(ne.bytes.size() - 100);  // the 48x48 image ends well before its last unit
    const ParsedIconFile parsed = ParseIconFile(ne.bytes);
    ASSERT_EQ(parsed.Count(), 2);
    EXPECT_EQ(parsed.icons[1].images.size(), 1u);
}

TEST(ParseIconFile, BrokenNeModulesThrowAndEmptyOnesHoldNone) {
    // The resource table: shift, then the first TYPEINFO (type, count, reserved) at +2 and its
    // first NAMEINFO (offset, length, flags, id, ...) at +10.
    const std::pair<const char*, std::function<void(NeFile&)>> broken[] = {
        {"alignment shift 20", [](NeFile& ne) { Set16(ne.bytes, ne.table, 20); }},
        {"resource offset past the end",
         [](NeFile& ne) { Set16(ne.bytes, ne.table + 10, 0xFFFF); }},
        {"resource length past the end",
         [](NeFile& ne) { Set16(ne.bytes, ne.table + 12, 0x7FFF); }},
        {"resource count past the end", [](NeFile& ne) { Set16(ne.bytes, ne.table + 4, 0xFFFF); }},
        {"table without its end", [](NeFile& ne) { ne.bytes.resize(ne.table + 2 + 8 + 12 * 3); }},
    };
    for (const auto& [name, breakIt] : broken) {
        SCOPED_TRACE(name);
        NeFile ne = BuildNe(TwoNeGroups(), 4);
        breakIt(ne);
        EXPECT_THROW(ParseIconFile(ne.bytes), IconFormatError);
    }
    NeFile noTable = BuildNe(TwoNeGroups(), 4);
    Set16(noTable.bytes, 0x40 + 0x24, 0);
    const ParsedIconFile parsed = ParseIconFile(noTable.bytes);
    EXPECT_EQ(parsed.kind, IconFileKind::NeModule);
    EXPECT_EQ(parsed.Count(), 0);
}

TEST(ParseIconFile, ReadsRealPeModules) {
    const fs::path stubs = "/usr/share/nsis/Stubs";
    if (!fs::exists(stubs)) GTEST_SKIP() << "nsis is not installed";
    int modules = 0;
    for (const auto& entry : fs::directory_iterator(stubs)) {
        SCOPED_TRACE(entry.path().string());
        const ParsedIconFile parsed = ParseIconFile(test::ReadAll(entry.path()));
        if (entry.path().filename() == "uninst") {
            EXPECT_EQ(parsed.kind, IconFileKind::Icon);
            continue;
        }
        ASSERT_EQ(parsed.kind, IconFileKind::PeModule);
        ASSERT_EQ(parsed.Count(), 1);
        EXPECT_FALSE(parsed.icons[0].images.empty());
        ++modules;
    }
    EXPECT_GT(modules, 10);
    for (const auto& entry : fs::directory_iterator("/usr/share/nsis/Contrib/UIs")) {
        SCOPED_TRACE(entry.path().string());
        const ParsedIconFile parsed = ParseIconFile(test::ReadAll(entry.path()));
        EXPECT_EQ(parsed.kind, IconFileKind::PeModule);
        EXPECT_EQ(parsed.Count(), 0);
    }
}

struct WineModuleCase {
    const char* file;
    int groups;
    std::size_t firstGroupImages;
};

// Counts as icoutils' wrestool lists them, and as Wine's own extractor reports them.
TEST(ParseIconFile, ReadsWinesOwnModules) {
    const fs::path dir = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows";
    if (!fs::exists(dir / "shell32.dll")) GTEST_SKIP() << "Wine's PE modules are not installed";
    const WineModuleCase cases[] = {
        {"shell32.dll", 184, 10}, {"user32.dll", 7, 10},  {"comdlg32.dll", 10, 10},
        {"regedit.exe", 6, 10},   {"winecfg.exe", 2, 10}, {"notepad.exe", 1, 10},
    };
    for (const WineModuleCase& c : cases) {
        SCOPED_TRACE(c.file);
        const ParsedIconFile parsed = ParseIconFile(test::ReadAll(dir / c.file));
        ASSERT_EQ(parsed.kind, IconFileKind::PeModule);
        ASSERT_EQ(parsed.Count(), c.groups);
        const std::vector<IconImageData>& images = parsed.icons[0].images;
        ASSERT_EQ(images.size(), c.firstGroupImages);
        EXPECT_EQ(std::count_if(images.begin(), images.end(),
                                [](const IconImageData& i) { return i.isPng && i.width == 256; }),
                  1);
    }
}

}  // namespace
}  // namespace tavolin
