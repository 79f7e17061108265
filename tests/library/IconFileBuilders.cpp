#include "IconFileBuilders.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace tavolin::fixtures {
namespace {

void Put32BE(ByteVec& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Append(ByteVec& out, const ByteVec& more) {
    out.insert(out.end(), more.begin(), more.end());
}

std::uint32_t Stride(int width, int bitCount) {
    return static_cast<std::uint32_t>((width * bitCount + 31) / 32 * 4);
}

// A RIFF chunk: tag, size, data, and a pad byte after odd sizes.
void PutChunk(ByteVec& out, std::string_view tag, const ByteVec& data) {
    PutTag(out, tag);
    Put32(out, static_cast<std::uint32_t>(data.size()));
    Append(out, data);
    if (data.size() % 2) out.push_back(0);
}

// An animation's "rate" and "seq " chunks, each only when it holds values.
void PutSteps(ByteVec& body, const std::vector<std::uint32_t>& sequence,
              const std::vector<std::uint32_t>& rates) {
    for (const auto& [tag, values] : {std::pair{"rate", &rates}, std::pair{"seq ", &sequence}}) {
        if (values->empty()) continue;
        ByteVec data;
        for (const std::uint32_t v : *values) Put32(data, v);
        PutChunk(body, tag, data);
    }
}

}  // namespace

void Put16(ByteVec& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(ByteVec& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void PutTag(ByteVec& out, std::string_view tag) {
    out.insert(out.end(), tag.begin(), tag.end());
}

void Set16(ByteVec& out, std::size_t at, std::uint32_t value) {
    out.at(at) = static_cast<std::uint8_t>(value);
    out.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

void Set32(ByteVec& out, std::size_t at, std::uint32_t value) {
    Set16(out, at, value & 0xFFFF);
    Set16(out, at + 2, value >> 16);
}

std::uint32_t Get32(const ByteVec& in, std::size_t at) {
    return static_cast<std::uint32_t>(in.at(at)) |
           (static_cast<std::uint32_t>(in.at(at + 1)) << 8) |
           (static_cast<std::uint32_t>(in.at(at + 2)) << 16) |
           (static_cast<std::uint32_t>(in.at(at + 3)) << 24);
}

void PadTo(ByteVec& out, std::size_t alignment) {
    while (out.size() % alignment) out.push_back(0);
}

ByteVec DibImage(int width, int height, std::uint16_t bitCount, bool withMask) {
    const std::uint32_t xorSize = Stride(width, bitCount) * static_cast<std::uint32_t>(height);
    const std::uint32_t andSize = Stride(width, 1) * static_cast<std::uint32_t>(height);
    ByteVec out;
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height * 2));
    Put16(out, 1);
    Put16(out, bitCount);
    Put32(out, 0);  // BI_RGB
    Put32(out, xorSize + andSize);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);  // colours used: all the bit count allows
    Put32(out, 0);
    if (bitCount <= 8)
        for (std::uint32_t i = 0; i < (1u << bitCount); ++i) Put32(out, i * 0x010101u);
    for (std::uint32_t i = 0; i < xorSize; ++i) out.push_back(static_cast<std::uint8_t>(i * 7));
    if (withMask) out.insert(out.end(), andSize, 0);
    return out;
}

ByteVec PngImage(int width, int height) {
    ByteVec out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Put32BE(out, 13);
    PutTag(out, "IHDR");
    Put32BE(out, static_cast<std::uint32_t>(width));
    Put32BE(out, static_cast<std::uint32_t>(height));
    out.insert(out.end(), {8, 6, 0, 0, 0});  // depth 8, RGBA
    Put32BE(out, 0);                         // CRC: the parser leaves decoding to the system
    Put32BE(out, 0);
    PutTag(out, "IEND");
    Put32BE(out, 0);
    return out;
}

namespace {

// The BITMAPINFOHEADER of an icon DIB of side x side, height doubled for the AND mask.
void PutIconHeader(ByteVec& out, int side, std::uint16_t bitCount) {
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(side));
    Put32(out, static_cast<std::uint32_t>(side * 2));
    Put16(out, 1);
    Put16(out, bitCount);
    for (int i = 0; i < 6; ++i) Put32(out, 0);  // BI_RGB, sizes, a full colour table
}

// A colour of pixel x, y that is never black: red across, green down, blue fixed.
std::uint32_t PatternRgb(int x, int y, int side) {
    const auto across = static_cast<std::uint32_t>(x * 255 / std::max(1, side - 1));
    const auto down = static_cast<std::uint32_t>(y * 255 / std::max(1, side - 1));
    return across << 16 | down << 8 | 0x40;
}

}  // namespace

