// Every file of the committed fuzz corpus: the seeds, and each input a fuzz run found that
// crashed or broke a promise (named crash-<what>), so that the fault stays fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ParseChecks.h"
#include "support/TestHelpers.h"

namespace tavolin::fuzz {
namespace {

namespace fs = std::filesystem;

struct CorpusFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

std::vector<CorpusFile> Corpus(const char* harness) {
    std::vector<CorpusFile> files;
    const fs::path folder = fs::path(TAVOLIN_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / harness;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        files.push_back({entry.path().filename().string(), test::ReadAll(entry.path())});
    return files;
}

TEST(CorpusFiles, ParserKeepsItsPromisesOnEveryFile) {
    const std::vector<CorpusFile> files = Corpus("parser");
    ASSERT_GE(files.size(), 9u);
    for (const CorpusFile& file : files) EXPECT_EQ(ParseAndCheck(file.bytes), "") << file.name;
}

// The seeds are valid files of each kind; one that stops giving icons means the fuzzer no
// longer starts from inside the reader's accepting paths.
TEST(CorpusFiles, SeedsAreValidFilesWithIcons) {
    int seeds = 0;
    for (const CorpusFile& file : Corpus("parser")) {
        if (file.name.rfind("seed", 0) != 0) continue;
        ++seeds;
        try {
            EXPECT_GE(ParseIconFile(file.bytes).Count(), 1) << file.name;
        } catch (const IconFormatError& e) {
            ADD_FAILURE() << file.name << ": " << e.what();
        }
    }
    EXPECT_EQ(seeds, 10);
}

TEST(CorpusFiles, WriterOutputReadsBackForEveryInput) {
    const std::vector<CorpusFile> files = Corpus("writer");
    ASSERT_GE(files.size(), 5u);
    for (const CorpusFile& file : files) EXPECT_EQ(WriteAndReadBack(file.bytes), "") << file.name;
}

}  // namespace
}  // namespace tavolin::fuzz
