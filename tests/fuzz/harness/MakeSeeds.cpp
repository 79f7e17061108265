// Writes the seed corpus: one small valid file of each kind the reader knows, built by the
// parser tests' own builders, and a few pixel descriptions for the writer.
//   make_seeds PARSER_DIR WRITER_DIR
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/IconFileBuilders.h"
#include "library/PngBuilders.h"

namespace {

using namespace tavolin::fixtures;

void Write(const std::filesystem::path& path, const ByteVec& bytes) {
    try {
        tavolin::test::WriteFileBytes(path, bytes);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        std::exit(1);
    }
}

IconEntry Cursor32() {
    IconEntry e = DibEntry(32, 32, 32);
    e.planes = 5;    // hot spot x
    e.bitCount = 7;  // hot spot y
    return e;
}

ByteVec Text(const std::string& s) {
    return ByteVec(s.begin(), s.end());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seeds PARSER_DIR WRITER_DIR\n");
        return 2;
    }
    const std::filesystem::path parser = argv[1];
    const std::filesystem::path writer = argv[2];
    const std::vector<IconEntry> entries = {DibEntry(16, 16, 4), DibEntry(8, 8, 32),
                                            PngEntry(32, 32)};
    std::vector<PeResource> resources = IconGroup(u"MAIN", 0, entries, 1);
    const std::vector<PeResource> second = IconGroup(u"", 7, {DibEntry(8, 8, 1)}, 4);
    resources.insert(resources.end(), second.begin(), second.end());

    Write(parser / "seed.ico", IcoFile(entries));
    Write(parser / "seed.cur", IcoFile({Cursor32()}, 2));
    Write(parser / "seed.ani",
          AniFile({IcoFile({DibEntry(16, 16, 1)}, 2), IcoFile({DibEntry(16, 16, 4)})}, 1,
                  Text("odd")));
    Write(parser / "seed-8bpp.bmp", BmpFile(7, 5, 8));
    Write(parser / "seed-topdown.bmp", BmpFile(4, -3, 24));
    Write(parser / "seed-core.bmp", BmpFile(5, 3, 1, true));
    Write(parser / "seed-pe32.exe", BuildPe(resources, false).bytes);
    Write(parser / "seed-pe32plus.dll", BuildPe(resources, true).bytes);
    Write(parser / "seed-ne.exe", BuildNe({{0x800E, 1, GroupResource(entries, 1)},
                                           {0x8003, 1, entries[0].image},
                                           {0x8003, 2, entries[1].image},
                                           {0x8003, 3, entries[2].image}})
                                      .bytes);
    // A PNG that decoders read, with an ancillary chunk, for the walker before the decoder.
    Write(parser / "seed-png.ico", IcoFile({IconEntry{TextChunkPng(20, 20), 16, 16, 0, 1, 32}}));

    // Writer inputs: width byte, height byte, variation flags, then pixel bytes.
    Write(writer / "16x16-topdown", {15, 15, 0x00, 0x10, 0x20, 0x30, 0xFF, 0x00, 0xF0});
    Write(writer / "32x16-bottomup-mask-alpha", {31, 15, 0x11, 0x55, 0xAA, 0x0F});
    Write(writer / "256x1", {0xF0, 0, 0x00, 1, 2, 3, 4});
    Write(writer / "side-0", {0, 0, 0x02});
    Write(writer / "short-colours", {3, 3, 0x20, 9});
    return 0;
}
