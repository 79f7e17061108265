// Icon groups of a 16-bit NE program or icon library. The resource table (its offset at 0x24
// of the NE header, relative to that header) starts with an alignment shift, then TYPEINFO
// records (type id, count, reserved) each followed by its 12-byte NAMEINFO records (offset,
// length, flags, id, handle, usage), up to a type id of 0. Offsets and lengths are in units
// of 1 << shift; ids with the high bit set are numbers, others name strings.
#include "library/IconFileReader.h"

#include <map>

namespace tavolin::iconfile {
namespace {

constexpr std::uint16_t kNeRtIcon = 0x8003;
constexpr std::uint16_t kNeRtGroupIcon = 0x800E;
constexpr std::uint16_t kNumericId = 0x8000;
// Real files use 4 or 9; beyond 16 every offset would point past any file this reads.
constexpr std::uint16_t kMaxAlignShift = 16;

struct NeResource {
    std::uint16_t id = 0;  // kNumericId plus a number, or a name's offset
    Bytes data;
};

// A resource's bytes. Its length is rounded up to the alignment, and the last resource of a
// file may lack that padding, so a length running past the end by less than one alignment unit
// is cut at the end of the file.
Bytes ResourceBytes(const Reader& r, std::uint64_t offset, std::uint64_t length,
                    std::uint16_t shift) {
    const std::uint64_t start = offset << shift;
    std::uint64_t size = length << shift;
    if (!r.Has(start, size) && start < r.Size() && start + size - r.Size() < (1ull << shift))
        size = r.Size() - start;
    return r.Sub(start, size, "NE resource");
}

std::multimap<std::uint16_t, NeResource> ReadResourceTable(const Reader& r, std::uint64_t table) {
    const std::uint16_t shift = r.U16(table, "NE resource table");
    if (shift > kMaxAlignShift) Fail("NE resource alignment too large");
    std::multimap<std::uint16_t, NeResource> byType;
    // Each record moves pos forward by at least 8 bytes, so the walk ends within the file.
    std::uint64_t pos = table + 2;
    for (;;) {
        const std::uint16_t type = r.U16(pos, "NE resource type");
        if (type == 0) break;
        const std::uint16_t count = r.U16(pos + 2, "NE resource type");
        pos += 8;
        if (!r.Has(pos, std::uint64_t{count} * 12)) Fail("NE resources lie outside the file");
        for (std::uint16_t i = 0; i < count; ++i, pos += 12) {
            if (type != kNeRtIcon && type != kNeRtGroupIcon) continue;
            NeResource resource;
            resource.id = r.U16(pos + 6, "NE resource");
            resource.data =
                ResourceBytes(r, r.U16(pos, "NE resource"), r.U16(pos + 2, "NE resource"), shift);
            byType.emplace(type, resource);
        }
    }
    return byType;
}

}  // namespace

ModuleIconResources ReadNeIconResources(Bytes file, std::uint64_t neOffset) {
    const Reader r(file);
    const std::uint16_t tableOffset = r.U16(neOffset + 0x24, "NE header");
    const std::uint16_t residentNames = r.U16(neOffset + 0x26, "NE header");
    ModuleIconResources result;
    // The resident-name table follows the resource table; equal offsets mean no resources.
    if (tableOffset == 0 || tableOffset == residentNames) return result;

    const auto byType = ReadResourceTable(r, neOffset + tableOffset);
    const auto [iconsBegin, iconsEnd] = byType.equal_range(kNeRtIcon);
    for (auto it = iconsBegin; it != iconsEnd; ++it)
        if (it->second.id & kNumericId)
            result.icons.emplace(static_cast<std::uint16_t>(it->second.id & ~kNumericId),
                                 it->second.data);
    const auto [groupsBegin, groupsEnd] = byType.equal_range(kNeRtGroupIcon);
    for (auto it = groupsBegin; it != groupsEnd; ++it) result.groups.push_back(it->second.data);
    return result;
}

ParsedIconFile ReadNeModule(Bytes file, std::uint64_t neOffset) {
    return ReadModuleGroups(ReadNeIconResources(file, neOffset), IconFileKind::NeModule,
                            file.size());
}

}  // namespace tavolin::iconfile
