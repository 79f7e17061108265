// Every image of one icon as its file holds it, and the .ico file of them, on small files
// made byte by byte.
#include "library/IconAllSizes.h"

#include "IconFileBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "library/IconFileParser.h"

namespace tavolin {
namespace {

using namespace fixtures;

ByteVec BytesOf(std::span<const std::uint8_t> span) {
    return ByteVec(span.begin(), span.end());
}

std::array<std::uint8_t, 8> EntryFields(const IconEntry& e) {
    return {e.width,
            e.height,
            e.colorCount,
            0,
            static_cast<std::uint8_t>(e.planes),
            static_cast<std::uint8_t>(e.planes >> 8),
            static_cast<std::uint8_t>(e.bitCount),
            static_cast<std::uint8_t>(e.bitCount >> 8)};
}

// An entry whose image the reader refuses: a DIB of 7 bits per pixel.
IconEntry RefusedEntry() {
    IconEntry entry = DibEntry(16, 16, 4);
    Set16(entry.image, 14, 7);
    return entry;
}

// An entry as odd writers leave it: planes and bit count 0, which are kept as they are.
IconEntry OddEntry() {
    IconEntry entry = DibEntry(32, 32, 8);
    entry.planes = 0;
    entry.bitCount = 0;
    return entry;
}

TEST(ReadStoredIcon, AnIcoGivesItsReadableImagesWithTheirEntriesAsStored) {
    const std::vector<IconEntry> entries = {DibEntry(16, 16, 32), RefusedEntry(), OddEntry(),
                                            PngEntry(256, 256), DibEntry(48, 48, 4)};
    ByteVec file = IcoFile(entries);
    // The last entry's image runs past the end of the file.
    Set32(file, IcoEntryOffset(4) + 8, static_cast<std::uint32_t>(file.size()));
    const auto images = ReadStoredIcon(file, 0);
    ASSERT_TRUE(images);
    ASSERT_EQ(images->size(), 3u);
    const int kept[] = {0, 2, 3};
    for (std::size_t i = 0; i < images->size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*images)[i].entry, EntryFields(entries[kept[i]]));
        EXPECT_EQ(BytesOf((*images)[i].bytes), entries[kept[i]].image);
    }
    EXPECT_THROW(ReadStoredIcon(file, 1), IconFormatError);
}

TEST(ReadStoredIcon, AModuleGroupGivesItsImagesInTheGroupsOrderLeavingOutWhatCannotBeRead) {
    std::vector<PeResource> resources =
        IconGroup(u"", 1, {DibEntry(32, 32, 32), RefusedEntry(), PngEntry(256, 256)}, 1);
    // A second group names image 3 and 1 of the first, and an image that is not there.
    ByteVec group = GroupResource({PngEntry(256, 256), DibEntry(32, 32, 32), OddEntry()}, 3);
    Set16(group, 6 + 14 + 12, 1);
    Set16(group, 6 + 2 * 14 + 12, 99);
    resources.push_back({14, u"", 2, group});
    resources.push_back({14, u"", 3, GroupResource({RefusedEntry()}, 2)});
    const ByteVec module = BuildPe(resources, false).bytes;

    const auto first = ReadStoredIcon(module, 0);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 2u);
    EXPECT_EQ(BytesOf((*first)[0].bytes), DibEntry(32, 32, 32).image);
    EXPECT_EQ(BytesOf((*first)[1].bytes), PngEntry(256, 256).image);
    const auto second = ReadStoredIcon(module, 1);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->size(), 2u);
    EXPECT_EQ((*second)[0].bytes.data(), (*first)[1].bytes.data()) << "one image, shared";
    EXPECT_EQ((*second)[1].bytes.data(), (*first)[0].bytes.data());
    const auto third = ReadStoredIcon(module, 2);
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->empty());
    EXPECT_THROW(ReadStoredIcon(module, 3), IconFormatError);
}

TEST(ReadStoredIcon, AnNeModuleGivesItsGroupsImages) {
    const IconEntry a = DibEntry(32, 32, 4);
    const IconEntry b = DibEntry(16, 16, 4);
    const NeFile ne = BuildNe({{0x8003, 1, a.image},
                               {0x8003, 2, b.image},
                               {0x800E, 1, GroupResource({a, b}, 1)},
                               {0x800E, 2, GroupResource({b}, 2)}});
    const auto images = ReadStoredIcon(ne.bytes, 1);
    ASSERT_TRUE(images);
    ASSERT_EQ(images->size(), 1u);
    // An NE resource is as long as its alignment units: the image and the padding after it.
    const ByteVec stored = BytesOf((*images)[0].bytes);
    EXPECT_EQ(stored.size(), (b.image.size() + 15) / 16 * 16);
    EXPECT_TRUE(std::equal(b.image.begin(), b.image.end(), stored.begin()));
    EXPECT_EQ((*images)[0].entry, EntryFields(b));
}

TEST(ReadStoredIcon, IconsWithoutAGroupOfSizesGiveNothing) {
    const ByteVec cursor = IcoFile({DibEntry(32, 32, 4)}, 2);
    const ByteVec files[] = {cursor, AniFile({cursor}), BmpFile(8, 8, 24), ByteVec{'x', 'y'}};
    for (const ByteVec& file : files) EXPECT_FALSE(ReadStoredIcon(file, 0));
}

TEST(WriteStoredIconFile, LaysTheImagesOutAfterTheDirectoryByteForByte) {
    const IconEntry a = OddEntry();
    const IconEntry b = PngEntry(256, 256);
    const ByteVec source = IcoFile({b, a});
    const auto images = ReadStoredIcon(source, 0);
    ASSERT_TRUE(images);
    const ByteVec file = WriteStoredIconFile({(*images)[1], (*images)[0]});
    ByteVec want = IcoFile({a, b});  // the builder lays images out right after the directory
    EXPECT_EQ(file, want);
    EXPECT_THROW(WriteStoredIconFile({}), IconFormatError);
}

}  // namespace
}  // namespace tavolin
