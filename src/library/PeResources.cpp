// Icon groups of a PE32 or PE32+ module, read from the file as it lies on disk. The resource
// tree has three levels (type, name, language); the system counts and numbers a module's icons
// by the entries of the RT_GROUP_ICON type in stored order, named entries first, so that order
// is kept here. A hostile tree may point back at itself or share subdirectories; every
// directory is read at most once and the walk never goes below the language level.
#include "library/IconFileReader.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace tavolin::iconfile {
namespace {

constexpr std::uint32_t kRtIcon = 3;
constexpr std::uint32_t kRtGroupIcon = 14;
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint32_t kHighBit = 0x80000000u;

struct Section {
    std::uint32_t virtualAddress = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawOffset = 0;
};

// Translates RVAs to file bytes the way the loader's data-file mapping does: an RVA belongs to
// the section whose raw data covers it.
class PeImage {
  public:
    PeImage(Bytes file, std::vector<Section> sections)
        : file_(file), sections_(std::move(sections)) {}

    // The file bytes from rva to the end of its section's raw data. A file cut short inside
    // that section keeps what it still holds: each item read from it is checked on its own.
    Bytes ToSectionEnd(std::uint32_t rva, const char* what) const {
        const Section& s = SectionOf(rva, what);
        const std::uint64_t start = std::uint64_t{s.rawOffset} + (rva - s.virtualAddress);
        const std::uint64_t end = std::min(std::uint64_t{s.rawOffset} + s.rawSize, file_.Size());
        if (start >= end) Fail(std::string(what) + " lies outside the file");
        return file_.Sub(start, end - start, what);
    }

    Bytes Range(std::uint32_t rva, std::uint32_t size, const char* what) const {
        const Bytes rest = ToSectionEnd(rva, what);
        if (size > rest.size()) Fail(std::string(what) + " runs past its section or the file");
        return rest.first(size);
    }

  private:
    const Section& SectionOf(std::uint32_t rva, const char* what) const {
        for (const Section& s : sections_)
            if (rva >= s.virtualAddress && rva - s.virtualAddress < s.rawSize) return s;
        Fail(std::string(what) + " lies in no section");
    }

    Reader file_;
    std::vector<Section> sections_;
};

struct DirectoryEntry {
    std::uint32_t name = 0;    // an id, or kHighBit plus the offset of a name string
    std::uint32_t target = 0;  // kHighBit plus a subdirectory offset, or a data entry offset
    bool IsNamed() const { return (name & kHighBit) != 0; }
    bool IsDirectory() const { return (target & kHighBit) != 0; }
    std::uint32_t Offset() const { return target & ~kHighBit; }
};

class ResourceTree {
  public:
    ResourceTree(const PeImage& image, Bytes tree) : image_(image), tree_(tree) {}

    // IMAGE_RESOURCE_DIRECTORY (16 bytes, named and id counts at 12 and 14), then 8-byte
    // entries, named ones first.
    std::vector<DirectoryEntry> ReadDirectory(std::uint32_t offset) {
        if (!visited_.insert(offset).second) Fail("resource directory visited twice");
        const std::uint64_t count = std::uint64_t{tree_.U16(offset + 12ull, "resource directory")} +
                                    tree_.U16(offset + 14ull, "resource directory");
        if (!tree_.Has(offset + 16ull, count * 8)) Fail("resource entries lie outside the tree");
        std::vector<DirectoryEntry> entries(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::uint64_t e = offset + 16ull + i * 8;
            entries[i].name = tree_.U32(e, "resource entry");
            entries[i].target = tree_.U32(e + 4, "resource entry");
        }
        return entries;
    }

    std::vector<DirectoryEntry> ReadSubdirectory(const DirectoryEntry& entry) {
        if (!entry.IsDirectory()) Fail("resource tree too shallow");
        return ReadDirectory(entry.Offset());
    }

    // The data of a name entry in its first language (any language serves), or nullopt when
    // the name has no language entries at all.
    std::optional<Bytes> FirstLanguageData(const DirectoryEntry& nameEntry) {
        const std::vector<DirectoryEntry> languages = ReadSubdirectory(nameEntry);
        if (languages.empty()) return std::nullopt;
        if (languages.front().IsDirectory()) Fail("resource tree deeper than three levels");
        // IMAGE_RESOURCE_DATA_ENTRY: RVA, size, code page, reserved.
        const std::uint64_t e = languages.front().Offset();
        return image_.Range(tree_.U32(e, "resource data entry"),
                            tree_.U32(e + 4, "resource data entry"), "resource data");
    }

