#pragma once
// The library's icons against the system's own reading of the same files, for every icon of
// every file of a corpus. Each icon is compared in the large and the small size with the
// system's extraction at that one size, in colour, in mask and drawn over white and over
// black. Files the system's extractor does not read (cursors, animated cursors, bitmaps) are
// compared with LoadImage of the same file at the same size.
//
// A difference is allowed only as one of the classes below, each with its reason, which the
// comparison checks by asking the system again (a second reference that the library's icon
// must then equal exactly, or the system's own reading of a twin file); every other
// difference fails, with the file, the icon, the size and the first pixel that differs.
#include <string>
#include <vector>

#include "library/ConformanceCorpus.h"
#include "library/IconSizes.h"
#include "support/TestPaths.h"

namespace tavolin::conformance {

struct AllowedClass {
    const char* name;
    const char* reason;
};

extern const AllowedClass kMissingImageNamedFirst;
extern const AllowedClass kUnsoundPng;
extern const AllowedClass kBrokenPng;
extern const AllowedClass kPastTheEnd;
extern const AllowedClass kAniSizeIgnored;
extern const AllowedClass kTopDownBlack;
extern const AllowedClass kShrunkByAveraging;
extern const AllowedClass kEnlargedByRepeating;

enum class Reading { Extractor, Cursor, Bitmap };

struct CorpusFile {
    std::string name;
    std::wstring path;
    Reading reading = Reading::Extractor;
    // A generated file made to show one allowed class (at one size at least): the class is
    // allowed for this file alone, and the file fails when it does not show it.
    const AllowedClass* madeToShow = nullptr;
    // The second reference of that class, or of the file's kind: the same group without its
    // missing entry (or without its entry cut by the end); the file with its broken PNG made
    // sound; the first frame of an animated cursor as a file of its own; a bitmap stored
    // bottom-up.
    std::wstring twin;
    // For an entry cut by the end of the file: the file with the bytes it lacks as zeros.
    std::wstring padded;
};

class GeneratedCorpus {
  public:
    const std::vector<CorpusFile>& Files() const { return files_; }

    // A file of the corpus, read by the system's extractor or another reading.
    CorpusFile& Add(const std::string& name, const ByteVec& bytes,
                    Reading reading = Reading::Extractor);
    // A file that only serves as the second reference of another.
    std::wstring Twin(const std::string& name, const ByteVec& bytes);

  private:
    test::TempFolder folder_;
    std::vector<CorpusFile> files_;
};

std::string DibName(const DibRecipe& d);

// The sizes of the system's own DPI, then those of 120, 144 and 192 dpi.
std::vector<IconSizes> AllSizes();

// Compares every icon of `files` at each of `everySize` and prints the figures of each.
void CompareAll(const char* corpus, const std::vector<CorpusFile>& files, int minimumIcons,
                const std::vector<IconSizes>& everySize);

// The kinds of IconConformanceKinds.cpp: PNGs of every depth, interlaced or with a gamma,
// lying PNG entries beside other images, entries of no bytes or past the end, broken PNGs in
// modules, PNG cursors, animated cursors of several images a frame, V4, V5 and run-length
// bitmaps.
void AddPngKinds(GeneratedCorpus& corpus);
void AddEntriesPastTheEnd(GeneratedCorpus& corpus);
void AddCursorKinds(GeneratedCorpus& corpus);
void AddBitmapKinds(GeneratedCorpus& corpus);

}  // namespace tavolin::conformance
