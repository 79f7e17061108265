// The kind of a file is decided by its content, never by its name: users open icon libraries
// named .exe, .scr, .icl and cursors renamed to .ico.
#include "library/IconFileParser.h"

#include "library/IconFileReader.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace tavolin {
namespace iconfile {

using namespace std::string_view_literals;

void Fail(const std::string& what) {
    throw IconFormatError(what);
}

namespace {

// The first eight bytes of an ICONDIRENTRY and of a GRPICONDIRENTRY are laid out alike:
// width, height, colour count, reserved, planes, bit count.
DirectoryClaim ReadClaim(const Reader& r, std::uint64_t entry, const char* what) {
    DirectoryClaim claim;
    claim.width = r.U8(entry, what);
    claim.height = r.U8(entry + 1, what);
    claim.colorCount = r.U8(entry + 2, what);
    claim.planes = r.U16(entry + 4, what);
    claim.bitCount = r.U16(entry + 6, what);
    return claim;
}

}  // namespace

bool HasReadableImage(const IconGroupData& group) {
    return std::any_of(group.images.begin(), group.images.end(),
                       [](const IconImageData& image) { return image.Readable(); });
}

// ICONDIR: reserved 0, type (1 icon, 2 cursor), count; then 16-byte ICONDIRENTRY records
// whose last two fields are the image's size and file offset. In a cursor the planes and bit
// count fields hold the hot spot.
IconGroupData ReadIconDirectory(Bytes file) {
    Reader r(file);
    const std::uint16_t type = r.U16(2, "icon directory");
    if (r.U16(0, "icon directory") != 0 || (type != 1 && type != 2))
        Fail("not an icon or cursor directory");
    const std::uint16_t count = r.U16(4, "icon directory");
    if (count == 0) Fail("icon file without images");
    if (!r.Has(6, std::uint64_t{count} * 16)) Fail("icon directory lies outside the file");

    IconGroupData group;
    group.images.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint64_t e = 6 + std::uint64_t{i} * 16;
        DirectoryClaim claim = ReadClaim(r, e, "icon entry");
        claim.isCursor = type == 2;
        // An entry is read as far as the file goes: one of no bytes gives no picture when it
        // is chosen, as the system's own reading gives none.
        const std::uint64_t offset = std::min<std::uint64_t>(r.U32(e + 12, "icon entry"), r.Size());
        const std::uint64_t claimed = r.U32(e + 8, "icon entry");
        const std::uint64_t held = std::min(claimed, r.Size() - offset);
        IconImageData image = ReadIconImage(r.Sub(offset, held, "icon image"), claim);
        // An image that lies past the end or that the end cuts short is read by the system
        // from memory the file does not fill (zeros, whatever the process holds there, or a
        // fault); the group's other images serve instead.
        if (held < claimed && !image.Readable()) continue;
        group.images.push_back(std::move(image));
    }
    if (!HasReadableImage(group)) Fail("icon file without a readable image");
    return group;
}

// Group entries are 14 bytes each, so groups of their own hold at most a fourteenth of the
// file's size in entries. Groups may share or overlap their data, and a hostile module could
// make millions of groups of thousands of entries out of one; the budget refuses that before
// it costs time or memory.
GroupReader::GroupReader(std::map<std::uint16_t, Bytes> icons, std::uint64_t fileSize)
    : icons_(std::move(icons)), entryBudget_(fileSize / 14) {}

// GRPICONDIR: NEWHEADER (6 bytes) then 14-byte GRPICONDIRENTRY records naming RT_ICON ids.
IconGroupData GroupReader::Read(Bytes group) {
    Reader r(group);
    const std::uint16_t count = r.U16(4, "group header");
    if (!r.Has(6, std::uint64_t{count} * 14)) Fail("group entries lie outside the resource");
    if (count > entryBudget_) Fail("icon groups hold more entries than the file");
    entryBudget_ -= count;
    IconGroupData result;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint64_t e = 6 + std::uint64_t{i} * 14;
        const std::uint16_t id = r.U16(e + 12, "group entry");
        const auto image = icons_.find(id);
        if (image == icons_.end()) continue;  // the system leaves such an image out too
        result.images.push_back(ReadImage(id, image->second, ReadClaim(r, e, "group entry")));
    }
    return result;
}

ParsedIconFile ReadModuleGroups(ModuleIconResources resources, IconFileKind kind,
                                std::uint64_t fileSize) {
    ParsedIconFile result;
    result.kind = kind;
    GroupReader groupReader(std::move(resources.icons), fileSize);
    for (const std::optional<Bytes>& group : resources.groups)
        result.icons.push_back(group ? groupReader.Read(*group) : IconGroupData{});
    return result;
}

const IconImageData& GroupReader::ReadImage(std::uint16_t id, Bytes image,
                                            const DirectoryClaim& claim) {
    const std::uint64_t key =
        std::uint64_t{claim.width} | std::uint64_t{claim.height} << 8 |
        std::uint64_t{claim.colorCount} << 16 | std::uint64_t{claim.planes} << 24 |
        std::uint64_t{claim.bitCount} << 40 | std::uint64_t{claim.isCursor} << 56;
    const auto known = read_.find({id, key});
    if (known != read_.end()) return known->second;
    return read_.emplace(std::pair{id, key}, ReadIconImage(image, claim)).first->second;
}

