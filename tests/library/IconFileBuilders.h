#pragma once
// Byte builders for the icon file parser's tests: small, valid files of every kind the parser
// reads, with the offsets a test needs to break them on purpose.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/TestHelpers.h"

namespace tavolin::fixtures {

using test::ByteVec;

void Put16(ByteVec& out, std::uint32_t value);
void Put32(ByteVec& out, std::uint32_t value);
void PutTag(ByteVec& out, std::string_view tag);
void Set16(ByteVec& out, std::size_t at, std::uint32_t value);
void Set32(ByteVec& out, std::size_t at, std::uint32_t value);
std::uint32_t Get32(const ByteVec& in, std::size_t at);
void PadTo(ByteVec& out, std::size_t alignment);

// An icon DIB: BITMAPINFOHEADER with the doubled height, a full colour table for 8 bpp or less,
// the XOR rows and, unless withMask is false, the AND rows.
ByteVec DibImage(int width, int height, std::uint16_t bitCount, bool withMask = true);
// A PNG stream as far as the parser reads it: signature, IHDR (RGBA, depth 8) and IEND.
ByteVec PngImage(int width, int height);

// A 32 bpp icon DIB of side x side whose every alpha byte is 0, in colours none of which is
// black, stored with its AND mask (all zero bits) or without it. The system reads such an
// image as one without alpha: opaque, or drawn by its mask.
ByteVec ZeroAlphaDibImage(int side, bool withMask);

// An icon DIB of side x side at bitCount (1, 4, 8, 24, or 32 with every alpha byte 0) whose
// AND mask is set in diagonal stripes, over black and over other colours alike: where the
// colour is not black the pixel inverts what lies behind it.
ByteVec InvertingDibImage(int side, std::uint16_t bitCount);

// One entry of an icon directory, file or group: what the directory claims and the image.
struct IconEntry {
    ByteVec image;
    std::uint8_t width = 0;  // 0 means 256
    std::uint8_t height = 0;
    std::uint8_t colorCount = 0;
    std::uint16_t planes = 1;    // hot spot x in a cursor
    std::uint16_t bitCount = 0;  // hot spot y in a cursor
};
IconEntry DibEntry(int width, int height, std::uint16_t bitCount);
IconEntry PngEntry(int width, int height);
// The entry of a square DIB `image` as a directory claims it.
IconEntry EntryOf(ByteVec image, int side, std::uint16_t bitCount);

// Offsets of a .ico or .cur file: the directory entries start at 6, 16 bytes each.
constexpr std::size_t IcoEntryOffset(std::size_t index) {
    return 6 + index * 16;
}
ByteVec IcoFile(const std::vector<IconEntry>& entries, std::uint16_t type = 1);

// Where an animation's "rate" and "seq " chunks stand: writers put them on either side.
enum class StepsAt { AfterFrames, BeforeFrames };
// RIFF ACON with an anih header and a LIST fram of the given .ico/.cur files; a non-empty
// leadingInfo comes first as a LIST INFO (odd sizes test the padding). A non-empty sequence
// (the frame of each step) adds a "seq " chunk, the anih's steps and its AF_SEQUENCE flag;
// non-empty rates a "rate" chunk.
ByteVec AniFile(const std::vector<ByteVec>& frames, std::uint32_t flags = 1,
                const ByteVec& leadingInfo = {}, const std::vector<std::uint32_t>& sequence = {},
                const std::vector<std::uint32_t>& rates = {},
                StepsAt stepsAt = StepsAt::AfterFrames);

// A .bmp with BITMAPINFOHEADER (or BITMAPCOREHEADER when core is true); negative height for
// top-down.
ByteVec BmpFile(int width, int height, std::uint16_t bitCount, bool core = false);

// BITMAPFILEHEADER and BITMAPINFOHEADER of a bitmap file whose colour table (or masks) of
// tableSize bytes and bits of bitsSize bytes follow; a file size past 4 GB is written as
// 0xFFFFFFFF.
ByteVec BitmapFileHeaders(int width, int height, std::uint16_t bitCount, std::uint32_t compression,
                          std::uint32_t tableSize, std::uint32_t bitsSize);

// A bottom-up 16 bpp .bmp of width x height, 5-5-5 (BI_RGB) or 5-6-5 (BI_BITFIELDS), whose
// pixels run through every value of each channel.
ByteVec Bmp16File(int width, int height, bool sixFiveFive);

// A resource of a PE module: type id, name (a string or, when empty, the number id).
struct PeResource {
    std::uint32_t type = 0;
    std::u16string name;
    std::uint16_t id = 0;
    ByteVec data;
};
// GRPICONDIR of the entries, naming images firstId, firstId + 1, ...
ByteVec GroupResource(const std::vector<IconEntry>& entries, std::uint16_t firstId);
// A RT_GROUP_ICON (named when name is not empty) and its RT_ICON images with ids from firstId.
std::vector<PeResource> IconGroup(std::u16string name, std::uint16_t id,
                                  const std::vector<IconEntry>& entries, std::uint16_t firstId);

// A PE32+ module of `groups` icon groups; every group names the one RT_ICON image of
// `entry`. `emptyGroups` more groups follow that hold no image at all.
ByteVec SharedImageModule(const IconEntry& entry, int groups, int emptyGroups = 0);

// A PE32+ module of three groups: a 16 px 4 bpp DIB, `middle` (its entry claims 32 px at
// 32 bpp) and a 48 px 8 bpp DIB.
ByteVec ThreeGroupModule(const ByteVec& middle);

struct PeFile {
    ByteVec bytes;
    std::size_t treeOffset = 0;            // file offset of the resource tree (root directory)
    std::vector<std::size_t> typeDirs;     // tree offsets of each type's name directory
    std::vector<std::size_t> langDirs;     // tree offsets of the language directory of each
                                           // resource, in the order given
    std::vector<std::size_t> dataEntries;  // tree offsets of their IMAGE_RESOURCE_DATA_ENTRY
    std::vector<std::size_t> data;         // tree offsets of their data
    std::size_t sectionHeader = 0;         // file offset of the .rsrc section header
    std::size_t optionalHeader = 0;        // file offset of the optional header
};
// A PE32 (or PE32+) image with one .rsrc section. Types appear in order of first use; within a
// type, named resources come first, as linkers store them, then numbered ones, each in the
// order given.
PeFile BuildPe(const std::vector<PeResource>& resources, bool pe32plus);

// A 16-bit NE module holding the resources (type 0x8003 / 0x800E style ids, numbered names).
struct NeResource {
    std::uint16_t type = 0;
    std::uint16_t id = 0;  // without the high bit
    ByteVec data;
};
struct NeFile {
    ByteVec bytes;
    std::size_t table = 0;  // file offset of the resource table
};
NeFile BuildNe(const std::vector<NeResource>& resources, std::uint16_t shift = 4);

}  // namespace tavolin::fixtures
