#include "library/IconFileParser.h"

#include "IconFileBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

namespace tavolin {
namespace {

using namespace fixtures;
namespace fs = std::filesystem;

// The offset of a span inside the file it came from, or -1 when it points elsewhere.
std::ptrdiff_t OffsetIn(std::span<const std::uint8_t> part, const ByteVec& file) {
    if (part.data() < file.data() || part.data() + part.size() > file.data() + file.size())
        return -1;
    return part.data() - file.data();
}

ByteVec Bytes(std::string_view text) {
    return ByteVec(text.begin(), text.end());
}

IconEntry Cursor32() {
    IconEntry e = DibEntry(32, 32, 32);
    e.planes = 5;    // hot spot x
    e.bitCount = 7;  // hot spot y
    return e;
}

TEST(ParseIconFile, ReadsEveryImageOfAnIconFile) {
    const std::vector<IconEntry> entries = {DibEntry(16, 16, 4), DibEntry(32, 32, 8),
                                            DibEntry(48, 48, 32)};
    const ByteVec file = IcoFile(entries);
    const ParsedIconFile parsed = ParseIconFile(file);
    ASSERT_EQ(parsed.kind, IconFileKind::Icon);
    ASSERT_EQ(parsed.Count(), 1);
    ASSERT_EQ(parsed.icons[0].images.size(), 3u);
    std::ptrdiff_t offset = 6 + 3 * 16;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const IconImageData& image = parsed.icons[0].images[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(image.width, entries[i].width);
        EXPECT_EQ(image.height, entries[i].height);
        EXPECT_EQ(image.bitCount, entries[i].bitCount);
        EXPECT_EQ(image.colorCount, entries[i].colorCount);
        EXPECT_EQ(image.planes, 1);
        EXPECT_FALSE(image.isPng);
        EXPECT_TRUE(image.hasMask);
        EXPECT_EQ(OffsetIn(image.bytes, file), offset);
        EXPECT_EQ(image.bytes.size(), entries[i].image.size());
        offset += static_cast<std::ptrdiff_t>(entries[i].image.size());
    }
}

struct UnusualCase {
    const char* name;
    std::function<IconEntry()> entry;
    int width, height;
    std::uint16_t bitCount;
    bool isPng, hasMask;
};

TEST(ParseIconFile, ReadsUnusualIconEntriesAsTheSystemDoes) {
    const UnusualCase cases[] = {
        {"size byte 0 means 256", [] { return DibEntry(256, 256, 32); }, 256, 256, 32, false, true},
        {"PNG of 256", [] { return PngEntry(256, 256); }, 256, 256, 32, true, true},
        {"PNG whose directory claims another size",
         [] {
             IconEntry e = PngEntry(48, 48);
             e.width = e.height = 32;
             return e;
         },
         32, 32, 32, true, true},
        {"bit count 0 resolved from the DIB",
         [] {
             IconEntry e = DibEntry(32, 32, 8);
             e.bitCount = 0;
             return e;
         },
         32, 32, 8, false, true},
        {"bit count 0 resolved from IHDR",
         [] {
             IconEntry e = PngEntry(64, 64);
             e.bitCount = 0;
             return e;
         },
         64, 64, 32, true, true},
        {"no AND mask",
         [] {
             IconEntry e = DibEntry(32, 32, 4);
             e.image = DibImage(32, 32, 4, false);
             return e;
         },
         32, 32, 4, false, false},
        {"AND mask cut short",
         [] {
             IconEntry e = DibEntry(32, 32, 1);
             e.image.resize(e.image.size() - 1);
             return e;
         },
         32, 32, 1, false, false},
        {"planes 0 in the directory",
         [] {
             IconEntry e = DibEntry(16, 16, 8);
             e.planes = 0;
             return e;
         },
         16, 16, 8, false, true},
    };
    for (const UnusualCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedIconFile parsed = ParseIconFile(IcoFile({DibEntry(16, 16, 4), c.entry()}));
        ASSERT_EQ(parsed.Count(), 1);
        ASSERT_EQ(parsed.icons[0].images.size(), 2u);
        const IconImageData& image = parsed.icons[0].images[1];
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.bitCount, c.bitCount);
        EXPECT_EQ(image.isPng, c.isPng);
        EXPECT_EQ(image.hasMask, c.hasMask);
        EXPECT_EQ(image.planes, 1);
    }
}

TEST(ParseIconFile, ReadsACursorFileAsOneIconWithItsHotSpot) {
    const ParsedIconFile parsed = ParseIconFile(IcoFile({Cursor32(), DibEntry(16, 16, 1)}, 2));
    ASSERT_EQ(parsed.kind, IconFileKind::Cursor);
    ASSERT_EQ(parsed.Count(), 1);
    ASSERT_EQ(parsed.icons[0].images.size(), 2u);
    const IconImageData& image = parsed.icons[0].images[0];
    EXPECT_EQ(image.bitCount, 32);  // from the header: the directory field is the hot spot
    EXPECT_EQ(image.planes, 1);
    EXPECT_EQ(image.hotspotX, 5);
    EXPECT_EQ(image.hotspotY, 7);
    EXPECT_EQ(parsed.icons[0].images[1].bitCount, 1);
}

TEST(ParseIconFile, AnAnimatedCursorWithASequenceStandsForItsFirstStep) {
    const std::vector<ByteVec> frames = {IcoFile({Cursor32()}, 2), IcoFile({DibEntry(16, 16, 4)})};
    struct Case {
        const char* name;
        std::vector<std::uint32_t> sequence;
        int width;  // of the frame chosen
    };
    const Case cases[] = {
        {"no sequence: the first frame", {}, 32},
        {"a sequence starting at the second frame", {1, 0, 1}, 16},
        {"a sequence starting at the first frame", {0, 1}, 32},
        {"a first step past the frames: the first frame", {7, 1}, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedIconFile parsed = ParseIconFile(AniFile(frames, 1, {}, c.sequence));
        ASSERT_EQ(parsed.Count(), 1);
        ASSERT_EQ(parsed.icons[0].images.size(), 1u);
        EXPECT_EQ(parsed.icons[0].images[0].width, c.width);
    }
}

TEST(ParseIconFile, ReadsTheFirstFrameOfAnAnimatedCursor) {
    const ByteVec first = IcoFile({Cursor32()}, 2);
    const ByteVec file = AniFile({first, IcoFile({DibEntry(16, 16, 4)})}, 1, Bytes("odd"));
    const ParsedIconFile parsed = ParseIconFile(file);
    ASSERT_EQ(parsed.kind, IconFileKind::AnimatedCursor);
    ASSERT_EQ(parsed.Count(), 1);
    ASSERT_EQ(parsed.icons[0].images.size(), 1u);
    const IconImageData& image = parsed.icons[0].images[0];
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.bitCount, 32);
    EXPECT_EQ(image.hotspotX, 5);
    const auto at = std::search(file.begin(), file.end(), first.begin(), first.end());
    ASSERT_NE(at, file.end());
    EXPECT_EQ(OffsetIn(image.bytes, file), (at - file.begin()) + 22);
}

struct BitmapCase {
    const char* name;
    int width, height;
    std::uint16_t bitCount;
    bool core;
    std::size_t infoSize, bitsSize;
};

TEST(ParseIconFile, ReadsABitmapFile) {
    const BitmapCase cases[] = {
        {"4 bpp", 16, 16, 4, false, 40 + 16 * 4, 8 * 16},
        {"24 bpp top-down", 5, -3, 24, false, 40, 16 * 3},
        {"1 bpp, rows padded", 33, 1, 1, false, 40 + 2 * 4, 8},
        {"32 bpp", 2, 2, 32, false, 40, 16},
        {"8 bpp, core header", 3, 2, 8, true, 12 + 256 * 3, 4 * 2},
        {"24 bpp, core header", 1, 1, 24, true, 12, 4},
    };
    for (const BitmapCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteVec file = BmpFile(c.width, c.height, c.bitCount, c.core);
        const ParsedIconFile parsed = ParseIconFile(file);
        ASSERT_EQ(parsed.kind, IconFileKind::Bitmap);
        ASSERT_EQ(parsed.Count(), 1);
        ASSERT_TRUE(parsed.bitmap);
        const BitmapData& b = *parsed.bitmap;
        EXPECT_EQ(b.width, c.width);
        EXPECT_EQ(b.height, c.height);
        EXPECT_EQ(b.bitCount, c.bitCount);
        EXPECT_EQ(OffsetIn(b.info, file), 14);
        EXPECT_EQ(b.info.size(), c.infoSize);
        EXPECT_EQ(OffsetIn(b.bits, file), static_cast<std::ptrdiff_t>(file.size() - c.bitsSize));
        EXPECT_EQ(b.bits.size(), c.bitsSize);
    }
}

TEST(ParseIconFile, FilesOfNoIconBearingKindGiveNoIcons) {
    ByteVec dosProgram = Bytes("MZ");
    dosProgram.resize(0x80, 0x90);
    Set32(dosProgram, 0x3C, 0xFFFFFFF0);  // e_lfanew far past the end
    ByteVec linearExecutable = Bytes("MZ");
    linearExecutable.resize(0x40, 0);
    Set32(linearExecutable, 0x3C, 0x40);
    PutTag(linearExecutable, "LE");
    linearExecutable.resize(0x100, 0);
    ByteVec wave = Bytes("RIFF");
    Put32(wave, 4);
    PutTag(wave, "WAVE");
    const std::pair<const char*, ByteVec> cases[] = {
        {"empty", {}},
        {"text", Bytes("hello, world\n")},
        {"two zero bytes", {0, 0}},
        {"icon-like header of type 3", {0, 0, 3, 0, 1, 0}},
        {"MZ alone", Bytes("MZ")},
        {"DOS program", dosProgram},
        {"LE program", linearExecutable},
        {"RIFF WAVE", wave},
        {"bare PNG", PngImage(16, 16)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        ParsedIconFile parsed;
        ASSERT_NO_THROW(parsed = ParseIconFile(bytes));
        EXPECT_EQ(parsed.kind, IconFileKind::None);
        EXPECT_EQ(parsed.Count(), 0);
    }
}

// A 16x16 4 bpp icon: entry 0 at 6 (its size at 14, offset at 18), the image at 22 (biWidth
// at 26, biHeight 30, biBitCount 36, biCompression 38, biClrUsed 54); 296 bytes of image.
ByteVec SmallIco() {
    return IcoFile({DibEntry(16, 16, 4)});
}

ByteVec Patched(ByteVec bytes, std::size_t at, std::uint32_t value, int width = 4) {
    if (width == 4) Set32(bytes, at, value);
    if (width == 2) Set16(bytes, at, value);
    if (width == 1) bytes.at(at) = static_cast<std::uint8_t>(value);
    return bytes;
}

ByteVec IcoWithImage(ByteVec image) {
    IconEntry e = DibEntry(16, 16, 4);
    e.image = std::move(image);
    return IcoFile({e});
}

std::size_t FindTag(const ByteVec& bytes, std::string_view tag, std::size_t from = 0) {
    return static_cast<std::size_t>(std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                                bytes.end(), tag.begin(), tag.end()) -
                                    bytes.begin());
}

TEST(ParseIconFile, BrokenIconFilesThrow) {
    ByteVec png = PngImage(16, 16);
    const std::pair<const char*, ByteVec> cases[] = {
        {"65535 entries in a 6-byte file", {0, 0, 1, 0, 0xFF, 0xFF}},
        {"65535 entries, one present", Patched(SmallIco(), 4, 0xFFFF, 2)},
        {"no entries", {0, 0, 1, 0, 0, 0}},
        {"directory cut short", {0, 0, 1, 0}},
        {"image offset past the end", Patched(SmallIco(), 18, 1000)},
        {"offset plus size wraps at 32 bits",
         Patched(Patched(SmallIco(), 18, 0xFFFFFFF0), 14, 0x20)},
        {"image size 0", Patched(SmallIco(), 14, 0)},
        {"header size below 40", Patched(SmallIco(), 22, 12)},
        {"header size beyond the image", Patched(SmallIco(), 22, 0x1000)},
        {"width 0", Patched(SmallIco(), 26, 0)},
        {"width 1025", Patched(SmallIco(), 26, 1025)},
        {"width negative", Patched(SmallIco(), 26, 0xFFFFFFF0)},
        {"height 0x7FFFFFFE", Patched(SmallIco(), 30, 0x7FFFFFFE)},
        {"height negative", Patched(SmallIco(), 30, static_cast<std::uint32_t>(-32))},
        {"height of no rows", Patched(SmallIco(), 30, 1)},
        {"bit count 3", Patched(SmallIco(), 36, 3, 2)},
        {"run-length compression", Patched(SmallIco(), 38, 2)},
        {"bit fields at 4 bpp", Patched(SmallIco(), 38, 3)},
        {"colour table larger than the bit count", Patched(SmallIco(), 54, 17)},
        {"XOR bits cut short", Patched(SmallIco(), 14, 40 + 64 + 128 - 1)},
        {"bits that a larger width needs", Patched(SmallIco(), 26, 64)},
        {"PNG larger than 1024", IcoFile({PngEntry(2048, 16)})},
        {"PNG of width 0", IcoFile({PngEntry(0, 16)})},
        {"PNG without IHDR", IcoWithImage(Patched(png, 15, 'X', 1))},
        {"PNG cut inside IHDR", IcoWithImage(ByteVec(png.begin(), png.begin() + 30))},
        {"PNG of an unknown colour type", IcoWithImage(Patched(png, 25, 7, 1))},
        {"cursor with a broken image", Patched(IcoFile({Cursor32()}, 2), 22, 8)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(ParseIconFile(bytes), IconFormatError);
    }
}

// The frame list claims more than the file holds, though its first frame is whole.
ByteVec AniWithListOverrun() {
    ByteVec ani = AniFile({IcoFile({Cursor32()}, 2)});
    const std::size_t list = FindTag(ani, "LIST");
    Set32(ani, list + 4, Get32(ani, list + 4) + 100);
    return ani;
}

ByteVec AniWithFrameChunkOverrun() {
    ByteVec ani = AniFile({IcoFile({DibEntry(16, 16, 4)})});
    ani.resize(ani.size() + 64, 0);  // room after the list, so only the list is overrun
    const std::size_t icon = FindTag(ani, "icon");
    Set32(ani, icon + 4, Get32(ani, icon + 4) + 16);
    return ani;
}

ByteVec BmpPatched(std::size_t at, std::uint32_t value, int width = 4) {
    return Patched(BmpFile(16, 16, 4), at, value, width);
}

// A 4 bpp bitmap whose file does hold the claimed colour table before its bits.
ByteVec BmpWithColors(std::uint32_t colors) {
    ByteVec bmp = BmpPatched(46, colors);
    const std::size_t extra = (colors - 16) * 4;
    bmp.insert(bmp.begin() + 14 + 40 + 64, extra, 0);
    Set32(bmp, 10, static_cast<std::uint32_t>(14 + 40 + 64 + extra));
    return bmp;
}

TEST(ParseIconFile, BrokenAnimatedCursorsAndBitmapsThrow) {
    // BmpFile(16, 16, 4): bfOffBits at 10, biWidth 18, biHeight 22, biBitCount 28,
    // biCompression 30, biSizeImage 34, biClrUsed 46; 14 + 40 + 64 + 128 bytes.
    ByteVec bmpCut = BmpFile(16, 16, 4);
    bmpCut.pop_back();
    const std::pair<const char*, ByteVec> cases[] = {
        {"animation without frames", AniFile({})},
        {"animation of raw frames", AniFile({IcoFile({Cursor32()}, 2)}, 0)},
        {"chunk larger than the file", AniWithListOverrun()},
        {"frame chunk beyond its list", AniWithFrameChunkOverrun()},
        {"frame that is no icon file", AniFile({Bytes("not an icon")})},
        {"frame of a broken icon file", AniFile({{0, 0, 1, 0, 0xFF, 0xFF}})},
        {"BM alone", Bytes("BM")},
        {"bitmap header cut short", ByteVec(bmpCut.begin(), bmpCut.begin() + 30)},
        {"bitmap header of unknown size", BmpPatched(14, 20)},
        {"bitmap width 40000", BmpPatched(18, 40000)},
        {"bitmap width negative", BmpPatched(18, static_cast<std::uint32_t>(-16))},
        {"bitmap height 0", BmpPatched(22, 0)},
        {"bitmap height -40000", BmpPatched(22, static_cast<std::uint32_t>(-40000))},
        {"bitmap bit count 2", BmpPatched(28, 2, 2)},
        {"bitmap of JPEG compression", BmpPatched(30, 4)},
        {"run-length bitmap without its size", Patched(BmpPatched(30, 2), 34, 0)},
        {"run-length bitmap top-down",
         Patched(BmpPatched(30, 2), 22, static_cast<std::uint32_t>(-16))},
        {"colour table larger than the bit count", BmpWithColors(17)},
        {"24 bpp with 300 colours", Patched(BmpFile(4, 4, 24), 46, 300)},
        {"bits cut short", bmpCut},
        {"bits offset inside the header", BmpPatched(10, 20)},
        {"bits offset past the end", BmpPatched(10, 100000)},
        {"colour table past the end", ByteVec(bmpCut.begin(), bmpCut.begin() + 60)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(ParseIconFile(bytes), IconFormatError);
    }
}

TEST(ParseIconFile, ReadsBitmapsWhoseBitsOffsetIsZero) {
    const ByteVec file = Patched(BmpFile(16, 16, 4), 10, 0);
    const ParsedIconFile parsed = ParseIconFile(file);
    ASSERT_TRUE(parsed.bitmap);
    EXPECT_EQ(OffsetIn(parsed.bitmap->bits, file), 14 + 40 + 64);
}

// Small valid files of every kind, for the truncation and overwrite passes.
std::vector<std::pair<const char*, ByteVec>> ValidFixtures() {
    const std::vector<IconEntry> entries = {DibEntry(16, 16, 4), PngEntry(32, 32)};
    const std::vector<PeResource> resources = [&] {
        std::vector<PeResource> r = IconGroup(u"MAIN", 0, entries, 1);
        const std::vector<PeResource> more = IconGroup(u"", 7, {DibEntry(8, 8, 1)}, 3);
        r.insert(r.end(), more.begin(), more.end());
        return r;
    }();
    return {
        {"icon", IcoFile(entries)},
        {"cursor", IcoFile({Cursor32()}, 2)},
        {"animated cursor", AniFile({IcoFile({DibEntry(16, 16, 1)}, 2)}, 1, Bytes("odd"))},
        {"bitmap", BmpFile(7, 5, 8)},
        {"PE32", BuildPe(resources, false).bytes},
        {"PE32+", BuildPe(resources, true).bytes},
        {"NE", BuildNe({{0x800E, 1, GroupResource(entries, 1)},
                        {0x8003, 1, entries[0].image},
                        {0x8003, 2, entries[1].image}})
                   .bytes},
    };
}

std::vector<std::size_t> Shape(const ParsedIconFile& parsed) {
    std::vector<std::size_t> shape = {static_cast<std::size_t>(parsed.kind),
                                      static_cast<std::size_t>(parsed.Count())};
    for (const IconGroupData& g : parsed.icons) shape.push_back(g.images.size());
    return shape;
}

// Spans that leave the input are what the Win32 side would read out of bounds.
void ExpectInside(const ParsedIconFile& parsed, const ByteVec& file) {
    for (const IconGroupData& g : parsed.icons)
        for (const IconImageData& image : g.images) ASSERT_GE(OffsetIn(image.bytes, file), 0);
    if (parsed.bitmap) {
        ASSERT_GE(OffsetIn(parsed.bitmap->info, file), 0);
        ASSERT_GE(OffsetIn(parsed.bitmap->bits, file), 0);
    }
}

TEST(ParseIconFile, EveryTruncationParsesWhollyOrThrows) {
    for (const auto& [name, file] : ValidFixtures()) {
        SCOPED_TRACE(name);
        const ParsedIconFile whole = ParseIconFile(file);
        ASSERT_GT(whole.Count(), 0);
        int thrown = 0;
        for (std::size_t length = 0; length < file.size(); ++length) {
            SCOPED_TRACE(length);
            const ByteVec prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
            try {
                const ParsedIconFile parsed = ParseIconFile(prefix);
                ExpectInside(parsed, prefix);
                // A prefix that still holds every byte read gives the same icons, less the
                // images its end cuts short; one that lost its headers is of no known kind.
                if (parsed.kind != IconFileKind::None) {
                    const std::vector<std::size_t> shape = Shape(parsed), full = Shape(whole);
                    ASSERT_EQ(shape.size(), full.size());
                    EXPECT_EQ(shape[0], full[0]);
                    EXPECT_EQ(shape[1], full[1]);
                    for (std::size_t i = 2; i < shape.size(); ++i) EXPECT_LE(shape[i], full[i]);
                }
            } catch (const IconFormatError&) {
                ++thrown;
            }
        }
        EXPECT_GT(thrown, 0);
    }
}

TEST(ParseIconFile, SurvivesEveryByteOverwritten) {
    for (const auto& [name, file] : ValidFixtures()) {
        SCOPED_TRACE(name);
        for (std::size_t at = 0; at < file.size(); ++at) {
            for (std::uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
                ByteVec mutated = file;
                mutated[at] = value;
                try {
                    ExpectInside(ParseIconFile(mutated), mutated);
                } catch (const IconFormatError&) {
                }
            }
        }
    }
}

TEST(BuildResourceDirectory, WritesTheGroupAsLookupIconIdFromDirectoryExReadsIt) {
    IconEntry png = PngEntry(256, 256);
    png.bitCount = 0;
    const ByteVec file = IcoFile({DibEntry(16, 16, 4), png, DibEntry(48, 48, 32)});
    const ParsedIconFile parsed = ParseIconFile(file);
    ASSERT_EQ(parsed.Count(), 1);
    const std::vector<IconImageData>& images = parsed.icons[0].images;

    // The PNG's directory bit count 0 stays 0: the system chooses by the directory's own.
    ByteVec want = {0, 0, 1, 0, 3, 0};
    const std::uint8_t fixed[3][8] = {
        {16, 16, 16, 0, 1, 0, 4, 0}, {0, 0, 0, 0, 1, 0, 0, 0}, {48, 48, 0, 0, 1, 0, 32, 0}};
    for (std::uint32_t i = 0; i < 3; ++i) {
        want.insert(want.end(), std::begin(fixed[i]), std::end(fixed[i]));
        Put32(want, static_cast<std::uint32_t>(images[i].bytes.size()));
        Put16(want, i + 1);
    }
    EXPECT_EQ(BuildResourceDirectory(parsed.icons[0]), want);
    EXPECT_EQ(BuildResourceDirectory(IconGroupData{}), (ByteVec{0, 0, 1, 0, 0, 0}));

    // A cursor's: words of width and doubled height, one plane, the header's depth (the
    // file's planes and bit count fields hold the hot spot).
    const ParsedIconFile cursor =
        ParseIconFile(IcoFile({DibEntry(16, 16, 4), DibEntry(32, 32, 32)}, 2));
    ASSERT_EQ(cursor.Count(), 1);
    ByteVec wantCursor = {0, 0, 2, 0, 2, 0};
    const std::uint8_t cursorFixed[2][8] = {{16, 0, 32, 0, 1, 0, 4, 0},
                                            {32, 0, 64, 0, 1, 0, 32, 0}};
    for (std::uint32_t i = 0; i < 2; ++i) {
        wantCursor.insert(wantCursor.end(), std::begin(cursorFixed[i]), std::end(cursorFixed[i]));
        Put32(wantCursor, static_cast<std::uint32_t>(cursor.icons[0].images[i].bytes.size()));
        Put16(wantCursor, i + 1);
    }
    EXPECT_EQ(BuildResourceDirectory(cursor.icons[0]), wantCursor);
}

const fs::path kNsisIcons = "/usr/share/nsis/Contrib/Graphics/Icons";

struct RealIconCase {
    const char* file;
    std::vector<int> widths;
    std::vector<std::uint16_t> bitCounts;
    int pngIndex;  // -1 when none
};

TEST(ParseIconFile, ReadsRealIconFiles) {
    if (!fs::exists(kNsisIcons)) GTEST_SKIP() << "nsis is not installed";
    const RealIconCase cases[] = {
        {"nsis-menu.ico", {16, 32, 24, 16, 256, 64, 48}, {4, 8, 8, 8, 32, 32, 32}, 4},
        {"orange-install.ico",
         {16, 16, 32, 32, 48, 48, 16, 32, 48},
         {4, 8, 4, 8, 4, 8, 32, 32, 32},
         -1},
    };
    for (const RealIconCase& c : cases) {
        SCOPED_TRACE(c.file);
        const ByteVec file = test::ReadAll(kNsisIcons / c.file);
        const ParsedIconFile parsed = ParseIconFile(file);
        ASSERT_EQ(parsed.kind, IconFileKind::Icon);
        ASSERT_EQ(parsed.Count(), 1);
        const std::vector<IconImageData>& images = parsed.icons[0].images;
        ASSERT_EQ(images.size(), c.widths.size());
        for (std::size_t i = 0; i < images.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(images[i].width, c.widths[i]);
            EXPECT_EQ(images[i].height, c.widths[i]);
            EXPECT_EQ(images[i].bitCount, c.bitCounts[i]);
            EXPECT_EQ(images[i].isPng, static_cast<int>(i) == c.pngIndex);
            EXPECT_EQ(images[i].hasMask, true);
        }
    }
    int files = 0;
    for (const auto& entry : fs::directory_iterator(kNsisIcons)) {
        if (entry.path().extension() != ".ico") continue;
        SCOPED_TRACE(entry.path().string());
        const ParsedIconFile parsed = ParseIconFile(test::ReadAll(entry.path()));
        EXPECT_EQ(parsed.kind, IconFileKind::Icon);
        ASSERT_EQ(parsed.Count(), 1);
        EXPECT_FALSE(parsed.icons[0].images.empty());
        ++files;
    }
    EXPECT_GT(files, 30);
}

TEST(ParseIconFile, ReadsRealBitmapFiles) {
    const fs::path graphics = "/usr/share/nsis/Contrib/Graphics";
    if (!fs::exists(graphics)) GTEST_SKIP() << "nsis is not installed";
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(graphics)) {
        if (entry.path().extension() != ".bmp") continue;
        SCOPED_TRACE(entry.path().string());
        const ByteVec file = test::ReadAll(entry.path());
        const ParsedIconFile parsed = ParseIconFile(file);
        ASSERT_EQ(parsed.kind, IconFileKind::Bitmap);
        const BitmapData& b = *parsed.bitmap;
        // These files place the bits right after the colour table, at bfOffBits.
        EXPECT_EQ(OffsetIn(b.bits, file), static_cast<std::ptrdiff_t>(Get32(file, 10)));
        EXPECT_EQ(b.info.size(), Get32(file, 10) - 14u);
        EXPECT_EQ(b.bits.size(), (b.width * b.bitCount + 31) / 32 * 4 * std::abs(b.height));
        ++files;
    }
    EXPECT_GT(files, 10);
}

}  // namespace
}  // namespace tavolin