ByteVec ZeroAlphaDibImage(int side, bool withMask) {
    ByteVec out;
    PutIconHeader(out, side, 32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) Put32(out, PatternRgb(x, y, side));
    if (withMask) out.resize(out.size() + Stride(side, 1) * static_cast<std::uint32_t>(side), 0);
    return out;
}

ByteVec InvertingDibImage(int side, std::uint16_t bitCount) {
    ByteVec out;
    PutIconHeader(out, side, bitCount);
    const std::uint32_t colors = bitCount <= 8 ? 1u << bitCount : 0;
    // Entry 0 is black, the others bright colours of their own.
    for (std::uint32_t i = 0; i < colors; ++i)
        Put32(out, i == 0 ? 0 : PatternRgb(static_cast<int>(i % 16), static_cast<int>(i / 16), 16));
    for (int y = 0; y < side; ++y) {
        ByteVec row(Stride(side, bitCount), 0);
        for (int x = 0; x < side; ++x) {
            if (colors) {
                const std::uint32_t index = static_cast<std::uint32_t>(x * 7 + y * 3) % colors;
                const int bit = x * bitCount;
                row[static_cast<std::size_t>(bit / 8)] |=
                    static_cast<std::uint8_t>(index << (8 - bitCount - bit % 8));
            } else {
                const std::uint32_t rgb = (x + y) % 5 == 0 ? 0 : PatternRgb(x, y, side);
                for (int b = 0; b < bitCount / 8; ++b)
                    row[static_cast<std::size_t>(x * bitCount / 8 + b)] =
                        static_cast<std::uint8_t>(b < 3 ? rgb >> (8 * b) : 0);
            }
        }
        Append(out, row);
    }
    for (int y = 0; y < side; ++y) {
        ByteVec row(Stride(side, 1), 0);
        for (int x = 0; x < side; ++x)
            if ((x + 2 * y) % 6 < 2)
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        Append(out, row);
    }
    return out;
}

IconEntry EntryOf(ByteVec image, int side, std::uint16_t bitCount) {
    IconEntry e;
    e.image = std::move(image);
    e.width = e.height = static_cast<std::uint8_t>(side);
    e.colorCount = bitCount < 8 ? static_cast<std::uint8_t>(1u << bitCount) : 0;
    e.bitCount = bitCount;
    return e;
}

IconEntry DibEntry(int width, int height, std::uint16_t bitCount) {
    IconEntry e;
    e.image = DibImage(width, height, bitCount);
    e.width = static_cast<std::uint8_t>(width);
    e.height = static_cast<std::uint8_t>(height);
    e.colorCount = bitCount < 8 ? static_cast<std::uint8_t>(1u << bitCount) : 0;
    e.bitCount = bitCount;
    return e;
}

IconEntry PngEntry(int width, int height) {
    IconEntry e;
    e.image = PngImage(width, height);
    e.width = static_cast<std::uint8_t>(width);
    e.height = static_cast<std::uint8_t>(height);
    e.bitCount = 32;
    return e;
}

ByteVec IcoFile(const std::vector<IconEntry>& entries, std::uint16_t type) {
    ByteVec out;
    Put16(out, 0);
    Put16(out, type);
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + entries.size() * 16);
    for (const IconEntry& e : entries) {
        out.insert(out.end(), {e.width, e.height, e.colorCount, 0});
        Put16(out, e.planes);
        Put16(out, e.bitCount);
        Put32(out, static_cast<std::uint32_t>(e.image.size()));
        Put32(out, offset);
        offset += static_cast<std::uint32_t>(e.image.size());
    }
    for (const IconEntry& e : entries) Append(out, e.image);
    return out;
}

