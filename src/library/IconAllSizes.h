// Every image of one icon as its file holds it, and the one .ico file that holds them all:
// the icon itself, every size its author drew, where the save of the current picture writes
// one image at one size. Portable.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavolin {

// One image: the first eight bytes of its directory entry as the file or the group holds
// them (width, height, colour count, reserved, planes, bit count), and its bytes, pointing
// into the file.
struct StoredIconImage {
    std::array<std::uint8_t, 8> entry{};
    std::span<const std::uint8_t> bytes;
};

// Every image of icon `index` of `file`, in the directory's order: the one icon of an .ico
// file (index 0), or the icon group `index` of a program or library, PE or NE, numbered as
// the load numbers them. An entry whose image is missing, lies outside the file or is one the
// reader refuses (for its size, its header or its chunks) is left out. Nothing (nullopt) for
// a file whose icon has no group of sizes (cursor, animated cursor, bitmap) or no icons.
// Throws IconFormatError where the file's structure is broken, and for an index it lacks.
std::optional<std::vector<StoredIconImage>> ReadStoredIcon(std::span<const std::uint8_t> file,
                                                           int index);

// The .ico file of the images, in their order: ICONDIR (type 1), one ICONDIRENTRY each, its
// first eight bytes as stored and the image's byte count and offset in this file, then every
// image byte for byte. Throws IconFormatError for no images or more than a directory holds.
std::vector<std::uint8_t> WriteStoredIconFile(const std::vector<StoredIconImage>& images);

}  // namespace tavolin