// RIFF "ACON": an "anih" header chunk, a LIST "fram" of "icon" chunks, each a whole .ico or
// .cur file, and optionally a "seq " chunk, the frame of each step of the animation. The
// animation's first step stands for it: frame seq[0] when there is a sequence (a step past
// the frames is ignored, as a sequence that names no frame), the first frame otherwise.
// Chunks are padded to even sizes; the RIFF size is often wrong in real files, so the file's
// end bounds the walk instead when it comes first.
ParsedIconFile ReadAnimatedCursor(Bytes file) {
    Reader r(file);
    const std::uint64_t end =
        std::min<std::uint64_t>(8 + std::uint64_t{r.U32(4, "RIFF header")}, r.Size());
    std::vector<Bytes> frames;
    bool framesRead = false;
    std::optional<std::uint32_t> firstStep;
    for (std::uint64_t pos = 12; pos + 8 <= end;) {
        const std::uint32_t size = r.U32(pos + 4, "RIFF chunk");
        const std::uint64_t data = pos + 8;
        if (!Fits(data, size, end)) Fail("RIFF chunk lies outside the file");
        if (r.Matches(pos, "anih") && size >= 36) {
            // Without AF_ICON the frames are raw bitmaps, which the system does not read.
            if ((r.U32(data + 32, "animation header") & 1) == 0)
                Fail("animated cursor with raw frames");
        } else if (r.Matches(pos, "seq ") && size >= 4 && !firstStep) {
            firstStep = r.U32(data, "animation sequence");
        } else if (r.Matches(pos, "LIST") && size >= 4 && r.Matches(data, "fram") && !framesRead) {
            framesRead = true;
            const std::uint64_t listEnd = data + size;
            for (std::uint64_t sub = data + 4; sub + 8 <= listEnd;) {
                const std::uint32_t subSize = r.U32(sub + 4, "frame chunk");
                if (!Fits(sub + 8, subSize, listEnd)) {
                    // Frames after a sound one were never read before a sequence could name
                    // them: a broken tail leaves the frames before it.
                    if (frames.empty()) Fail("frame chunk lies outside its list");
                    break;
                }
                if (r.Matches(sub, "icon")) frames.push_back(r.Sub(sub + 8, subSize, "frame"));
                sub += 8 + std::uint64_t{subSize} + (subSize & 1);
            }
        }
        pos = data + size + (size & 1);
    }
    if (frames.empty()) Fail("animated cursor without frames");
    const std::size_t first = firstStep && *firstStep < frames.size() ? *firstStep : 0;

    ParsedIconFile result;
    result.kind = IconFileKind::AnimatedCursor;
    result.icons.push_back(ReadIconDirectory(frames[first]));
    return result;
}

}  // namespace iconfile

int ParsedIconFile::Count() const {
    switch (kind) {
        case IconFileKind::None: return 0;
        case IconFileKind::Bitmap: return bitmap ? 1 : 0;
        default: return static_cast<int>(icons.size());
    }
}

namespace {

// A module whose groups hold images, none of which can be read, has nothing to show.
ParsedIconFile RefusedWhenNothingReadable(ParsedIconFile module) {
    bool any = false;
    for (const IconGroupData& group : module.icons) {
        if (iconfile::HasReadableImage(group)) return module;
        any = any || !group.images.empty();
    }
    if (any) iconfile::Fail("module without a readable image");
    return module;
}

}  // namespace

ParsedIconFile ParseIconFile(std::span<const std::uint8_t> file) {
    using namespace iconfile;
    const Reader r(file);
    if (r.Matches(0, "\0\0\1\0"sv) || r.Matches(0, "\0\0\2\0"sv)) {
        ParsedIconFile result;
        result.kind = file[2] == 1 ? IconFileKind::Icon : IconFileKind::Cursor;
        result.icons.push_back(ReadIconDirectory(file));
        return result;
    }
    if (r.Matches(0, "RIFF") && r.Matches(8, "ACON")) return ReadAnimatedCursor(file);
    if (r.Matches(0, "BM")) return ReadBitmapFile(file);
    // An MZ file without a PE or NE header behind it is a DOS program (whose e_lfanew field is
    // often just code or data): no icons, and not broken.
    if (r.Matches(0, "MZ") && r.Has(0x3C, 4)) {
        const std::uint32_t header = r.U32(0x3C, "DOS header");
        if (r.Matches(header, "PE\0\0"sv))
            return RefusedWhenNothingReadable(ReadPeModule(file, header));
        if (r.Matches(header, "NE")) return RefusedWhenNothingReadable(ReadNeModule(file, header));
    }
    return {};
}

std::vector<std::uint8_t> BuildResourceDirectory(const IconGroupData& group) {
    std::vector<std::uint8_t> out;
    out.reserve(6 + group.images.size() * 14);
    auto put16 = [&out](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    // A byte holds sizes up to 255; 256 and larger are written as 0, as icon files do.
    auto sideByte = [](int side) { return static_cast<std::uint8_t>(side >= 256 ? 0 : side); };
    // The system chooses a cursor's image by its own rule (the largest not larger than asked
    // for, by the depth of the headers), not an icon's, so a cursor's group is laid out as
    // a cursor directory: width and doubled height in words, planes and the header's depth.
    const bool cursor = !group.images.empty() && group.images.front().isCursor;
    put16(0);
    put16(cursor ? 2 : 1);
    put16(static_cast<std::uint32_t>(group.images.size()));
    std::uint32_t id = 1;
    for (const IconImageData& image : group.images) {
        if (cursor) {
            put16(static_cast<std::uint32_t>(image.width));
            put16(static_cast<std::uint32_t>(image.height) * 2);
            put16(1);
            put16(image.bitCount);
        } else {
            out.push_back(sideByte(image.width));
            out.push_back(sideByte(image.height));
            out.push_back(image.colorCount);
            out.push_back(0);
            put16(image.planes);
            put16(image.directoryBitCount);
        }
        put32(static_cast<std::uint32_t>(image.bytes.size()));
        put16(id++);
    }
    return out;
}

}  // namespace tavolin