ByteVec AniFile(const std::vector<ByteVec>& frames, std::uint32_t flags, const ByteVec& leadingInfo,
                const std::vector<std::uint32_t>& sequence, const std::vector<std::uint32_t>& rates,
                StepsAt stepsAt) {
    ByteVec body;
    PutTag(body, "ACON");
    if (!leadingInfo.empty()) {
        ByteVec info;
        PutTag(info, "INFO");
        PutChunk(info, "INAM", leadingInfo);
        PutChunk(body, "LIST", info);
    }
    ByteVec header;
    const auto steps =
        static_cast<std::uint32_t>(sequence.empty() ? frames.size() : sequence.size());
    const std::uint32_t kSequenceFlag = sequence.empty() ? 0 : 2;
    for (std::uint32_t v : {36u, static_cast<std::uint32_t>(frames.size()), steps, 0u, 0u, 0u, 0u,
                            10u, flags | kSequenceFlag})
        Put32(header, v);
    PutChunk(body, "anih", header);
    if (stepsAt == StepsAt::BeforeFrames) PutSteps(body, sequence, rates);
    ByteVec list;
    PutTag(list, "fram");
    for (const ByteVec& frame : frames) PutChunk(list, "icon", frame);
    PutChunk(body, "LIST", list);
    if (stepsAt == StepsAt::AfterFrames) PutSteps(body, sequence, rates);
    ByteVec out;
    PutChunk(out, "RIFF", body);
    return out;
}

ByteVec BmpFile(int width, int height, std::uint16_t bitCount, bool core) {
    const std::uint32_t headerSize = core ? 12 : 40;
    const std::uint32_t entrySize = core ? 3 : 4;
    const std::uint32_t colors = bitCount <= 8 ? 1u << bitCount : 0;
    const std::uint32_t bitsOffset = 14 + headerSize + colors * entrySize;
    const std::uint32_t bitsSize =
        Stride(width, bitCount) * static_cast<std::uint32_t>(std::abs(height));
    ByteVec out;
    PutTag(out, "BM");
    Put32(out, bitsOffset + bitsSize);
    Put32(out, 0);
    Put32(out, bitsOffset);
    Put32(out, headerSize);
    if (core) {
        Put16(out, static_cast<std::uint32_t>(width));
        Put16(out, static_cast<std::uint32_t>(height));
        Put16(out, 1);
        Put16(out, bitCount);
    } else {
        Put32(out, static_cast<std::uint32_t>(width));
        Put32(out, static_cast<std::uint32_t>(height));
        Put16(out, 1);
        Put16(out, bitCount);
        for (std::uint32_t v : {0u, bitsSize, 2835u, 2835u, 0u, 0u}) Put32(out, v);
    }
    for (std::uint32_t i = 0; i < colors * entrySize; ++i)
        out.push_back(static_cast<std::uint8_t>(i));
    for (std::uint32_t i = 0; i < bitsSize; ++i) out.push_back(static_cast<std::uint8_t>(i * 3));
    return out;
}

ByteVec BitmapFileHeaders(int width, int height, std::uint16_t bitCount, std::uint32_t compression,
                          std::uint32_t tableSize, std::uint32_t bitsSize) {
    const std::uint32_t bitsOffset = 14 + 40 + tableSize;
    ByteVec out;
    PutTag(out, "BM");
    Put32(out, static_cast<std::uint32_t>(
                   std::min<std::uint64_t>(std::uint64_t{bitsOffset} + bitsSize, 0xFFFFFFFFu)));
    Put32(out, 0);
    Put32(out, bitsOffset);
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);
    Put16(out, bitCount);
    for (const std::uint32_t v : {compression, bitsSize, 2835u, 2835u, 0u, 0u}) Put32(out, v);
    return out;
}

