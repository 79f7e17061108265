// One image that cannot be read costs only itself: its group keeps its place and its
// directory entry (the system chooses by the directory), the other groups and images are read,
// and only a file with no readable image is refused. Entries of an icon file that run past its
// end are read as far as the file goes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "IconFileBuilders.h"
#include "PngBuilders.h"
#include "library/IconFileParser.h"

namespace tavolin {
namespace {

using namespace fixtures;

struct BrokenImage {
    const char* name;
    std::function<ByteVec()> make;
};

const BrokenImage kBrokenImages[] = {
    {"a PNG whose tEXt after IDAT runs past the end", PngWithTextPastTheEnd},
    {"a PNG with an unknown critical chunk after IDAT", PngWithUnknownCriticalChunk},
    {"a DIB whose header claims more bits than it holds",
     [] {
         ByteVec dib = DibImage(16, 16, 4);
         Set32(dib, 4, 64);
         return dib;
     }},
};

TEST(RefusedImages, ABrokenImageCostsOnlyItsGroup) {
    for (const BrokenImage& c : kBrokenImages) {
        SCOPED_TRACE(c.name);
        const ParsedIconFile parsed = ParseIconFile(ThreeGroupModule(c.make()));
        ASSERT_EQ(parsed.Count(), 3);
        for (const IconGroupData& group : parsed.icons) ASSERT_EQ(group.images.size(), 1u);
        EXPECT_TRUE(parsed.icons[0].images[0].Readable());
        EXPECT_TRUE(parsed.icons[2].images[0].Readable());
        const IconImageData& refused = parsed.icons[1].images[0];
        EXPECT_FALSE(refused.Readable());
        // The directory's claim, by which the system chooses among a group's images.
        EXPECT_EQ(refused.width, 32);
        EXPECT_EQ(refused.height, 32);
        EXPECT_EQ(refused.directoryBitCount, 32);
    }
}

TEST(RefusedImages, AFileWithNoReadableImageIsRefused) {
    for (const BrokenImage& c : kBrokenImages) {
        SCOPED_TRACE(c.name);
        const ByteVec broken = c.make();
        EXPECT_THROW(ParseIconFile(IcoFile({EntryOf(broken, 32, 32)})), IconFormatError);
        std::vector<PeResource> resources = IconGroup(u"", 1, {EntryOf(broken, 32, 32)}, 1);
        const auto second = IconGroup(u"", 2, {EntryOf(broken, 16, 32)}, 2);
        resources.insert(resources.end(), second.begin(), second.end());
        EXPECT_THROW(ParseIconFile(BuildPe(resources, false).bytes), IconFormatError);
        // Beside a readable image it stays, refused.
        const ParsedIconFile beside =
            ParseIconFile(IcoFile({DibEntry(16, 16, 4), EntryOf(broken, 32, 32)}));
        ASSERT_EQ(beside.icons[0].images.size(), 2u);
        EXPECT_FALSE(beside.icons[0].images[1].Readable());
    }
}

// Two entries, 16 and 32 px; `edit` changes the file (the second entry's size is at 6 + 16 + 8,
// its offset at 6 + 16 + 12).
struct PastTheEndCase {
    const char* name;
    std::function<void(ByteVec&)> edit;
    std::size_t images;      // left in the group
    bool secondReadable;     // when two are left
    std::size_t secondSize;  // its bytes, as far as the file holds them
};

TEST(RefusedImages, EntriesPastTheEndAreReadAsFarAsTheFileGoes) {
    const ByteVec small = DibImage(16, 16, 4), large = DibImage(32, 32, 4);
    const std::size_t second = IcoEntryOffset(1);
    const PastTheEndCase cases[] = {
        {"byte count 0", [&](ByteVec& f) { Set32(f, second + 8, 0); }, 2, false, 0},
        {"offset past the end", [&](ByteVec& f) { Set32(f, second + 12, 1u << 20); }, 1, false, 0},
        {"offset past the end, byte count 0",
         [&](ByteVec& f) {
             Set32(f, second + 12, 1u << 20);
             Set32(f, second + 8, 0);
         },
         2, false, 0},
        {"byte count past the end, the image whole",
         [&](ByteVec& f) { Set32(f, second + 8, 1u << 20); }, 2, true, large.size()},
        {"offset plus byte count past 4 GB", [&](ByteVec& f) { Set32(f, second + 8, 0xFFFFFFF0u); },
         2, true, large.size()},
        {"the image cut by the end", [&](ByteVec& f) { f.resize(f.size() - 300); }, 1, false, 0},
    };
    for (const PastTheEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        ByteVec file = IcoFile({EntryOf(small, 16, 4), EntryOf(large, 32, 4)});
        c.edit(file);
        const ParsedIconFile parsed = ParseIconFile(file);
        ASSERT_EQ(parsed.Count(), 1);
        const std::vector<IconImageData>& images = parsed.icons[0].images;
        ASSERT_EQ(images.size(), c.images);
        EXPECT_TRUE(images[0].Readable());
        EXPECT_EQ(images[0].width, 16);
        if (c.images < 2) continue;
        EXPECT_EQ(images[1].Readable(), c.secondReadable);
        EXPECT_EQ(images[1].width, 32);
        EXPECT_EQ(images[1].bytes.size(), c.secondSize);
    }
    // The one image cut short: nothing readable is left.
    ByteVec cut = IcoFile({EntryOf(large, 32, 4)});
    cut.resize(cut.size() - 300);
    EXPECT_THROW(ParseIconFile(cut), IconFormatError);
}

// The system chooses by the directory's size: a PNG entry that says 32 for a 64 px image is a
// 32 px image to choose by, as a DIB entry is.
TEST(RefusedImages, APngEntryIsChosenByItsDirectorysSize) {
    IconEntry png = PngEntry(64, 64);
    png.width = png.height = 32;
    IconEntry big = PngEntry(300, 300);
    big.width = big.height = 0;
    const ParsedIconFile parsed = ParseIconFile(IcoFile({png, DibEntry(48, 48, 32), big}));
    const std::vector<IconImageData>& images = parsed.icons[0].images;
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].width, 32);
    EXPECT_EQ(images[0].height, 32);
    EXPECT_EQ(images[2].width, 256);
    const std::vector<std::uint8_t> directory = BuildResourceDirectory(parsed.icons[0]);
    EXPECT_EQ(directory[6], 32);      // the first entry's width, as the system will read it
    EXPECT_EQ(directory[6 + 28], 0);  // 256
}

}  // namespace
}  // namespace tavolin
