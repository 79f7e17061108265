#include "library/IconAllSizes.h"

#include <string_view>

#include "library/IconFileReader.h"

namespace tavolin {
namespace {

using iconfile::Bytes;
using iconfile::Reader;

// The image as the reader would take it, or nothing where it refuses it.
std::optional<StoredIconImage> Readable(const Reader& directory, std::uint64_t entry, Bytes image) {
    StoredIconImage stored;
    for (std::size_t i = 0; i < stored.entry.size(); ++i)
        stored.entry[i] = directory.U8(entry + i, "icon entry");
    iconfile::DirectoryClaim claim;
    claim.width = stored.entry[0];
    claim.height = stored.entry[1];
    claim.colorCount = stored.entry[2];
    claim.planes = directory.U16(entry + 4, "icon entry");
    claim.bitCount = directory.U16(entry + 6, "icon entry");
    if (!iconfile::ReadIconImage(image, claim).Readable()) return std::nullopt;
    stored.bytes = image;
    return stored;
}

// ICONDIR, then 16-byte entries whose last two fields are the image's size and offset.
std::vector<StoredIconImage> ReadIcoImages(Bytes file) {
    const Reader r(file);
    const std::uint16_t count = r.U16(4, "icon directory");
    if (!r.Has(6, std::uint64_t{count} * 16))
        iconfile::Fail("icon directory lies outside the file");
    std::vector<StoredIconImage> images;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint64_t e = 6 + std::uint64_t{i} * 16;
        const std::uint32_t size = r.U32(e + 8, "icon entry");
        const std::uint32_t offset = r.U32(e + 12, "icon entry");
        if (size == 0 || !r.Has(offset, size)) continue;
        if (auto image = Readable(r, e, r.Sub(offset, size, "icon image")))
            images.push_back(*image);
    }
    return images;
}

// GRPICONDIR: NEWHEADER, then 14-byte entries naming an RT_ICON image by its id.
std::vector<StoredIconImage> ReadGroupImages(const iconfile::ModuleIconResources& module,
                                             int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= module.groups.size())
        iconfile::Fail("no such icon group");
    const std::optional<Bytes>& group = module.groups[static_cast<std::size_t>(index)];
    std::vector<StoredIconImage> images;
    if (!group) return images;
    const Reader r(*group);
    const std::uint16_t count = r.U16(4, "group header");
    if (!r.Has(6, std::uint64_t{count} * 14))
        iconfile::Fail("group entries lie outside the resource");
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint64_t e = 6 + std::uint64_t{i} * 14;
        const auto image = module.icons.find(r.U16(e + 12, "group entry"));
        if (image == module.icons.end() || image->second.empty()) continue;
        if (auto stored = Readable(r, e, image->second)) images.push_back(*stored);
    }
    return images;
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

}  // namespace

// The kind is told as the parser tells it, by the content; only the kinds with groups of sizes
// are told apart here, so that an image refused elsewhere in the file costs nothing.
std::optional<std::vector<StoredIconImage>> ReadStoredIcon(std::span<const std::uint8_t> file,
                                                           int index) {
    using namespace std::string_view_literals;
    const Reader r(file);
    if (r.Matches(0, "\0\0\1\0"sv)) {
        if (index != 0) iconfile::Fail("no such icon");
        return ReadIcoImages(file);
    }
    if (!r.Matches(0, "MZ") || !r.Has(0x3C, 4)) return std::nullopt;
    const std::uint32_t header = r.U32(0x3C, "DOS header");
    if (r.Matches(header, "PE\0\0"sv))
        return ReadGroupImages(iconfile::ReadPeIconResources(file, header), index);
    if (r.Matches(header, "NE"))
        return ReadGroupImages(iconfile::ReadNeIconResources(file, header), index);
    return std::nullopt;
}

std::vector<std::uint8_t> WriteStoredIconFile(const std::vector<StoredIconImage>& images) {
    if (images.empty() || images.size() > 0xFFFF) iconfile::Fail("no icon file holds these images");
    std::uint64_t offset = 6 + 16 * std::uint64_t{images.size()};
    std::uint64_t total = offset;
    for (const StoredIconImage& image : images) total += image.bytes.size();
    if (total > 0xFFFFFFFFu) iconfile::Fail("images too large for an icon file");
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(total));
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(images.size()));
    for (const StoredIconImage& image : images) {
        out.insert(out.end(), image.entry.begin(), image.entry.end());
        Put32(out, static_cast<std::uint32_t>(image.bytes.size()));
        Put32(out, static_cast<std::uint32_t>(offset));
        offset += image.bytes.size();
    }
    for (const StoredIconImage& image : images)
        out.insert(out.end(), image.bytes.begin(), image.bytes.end());
    return out;
}

}  // namespace tavolin