ByteVec Bmp16File(int width, int height, bool sixFiveFive) {
    const std::uint32_t bitsSize = Stride(width, 16) * static_cast<std::uint32_t>(height);
    ByteVec out =
        BitmapFileHeaders(width, height, 16, sixFiveFive ? 3 : 0, sixFiveFive ? 12 : 0, bitsSize);
    if (sixFiveFive)
        for (std::uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) Put32(out, m);
    for (int y = 0; y < height; ++y) {
        ByteVec row(Stride(width, 16), 0);
        for (int x = 0; x < width; ++x) {
            // Red and blue run through their 32 values along a row, green through its 32 or
            // 64 down the rows and across, so every value of every channel occurs.
            const auto i = static_cast<std::uint32_t>(y * width + x);
            const std::uint32_t red = i % 32, blue = (31 - i % 32), green = (i / 32) % 64;
            const std::uint32_t pixel =
                sixFiveFive ? red << 11 | green << 5 | blue : red << 10 | (green % 32) << 5 | blue;
            row[static_cast<std::size_t>(2 * x)] = static_cast<std::uint8_t>(pixel);
            row[static_cast<std::size_t>(2 * x + 1)] = static_cast<std::uint8_t>(pixel >> 8);
        }
        Append(out, row);
    }
    return out;
}

ByteVec SharedImageModule(const IconEntry& entry, int groups, int emptyGroups) {
    constexpr std::uint32_t kRtIcon = 3, kRtGroupIcon = 14;
    std::vector<PeResource> resources;
    resources.push_back({kRtIcon, u"", 1, entry.image});
    const ByteVec group = GroupResource({entry}, 1);
    const ByteVec empty = GroupResource({}, 1);
    for (int i = 0; i < groups + emptyGroups; ++i)
        resources.push_back({kRtGroupIcon, u"", static_cast<std::uint16_t>(i % 65535 + 1),
                             i < groups ? group : empty});
    return BuildPe(resources, true).bytes;
}

ByteVec GroupResource(const std::vector<IconEntry>& entries, std::uint16_t firstId) {
    ByteVec out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    std::uint16_t id = firstId;
    for (const IconEntry& e : entries) {
        out.insert(out.end(), {e.width, e.height, e.colorCount, 0});
        Put16(out, e.planes);
        Put16(out, e.bitCount);
        Put32(out, static_cast<std::uint32_t>(e.image.size()));
        Put16(out, id++);
    }
    return out;
}

std::vector<PeResource> IconGroup(std::u16string name, std::uint16_t id,
                                  const std::vector<IconEntry>& entries, std::uint16_t firstId) {
    std::vector<PeResource> out;
    out.push_back({14, std::move(name), id, GroupResource(entries, firstId)});
    std::uint16_t iconId = firstId;
    for (const IconEntry& e : entries) out.push_back({3, u"", iconId++, e.image});
    return out;
}

namespace {

constexpr std::uint32_t kSectionRva = 0x1000;
constexpr std::size_t kRawOffset = 0x200;

// Where each part of a resource tree stands. The tree offsets of the directories, data
// entries and data go to the PeFile; the name strings' stay here.
struct TreeLayout {
    std::vector<std::uint32_t> types;              // in order of first use
    std::vector<std::vector<std::size_t>> byType;  // resource indexes of each type, stored order
    std::vector<std::size_t> strings;              // tree offset of each resource's name
    std::size_t size = 0;
};

// Stored order: types by first use; in each, named resources first, then numbered ones.
void OrderResources(const std::vector<PeResource>& resources, TreeLayout& layout) {
    for (const PeResource& r : resources)
        if (std::find(layout.types.begin(), layout.types.end(), r.type) == layout.types.end())
            layout.types.push_back(r.type);
    layout.byType.resize(layout.types.size());
    for (std::size_t t = 0; t < layout.types.size(); ++t) {
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t i = 0; i < resources.size(); ++i)
                if (resources[i].type == layout.types[t] &&
                    resources[i].name.empty() == (pass == 1))
                    layout.byType[t].push_back(i);
    }
}

// The root, the type directories, the language directories, the data entries, the names and
// last the data, each 8-aligned, in that order.
void PlaceTree(const std::vector<PeResource>& resources, TreeLayout& layout, PeFile& pe) {
    std::size_t off = 16 + 8 * layout.types.size();
    for (const auto& names : layout.byType) {
        pe.typeDirs.push_back(off);
        off += 16 + 8 * names.size();
    }
    const std::size_t n = resources.size();
    layout.strings.resize(n);
    pe.dataEntries.resize(n);
    pe.data.resize(n);
    pe.langDirs.resize(n);
    for (std::size_t i = 0; i < n; ++i) pe.langDirs[i] = off, off += 24;
    for (std::size_t i = 0; i < n; ++i) pe.dataEntries[i] = off, off += 16;
    for (std::size_t i = 0; i < n; ++i)
        if (!resources[i].name.empty())
            layout.strings[i] = off, off += 2 + 2 * resources[i].name.size();
    for (std::size_t i = 0; i < n; ++i) {
        off = (off + 7) / 8 * 8;
        pe.data[i] = off;
        off += resources[i].data.size();
    }
    layout.size = off;
}