  private:
    const PeImage& image_;
    Reader tree_;
    std::set<std::uint32_t> visited_;
};

std::optional<DirectoryEntry> FindType(const std::vector<DirectoryEntry>& types, std::uint32_t id) {
    for (const DirectoryEntry& e : types)
        if (!e.IsNamed() && e.name == id) return e;
    return std::nullopt;
}

std::map<std::uint16_t, Bytes> ReadIconImages(ResourceTree& tree,
                                              const std::vector<DirectoryEntry>& types) {
    std::map<std::uint16_t, Bytes> icons;
    const std::optional<DirectoryEntry> type = FindType(types, kRtIcon);
    if (!type) return icons;
    for (const DirectoryEntry& name : tree.ReadSubdirectory(*type)) {
        // Groups name their images by 16-bit id; other names cannot be reached.
        if (name.IsNamed() || name.name > 0xFFFF) continue;
        const auto id = static_cast<std::uint16_t>(name.name);
        if (icons.contains(id)) continue;  // a duplicate id: the first one wins, as in lookups
        if (const std::optional<Bytes> data = tree.FirstLanguageData(name))
            icons.emplace(id, *data);
    }
    return icons;
}

std::vector<Section> ReadSections(const Reader& r, std::uint64_t table, std::uint16_t count) {
    if (!r.Has(table, std::uint64_t{count} * 40)) Fail("section table lies outside the file");
    std::vector<Section> sections(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint64_t s = table + std::uint64_t{i} * 40;
        sections[i].virtualAddress = r.U32(s + 12, "section header");
        sections[i].rawSize = r.U32(s + 16, "section header");
        sections[i].rawOffset = r.U32(s + 20, "section header");
    }
    return sections;
}

}  // namespace

// "PE\0\0", IMAGE_FILE_HEADER (20 bytes: section count at 2, optional header size at 16), the
// optional header (magic 0x10B PE32 or 0x20B PE32+, whose data directories start at 96 or
// 112, after their count), then the section table.
ModuleIconResources ReadPeIconResources(Bytes file, std::uint64_t peOffset) {
    const Reader r(file);
    const std::uint64_t fileHeader = peOffset + 4;
    const std::uint16_t sectionCount = r.U16(fileHeader + 2, "PE file header");
    const std::uint16_t optionalSize = r.U16(fileHeader + 16, "PE file header");
    const std::uint64_t optional = fileHeader + 20;
    const Bytes optionalHeader = r.Sub(optional, optionalSize, "PE optional header");
    const Reader o(optionalHeader);
    const std::uint16_t magic = o.U16(0, "PE optional header");
    if (magic != 0x10B && magic != 0x20B) Fail("PE optional header of an unknown kind");
    const std::uint64_t directories = magic == 0x10B ? 96 : 112;
    const std::uint32_t directoryCount = o.U32(directories - 4, "PE optional header");

    ModuleIconResources result;
    const std::uint64_t resourceEntry = directories + kResourceDirectoryIndex * 8;
    if (directoryCount <= kResourceDirectoryIndex) return result;
    const std::uint32_t resourceRva = o.U32(resourceEntry, "PE data directory");
    const std::uint32_t resourceSize = o.U32(resourceEntry + 4, "PE data directory");
    if (resourceRva == 0 || resourceSize == 0) return result;

    const PeImage image(file, ReadSections(r, optional + optionalSize, sectionCount));
    ResourceTree tree(image, image.ToSectionEnd(resourceRva, "resource tree"));
    const std::vector<DirectoryEntry> types = tree.ReadDirectory(0);
    const std::optional<DirectoryEntry> groups = FindType(types, kRtGroupIcon);
    if (!groups) return result;
    result.icons = ReadIconImages(tree, types);
    for (const DirectoryEntry& name : tree.ReadSubdirectory(*groups))
        result.groups.push_back(tree.FirstLanguageData(name));
    return result;
}

ParsedIconFile ReadPeModule(Bytes file, std::uint64_t peOffset) {
    return ReadModuleGroups(ReadPeIconResources(file, peOffset), IconFileKind::PeModule,
                            file.size());
}

}  // namespace tavolin::iconfile