// The root's entry for each type and the type's directory of names and ids.
void WriteDirectories(const std::vector<PeResource>& resources, const TreeLayout& layout,
                      const PeFile& pe, ByteVec& tree) {
    Set16(tree, 14, static_cast<std::uint32_t>(layout.types.size()));
    for (std::size_t t = 0; t < layout.types.size(); ++t) {
        Set32(tree, 16 + 8 * t, layout.types[t]);
        Set32(tree, 20 + 8 * t, 0x80000000u | static_cast<std::uint32_t>(pe.typeDirs[t]));
        const std::size_t dir = pe.typeDirs[t];
        std::uint32_t named = 0;
        for (std::size_t n = 0; n < layout.byType[t].size(); ++n) {
            const std::size_t i = layout.byType[t][n];
            const PeResource& r = resources[i];
            named += r.name.empty() ? 0 : 1;
            Set32(tree, dir + 16 + 8 * n,
                  r.name.empty() ? r.id
                                 : 0x80000000u | static_cast<std::uint32_t>(layout.strings[i]));
            Set32(tree, dir + 20 + 8 * n, 0x80000000u | static_cast<std::uint32_t>(pe.langDirs[i]));
        }
        Set16(tree, dir + 12, named);
        Set16(tree, dir + 14, static_cast<std::uint32_t>(layout.byType[t].size()) - named);
    }
}

// Each resource's language directory (one language, 0x409), data entry, name and data.
void WriteLeaves(const std::vector<PeResource>& resources, const TreeLayout& layout,
                 const PeFile& pe, ByteVec& tree) {
    for (std::size_t i = 0; i < resources.size(); ++i) {
        const PeResource& r = resources[i];
        Set16(tree, pe.langDirs[i] + 14, 1);
        Set32(tree, pe.langDirs[i] + 16, 0x409);
        Set32(tree, pe.langDirs[i] + 20, static_cast<std::uint32_t>(pe.dataEntries[i]));
        Set32(tree, pe.dataEntries[i], kSectionRva + static_cast<std::uint32_t>(pe.data[i]));
        Set32(tree, pe.dataEntries[i] + 4, static_cast<std::uint32_t>(r.data.size()));
        if (!r.name.empty()) {
            Set16(tree, layout.strings[i], static_cast<std::uint32_t>(r.name.size()));
            for (std::size_t c = 0; c < r.name.size(); ++c)
                Set16(tree, layout.strings[i] + 2 + 2 * c, r.name[c]);
        }
        std::copy(r.data.begin(), r.data.end(), tree.begin() + pe.data[i]);
    }
}

ByteVec ResourceTree(const std::vector<PeResource>& resources, PeFile& pe) {
    TreeLayout layout;
    OrderResources(resources, layout);
    PlaceTree(resources, layout, pe);
    ByteVec tree(layout.size, 0);
    WriteDirectories(resources, layout, pe, tree);
    WriteLeaves(resources, layout, pe, tree);
    return tree;
}

// The MZ stub's pointer, the file header and the optional header up to its data
// directories, of which only the resource table's is set.
void PutImageHeaders(ByteVec& out, bool pe32plus, std::size_t treeSize, PeFile& pe) {
    PutTag(out, "MZ");
    out.resize(0x3C, 0);
    Put32(out, 0x40);
    PutTag(out, std::string_view("PE\0\0", 4));
    const std::uint16_t optionalSize = pe32plus ? 240 : 224;
    Put16(out, pe32plus ? 0x8664 : 0x14C);
    Put16(out, 1);  // sections
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put16(out, optionalSize);
    Put16(out, 0x2102);
    pe.optionalHeader = out.size();
    out.resize(out.size() + optionalSize, 0);
    Set16(out, pe.optionalHeader, pe32plus ? 0x20B : 0x10B);
    Set32(out, pe.optionalHeader + 32, 0x1000);  // section alignment
    Set32(out, pe.optionalHeader + 36, 0x200);   // file alignment
    const std::size_t directories = pe.optionalHeader + (pe32plus ? 112 : 96);
    Set32(out, directories - 4, 16);
    Set32(out, directories + 16, kSectionRva);
    Set32(out, directories + 20, static_cast<std::uint32_t>(treeSize));
}

// The .rsrc section's header and its raw data, the tree padded to the file alignment.
void PutResourceSection(ByteVec& out, const ByteVec& tree, PeFile& pe) {
    pe.sectionHeader = out.size();
    PutTag(out, std::string_view(".rsrc\0\0\0", 8));
    const std::uint32_t rawSize = static_cast<std::uint32_t>((tree.size() + 0x1FF) / 0x200 * 0x200);
    Put32(out, static_cast<std::uint32_t>(tree.size()));
    Put32(out, kSectionRva);
    Put32(out, rawSize);
    Put32(out, static_cast<std::uint32_t>(kRawOffset));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0x40000040);
    out.resize(kRawOffset, 0);
    pe.treeOffset = kRawOffset;
    Append(out, tree);
    out.resize(kRawOffset + rawSize, 0);
}

}  // namespace

PeFile BuildPe(const std::vector<PeResource>& resources, bool pe32plus) {
    PeFile pe;
    const ByteVec tree = ResourceTree(resources, pe);
    PutImageHeaders(pe.bytes, pe32plus, tree.size(), pe);
    PutResourceSection(pe.bytes, tree, pe);
    return pe;
}

NeFile BuildNe(const std::vector<NeResource>& resources, std::uint16_t shift) {
    std::vector<std::uint16_t> types;
    for (const NeResource& r : resources)
        if (std::find(types.begin(), types.end(), r.type) == types.end()) types.push_back(r.type);

    NeFile ne;
    ByteVec& out = ne.bytes;
    PutTag(out, "MZ");
    out.resize(0x3C, 0);
    Put32(out, 0x40);
    const std::size_t header = out.size();
    PutTag(out, "NE");
    out.resize(header + 0x40, 0);
    ne.table = out.size();
    Set16(out, header + 0x24, static_cast<std::uint32_t>(ne.table - header));
    Put16(out, shift);
    std::vector<std::size_t> nameInfo(resources.size());
    for (std::uint16_t type : types) {
        Put16(out, type);
        Put16(out, static_cast<std::uint32_t>(
                       std::count_if(resources.begin(), resources.end(),
                                     [type](const NeResource& r) { return r.type == type; })));
        Put32(out, 0);
        for (std::size_t i = 0; i < resources.size(); ++i) {
            if (resources[i].type != type) continue;
            nameInfo[i] = out.size();
            out.resize(out.size() + 12, 0);
            Set16(out, nameInfo[i] + 4, 0x1C30);  // moveable, pure, discardable
            Set16(out, nameInfo[i] + 6, 0x8000u | resources[i].id);
        }
    }
    Put16(out, 0);
    Set16(out, header + 0x26, static_cast<std::uint32_t>(out.size() - header));
    out.push_back(0);  // an empty resident-name table
    const std::size_t unit = std::size_t{1} << shift;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        PadTo(out, unit);
        Set16(out, nameInfo[i], static_cast<std::uint32_t>(out.size() >> shift));
        Set16(out, nameInfo[i] + 2,
              static_cast<std::uint32_t>((resources[i].data.size() + unit - 1) >> shift));
        Append(out, resources[i].data);
    }
    PadTo(out, unit);
    return ne;
}

ByteVec ThreeGroupModule(const ByteVec& middle) {
    std::vector<PeResource> resources = IconGroup(u"", 1, {DibEntry(16, 16, 4)}, 1);
    for (const auto& more : {IconGroup(u"", 2, {EntryOf(middle, 32, 32)}, 2),
                             IconGroup(u"", 3, {DibEntry(48, 48, 8)}, 3)})
        resources.insert(resources.end(), more.begin(), more.end());
    return BuildPe(resources, true).bytes;
}

}  // namespace tavolin::fixtures
