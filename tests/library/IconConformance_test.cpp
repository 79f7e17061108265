// The library's icons against the system's own reading of the same files, for every icon of
// every file of a corpus: the prefix's modules, nsis's icons and stubs, and generated files
// of every kind the library reads. Each icon is compared in the large and the small size
// (the system's own, and for nsis and the generated files those of 120, 144 and 192 dpi too)
// with the system's extraction at that one size, in colour, in mask and drawn over white
// and over black. Files the system's extractor does not read (cursors, animated cursors,
// bitmaps) are compared with LoadImage of the same file at the same size.
//
// A difference is allowed only as one of the classes below, each with its reason and a
// second reference that the library's icon must then equal exactly; every other difference
// fails, with the file, the icon, the size and the first pixel that differs.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/RaisedError.h"
#include "common/Unique.h"
#include "library/ConformanceCorpus.h"
#include "library/IconPixels.h"
#include "library/clsIconLibrary.h"
#include "library/mdlAPIOLEPicture.h"
#include "support/TestPaths.h"

namespace tavolin {
namespace {

using Microsoft::WRL::ComPtr;
using test::IconPixels;
using test::Narrow;
using test::ReadIconPixels;
using UniqueIcon = Unique<HICON, &DestroyIcon>;
using UniqueCursor = Unique<HCURSOR, &DestroyCursor>;
using UniqueBitmap = Unique<HBITMAP, &DeleteObject>;
using namespace conformance;

// ---------------------------------------------------------------------------------------
// What one side shows for one icon at one size.

struct Shot {
    bool present = false;
    IconPixels pixels;
    std::vector<std::uint32_t> overWhite;  // 0x00RRGGBB, top-down, at the icon's own size
    std::vector<std::uint32_t> overBlack;
};

using Painter = std::function<void(HDC dc, int width, int height)>;

std::vector<std::uint32_t> DrawnOver(std::uint32_t background, int width, int height,
                                     const Painter& paint) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const UniqueBitmap target(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    const Unique<HDC, &DeleteDC> dc(CreateCompatibleDC(nullptr));
    if (!target || !dc || !bits) return {};
    const HGDIOBJ old = SelectObject(dc.get(), target.get());
    auto* pixels = static_cast<std::uint32_t*>(bits);
    const std::size_t count = static_cast<std::size_t>(width) * height;
    std::fill(pixels, pixels + count, background);
    paint(dc.get(), width, height);
    GdiFlush();
    SelectObject(dc.get(), old);
    std::vector<std::uint32_t> drawn(pixels, pixels + count);
    for (std::uint32_t& p : drawn) p &= 0x00FFFFFF;
    return drawn;
}

Shot ShotOf(const IconPixels& pixels, const Painter& paint) {
    Shot shot;
    if (pixels.width <= 0) return shot;
    shot.present = true;
    shot.pixels = pixels;
    shot.overWhite = DrawnOver(0x00FFFFFF, pixels.width, pixels.height, paint);
    shot.overBlack = DrawnOver(0, pixels.width, pixels.height, paint);
    return shot;
}

// The system's icon, drawn by the system.
Shot ShotOfIcon(HICON icon) {
    return ShotOf(ReadIconPixels(icon), [icon](HDC dc, int w, int h) {
        DrawIconEx(dc, 0, 0, icon, w, h, 0, nullptr, DI_NORMAL);
    });
}

// The library's picture: the icon it holds, drawn as the system draws icons (the picture
// object's own drawing under Wine ignores alpha whichever icon it holds).
Shot ShotOfPicture(const ComPtr<IPictureDisp>& picture) {
    if (!picture) return {};
    return ShotOfIcon(IconHandleOf(picture.Get()));
}

// A bitmap stands for an opaque icon of its pixels: alpha 255, no mask bit set.
Shot ShotOfPixels(int width, int height, std::vector<std::uint32_t> rgb) {
    Shot shot;
    if (width <= 0 || rgb.size() != static_cast<std::size_t>(width) * height) return shot;
    shot.present = true;
    shot.pixels.width = width;
    shot.pixels.height = height;
    shot.pixels.hasColor = true;
    for (std::uint32_t& p : rgb) p &= 0x00FFFFFF;
    shot.overWhite = rgb;
    shot.overBlack = rgb;
    for (std::uint32_t& p : rgb) p |= 0xFF000000;
    shot.pixels.color = std::move(rgb);
    shot.pixels.mask.assign(shot.pixels.color.size(), 0);
    return shot;
}

std::vector<std::uint32_t> BitmapPixels(HBITMAP bitmap, int* width, int* height) {
    BITMAP b{};
    if (!bitmap || !GetObjectW(bitmap, sizeof b, &b)) return {};
    *width = b.bmWidth;
    *height = b.bmHeight;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(b.bmWidth) * b.bmHeight);
    BITMAPINFO info{};
    info.bmiHeader = {
        sizeof(BITMAPINFOHEADER), b.bmWidth, -b.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const HDC screen = GetDC(nullptr);
    const int lines =
        GetDIBits(screen, bitmap, 0, b.bmHeight, pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (lines != b.bmHeight) return {};
    return pixels;
}

// Where two shots first differ, in words; empty when they are alike in everything.
std::string Difference(const Shot& ours, const Shot& theirs) {
    if (ours.present != theirs.present)
        return ours.present ? "the system shows no icon" : "the library shows no icon";
    if (!ours.present) return {};
    const IconPixels& a = ours.pixels;
    const IconPixels& b = theirs.pixels;
    char text[200];
    if (a.width != b.width || a.height != b.height || a.hasColor != b.hasColor) {
        std::snprintf(text, sizeof text, "size or kind: ours %dx%d%s, system's %dx%d%s", a.width,
                      a.height, a.hasColor ? "" : " monochrome", b.width, b.height,
                      b.hasColor ? "" : " monochrome");
        return text;
    }
    const struct {
        const char* what;
        const std::vector<std::uint32_t>& mine;
        const std::vector<std::uint32_t>& other;
    } planes[] = {{"colour", a.color, b.color},
                  {"mask", a.mask, b.mask},
                  {"over white", ours.overWhite, theirs.overWhite},
                  {"over black", ours.overBlack, theirs.overBlack}};
    for (const auto& plane : planes) {
        if (plane.mine == plane.other) continue;
        if (plane.mine.size() != plane.other.size()) return std::string(plane.what) + ": unread";
        std::size_t differing = 0, first = plane.mine.size();
        for (std::size_t i = 0; i < plane.mine.size(); ++i) {
            if (plane.mine[i] == plane.other[i]) continue;
            if (differing++ == 0) first = i;
        }
        const int width = std::max(1, a.width);
        std::snprintf(
            text, sizeof text,
            "%s: %zu of %zu pixels, first at (%zu, %zu): ours %08X, "
            "system's %08X",
            plane.what, differing, plane.mine.size(), first % static_cast<std::size_t>(width),
            first / static_cast<std::size_t>(width), plane.mine[first], plane.other[first]);
        return text;
    }
    return {};
}

// ---------------------------------------------------------------------------------------
// The system's readings.

Shot SystemExtraction(const std::wstring& path, int index, int size) {
    HICON icon = nullptr;
    UINT id = 0;
    if (PrivateExtractIconsW(path.c_str(), index, size, size, &icon, &id, 1, 0) != 1 || !icon)
        return {};
    const UniqueIcon owned(icon);
    return ShotOfIcon(owned.get());
}

int SystemCount(const std::wstring& path) {
    return static_cast<int>(PrivateExtractIconsW(path.c_str(), 0, 0, 0, nullptr, nullptr, 0, 0));
}

Shot SystemCursor(const std::wstring& path, int size) {
    const UniqueCursor cursor(static_cast<HCURSOR>(
        LoadImageW(nullptr, path.c_str(), IMAGE_CURSOR, size, size, LR_LOADFROMFILE)));
    if (!cursor) return {};
    return ShotOfIcon(cursor.get());
}

// The system's bitmap of the file at width x height (0, 0: its own size).
Shot SystemBitmap(const std::wstring& path, int width, int height) {
    const UniqueBitmap bitmap(static_cast<HBITMAP>(
        LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, width, height, LR_LOADFROMFILE)));
    int w = 0, h = 0;
    std::vector<std::uint32_t> pixels = BitmapPixels(bitmap.get(), &w, &h);
    return ShotOfPixels(w, h, std::move(pixels));
}

// A picture shrunk or enlarged to size x size the way the library means to: shrinking
// averages the pixels that fall together, rounding to the nearest, enlarging repeats them.
Shot Scaled(const Shot& full, int size) {
    if (!full.present) return {};
    const int w = full.pixels.width, h = full.pixels.height;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(size) * size);
    auto span = [size](int source, int d) {
        const int from = d * source / size;
        return std::pair{from, std::max((d + 1) * source / size, from + 1)};
    };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const auto [y0, y1] = span(h, y);
            const auto [x0, x1] = span(w, x);
            std::uint64_t sum[3] = {};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    const std::uint32_t p = full.overWhite[static_cast<std::size_t>(sy) * w + sx];
                    for (int c = 0; c < 3; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
                }
            const std::uint64_t n = static_cast<std::uint64_t>(y1 - y0) * (x1 - x0);
            std::uint32_t pixel = 0;
            for (int c = 0; c < 3; ++c)
                pixel |= static_cast<std::uint32_t>((sum[c] + n / 2) / n) << (8 * c);
            out[static_cast<std::size_t>(y) * size + x] = pixel;
        }
    return ShotOfPixels(size, size, std::move(out));
}

// True when every entry of an .ico or .cur file lies inside it. The system's extractor reads
// past the end of the file for one that does not, and crashes.
bool EntriesInsideFile(const ByteVec& file) {
    if (file.size() < 6) return false;
    const std::uint32_t count = file[4] | (file[5] << 8);
    if (file.size() < 6 + count * 16u) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t size = fixtures::Get32(file, 6 + i * 16 + 8);
        const std::uint64_t offset = fixtures::Get32(file, 6 + i * 16 + 12);
        if (offset > file.size() || size > file.size() - offset) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// The allowed differences.

struct AllowedClass {
    const char* name;
    const char* reason;
};

const AllowedClass kMissingImageNamedFirst{
    "group names a missing image first",
    "a group whose first entry names an image the module lacks: the system's extraction "
    "gives up on the group, the library shows the images that exist (compared with the "
    "system's extraction of the same group without the missing entry)"};
const AllowedClass kUnsoundPng{
    "unsound PNG refused",
    "a PNG whose image data runs past what its header needs: the library hands the decoder "
    "only sound bytes and shows no icon, the system decodes what it can"};
const AllowedClass kPastTheEnd{
    "entry past the end: system not asked",
    "an entry whose image runs past the end of the file: the system's extractor crashes on "
    "it, so it is not asked; the library refuses the file"};
const AllowedClass kAniSizeIgnored{
    "animated cursor: system ignores the size",
    "LoadImage of an animated cursor whose frames hold one image each ignores the size asked "
    "for (compared with the first frame loaded on its own at the size)"};
const AllowedClass kTopDownBlack{
    "top-down bitmap: system loads black",
    "LoadImage of a top-down bitmap of 8 bits or more gives black pixels (compared with the "
    "same picture stored bottom-up)"};
const AllowedClass kShrunkByAveraging{
    "bitmap shrunk by averaging",
    "the library averages the pixels a shrunk bitmap puts together, the system's stretch "
    "drops all but one (compared with the average of the system's full-size reading)"};
const AllowedClass kEnlargedByRepeating{
    "bitmap enlarged by repeating",
    "the library repeats each pixel of an enlarged bitmap evenly, the system's stretch "
    "spreads them differently (compared with the system's full-size reading so enlarged)"};

const AllowedClass* const kAllClasses[] = {
    &kMissingImageNamedFirst, &kUnsoundPng,        &kPastTheEnd,         &kAniSizeIgnored,
    &kTopDownBlack,           &kShrunkByAveraging, &kEnlargedByRepeating};

// ---------------------------------------------------------------------------------------
// The corpus.

enum class Reading { Extractor, Cursor, Bitmap };

struct CorpusFile {
    std::string name;
    std::wstring path;
    Reading reading = Reading::Extractor;
    // A generated file made to show one allowed class (at one size at least): the class is
    // allowed for this file alone, and the file fails when it does not show it.
    const AllowedClass* madeToShow = nullptr;
    // The second reference of that class, or of the file's kind: the same group without its
    // missing entry; the first frame of an animated cursor as a file of its own; a bitmap
    // stored bottom-up.
    std::wstring twin;
};

struct Tally {
    int files = 0;
    int icons = 0;
    int comparisons = 0;
    int identical = 0;
    int neitherShows = 0;
    std::map<const AllowedClass*, int> allowed;
    int unexplained = 0;

    void Print(const char* corpus) const {
        std::printf(
            "[conformance] %s: %d files, %d icons, %d comparisons (large and small), "
            "%d identical (%d of them with no icon on either side)",
            corpus, files, icons, comparisons, identical, neitherShows);
        for (const AllowedClass* c : kAllClasses) {
            const auto found = allowed.find(c);
            if (found != allowed.end()) std::printf("; %s: %d", c->name, found->second);
        }
        std::printf("; unexplained: %d\n", unexplained);
        std::fflush(stdout);
    }
};

// What the library made of a file: its pictures, or the error of its load.
struct Loaded {
    clsIconLibrary library;
    bool failed = false;
};

class Comparison {
  public:
    Comparison(Tally& tally, const IconSizes& sizes) : tally_(tally), sizes_(sizes) {}

    void Compare(const CorpusFile& file) {
        SCOPED_TRACE(file.name);
        ++tally_.files;
        Loaded loaded;
        try {
            loaded.library.LoadLibrary(file.path, INT32_MAX, sizes_);
        } catch (const RaisedError&) {
            loaded.failed = true;
        }
        const int count = IconsOf(file, loaded);
        tally_.icons += count;
        std::map<const AllowedClass*, int> seen;
        int identical = 0;
        for (int i = 0; i < count; ++i) {
            for (const bool large : {true, false}) {
                const int size = large ? sizes_.largeWidth : sizes_.smallWidth;
                Shot ours;
                if (!loaded.failed && i < loaded.library.Count())
                    ours = ShotOfPicture(large ? loaded.library.LargeSizeIcon(i)
                                               : loaded.library.SmallSizeIcon(i));
                ++tally_.comparisons;
                const Verdict verdict = Judge(file, i, size, ours);
                if (verdict.allowed) {
                    ++tally_.allowed[verdict.allowed];
                    ++seen[verdict.allowed];
                } else if (verdict.difference.empty()) {
                    ++tally_.identical;
                    ++identical;
                    if (!ours.present) ++tally_.neitherShows;
                } else {
                    ++tally_.unexplained;
                    ADD_FAILURE() << file.name << ": icon " << i << " at " << size
                                  << " px: " << verdict.difference;
                }
            }
        }
        if (file.madeToShow) {
            EXPECT_GT(seen[file.madeToShow], 0)
                << file.name << " is made to show \"" << file.madeToShow->name << "\", and "
                << "did not (" << identical << " of " << 2 * count << " comparisons identical)";
        }
    }

  private:
    struct Verdict {
        std::string difference;  // with the system's first reading; empty: identical
        const AllowedClass* allowed = nullptr;
    };

    // The icons compared: as many as the system counts, which the library must count too.
    int IconsOf(const CorpusFile& file, const Loaded& loaded) {
        const int ours = loaded.failed ? 0 : loaded.library.Count();
        if (file.madeToShow == &kPastTheEnd) {
            EXPECT_TRUE(loaded.failed) << file.name << ": the library read a broken file";
            return 1;
        }
        if (file.reading != Reading::Extractor) {
            EXPECT_EQ(ours, 1) << file.name << ": one icon expected";
            return 1;
        }
        const int theirs = SystemCount(file.path);
        // A load that fails shows no icon: the system must then show none either, which the
        // comparison of each icon checks.
        if (!loaded.failed) {
            EXPECT_EQ(ours, theirs) << file.name << ": icon count";
        }
        return std::max(ours, theirs);
    }

    Verdict Judge(const CorpusFile& file, int index, int size, const Shot& ours) {
        if (file.madeToShow == &kPastTheEnd) return {"", &kPastTheEnd};
        Verdict verdict;
        switch (file.reading) {
            case Reading::Extractor:
                verdict.difference = Difference(ours, SystemExtraction(file.path, index, size));
                if (verdict.difference.empty()) return verdict;
                if (file.madeToShow == &kMissingImageNamedFirst &&
                    Difference(ours, SystemExtraction(file.twin, index, size)).empty())
                    verdict.allowed = &kMissingImageNamedFirst;
                if (file.madeToShow == &kUnsoundPng && !ours.present)
                    verdict.allowed = &kUnsoundPng;
                return verdict;
            case Reading::Cursor: {
                const Shot theirs = SystemCursor(file.path, size);
                verdict.difference = Difference(ours, theirs);
                if (!verdict.difference.empty() && !file.twin.empty() && theirs.present &&
                    theirs.pixels.width != size &&
                    Difference(ours, SystemCursor(file.twin, size)).empty())
                    verdict.allowed = &kAniSizeIgnored;
                return verdict;
            }
            case Reading::Bitmap: return JudgeBitmap(file, size, ours);
        }
        return verdict;
    }

    Verdict JudgeBitmap(const CorpusFile& file, int size, const Shot& ours) {
        Verdict verdict;
        verdict.difference = Difference(ours, SystemBitmap(file.path, size, size));
        if (verdict.difference.empty()) return verdict;
        // The full-size reference: the system's, or where the system is known wrong, its
        // second reference.
        const AllowedClass* fault = nullptr;
        Shot full = SystemBitmap(file.path, 0, 0);
        if (!file.twin.empty()) {
            full = SystemBitmap(file.twin, 0, 0);
            fault = &kTopDownBlack;
        }
        if (!full.present) return verdict;
        if (full.pixels.width == size && full.pixels.height == size) {
            if (Difference(ours, full).empty()) verdict.allowed = fault;
            return verdict;
        }
        if (Difference(ours, Scaled(full, size)).empty())
            verdict.allowed =
                full.pixels.width > size ? &kShrunkByAveraging : &kEnlargedByRepeating;
        return verdict;
    }

    Tally& tally_;
    IconSizes sizes_;
};

// ---------------------------------------------------------------------------------------
// Real files.

std::vector<std::wstring> FilesMatching(const std::wstring& pattern) {
    const std::wstring folder = pattern.substr(0, pattern.rfind(L'\\') + 1);
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return files;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files.push_back(folder + found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    std::sort(files.begin(), files.end());
    return files;
}

// The sizes of the system's own DPI, then those of 120, 144 and 192 dpi: between 32 and 16 no
// image is ever exactly as large as asked, and where two are equally far the tie decides.
std::vector<IconSizes> AllSizes() {
    std::vector<IconSizes> all{SystemIconSizes()};
    for (const int large : {40, 48, 64}) {
        const IconSizes sizes{large, large, large / 2, large / 2};
        if (sizes != all.front()) all.push_back(sizes);
    }
    return all;
}

void CompareAll(const char* corpus, const std::vector<CorpusFile>& files, int minimumIcons,
                const std::vector<IconSizes>& everySize = {SystemIconSizes()}) {
    for (const IconSizes& sizes : everySize) {
        SCOPED_TRACE(std::to_string(sizes.largeWidth) + "/" + std::to_string(sizes.smallWidth));
        Tally tally;
        Comparison comparison(tally, sizes);
        for (const CorpusFile& file : files) comparison.Compare(file);
        const std::string name = std::string(corpus) + " at " + std::to_string(sizes.largeWidth) +
                                 "/" + std::to_string(sizes.smallWidth);
        tally.Print(name.c_str());
        EXPECT_GE(tally.icons, minimumIcons) << "the corpus is smaller than it should be";
    }
}

std::vector<CorpusFile> RealFiles(const std::vector<std::wstring>& patterns) {
    std::vector<CorpusFile> files;
    for (const std::wstring& pattern : patterns)
        for (const std::wstring& path : FilesMatching(pattern)) {
            const ByteVec bytes = test::ReadAll(std::filesystem::path(path));
            // An icon file with an entry past its end would crash the system's extractor.
            if (bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 &&
                !EntriesInsideFile(bytes))
                ADD_FAILURE() << Narrow(path) << ": an entry lies past the end of the file";
            else
                files.push_back({Narrow(path), path, Reading::Extractor, nullptr, L""});
        }
    return files;
}

TEST(IconConformance, EveryIconOfThePrefixsModules) {
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring system = test::SystemPath(L"");
    const std::vector<CorpusFile> files =
        RealFiles({system + L"*.dll", system + L"*.exe", system + L"*.cpl", system + L"*.ocx",
                   system + L"*.scr", std::wstring(windows) + L"\\*.exe"});
    ASSERT_GE(files.size(), 300u);
    CompareAll("prefix modules", files, 200);
}

TEST(IconConformance, EveryIconOfNsis) {
    const std::vector<CorpusFile> files =
        RealFiles({test::HostPath("/usr/share/nsis/Contrib/Graphics/Icons/*.ico"),
                   test::HostPath("/usr/share/nsis/Stubs/*")});
    ASSERT_GE(files.size(), 40u) << "the nsis package is missing";
    CompareAll("nsis", files, 40, AllSizes());
}

// ---------------------------------------------------------------------------------------
// Generated files.

class GeneratedCorpus {
  public:
    const std::vector<CorpusFile>& Files() const { return files_; }

    // An icon or module file the system's extractor reads.
    CorpusFile& Add(const std::string& name, const ByteVec& bytes,
                    Reading reading = Reading::Extractor) {
        const std::wstring path = folder_.File(std::wstring(name.begin(), name.end()));
        test::WriteFileBytes(std::filesystem::path(path), bytes);
        files_.push_back({name, path, reading, nullptr, L""});
        return files_.back();
    }
    // A file that only serves as the second reference of another.
    std::wstring Twin(const std::string& name, const ByteVec& bytes) {
        const std::wstring path = folder_.File(L"twin-" + std::wstring(name.begin(), name.end()));
        test::WriteFileBytes(std::filesystem::path(path), bytes);
        return path;
    }

  private:
    test::TempFolder folder_;
    std::vector<CorpusFile> files_;
};

std::string DibName(const DibRecipe& d) {
    static const char* const kAlpha[] = {"", "-alpha0", "-alpha255", "-alphamixed"};
    return std::to_string(d.width) + "px-" + std::to_string(d.bitCount) + "bpp" +
           (d.blackAndWhite ? "-bw" : "") + kAlpha[static_cast<int>(d.alpha)] +
           (d.andMask ? "" : "-nomask");
}

// Every depth with and without its mask, every alpha, at the two sizes (taken as they are)
// and at 48 and 24 px (scaled by the system for both).
void AddDepths(GeneratedCorpus& corpus) {
    struct Depth {
        int bitCount;
        AlphaKind alpha;
        bool blackAndWhite;
    };
    const Depth depths[] = {{1, AlphaKind::None, true},      {1, AlphaKind::None, false},
                            {4, AlphaKind::None, false},     {8, AlphaKind::None, false},
                            {16, AlphaKind::None, false},    {24, AlphaKind::None, false},
                            {32, AlphaKind::AllZero, false}, {32, AlphaKind::AllOpaque, false},
                            {32, AlphaKind::Mixed, false}};
    std::uint32_t seed = 100;
    for (const Depth& depth : depths) {
        for (const bool mask : {true, false}) {
            auto recipe = [&](int side) {
                return DibRecipe{
                    side, side, depth.bitCount, depth.alpha, mask, depth.blackAndWhite, seed++};
            };
            const DibRecipe small = recipe(16), large = recipe(32);
            corpus.Add(DibName(large) + "+16.ico", fixtures::IcoFile({Dib(small), Dib(large)}));
            for (const int side : {48, 24}) {
                const DibRecipe only = recipe(side);
                corpus.Add(DibName(only) + ".ico", fixtures::IcoFile({Dib(only)}));
            }
        }
    }
}

// PNG images at every size the system serves, of every colour type, with chunks a decoder
// skips, beside DIB images, and with more image data than their header needs.
void AddPngs(GeneratedCorpus& corpus) {
    std::uint32_t seed = 500;
    for (const int side : {16, 24, 32, 48, 64, 128, 256})
        corpus.Add("png-" + std::to_string(side) + ".ico",
                   fixtures::IcoFile({Png({side, PngColor::Rgba, seed++})}));
    const struct {
        const char* name;
        PngColor color;
    } colors[] = {{"grey", PngColor::Grey},
                  {"rgb", PngColor::Rgb},
                  {"palette", PngColor::Palette},
                  {"greyalpha", PngColor::GreyAlpha}};
    for (const auto& c : colors)
        for (const int side : {32, 48})
            corpus.Add("png-" + std::string(c.name) + "-" + std::to_string(side) + ".ico",
                       fixtures::IcoFile({Png({side, c.color, seed++})}));
    for (const int side : {32, 256})
        corpus.Add("png-junk-chunks-" + std::to_string(side) + ".ico",
                   fixtures::IcoFile({Png({side, PngColor::Rgba, seed++, true})}));
    corpus.Add("png-256+dib-16-32.ico",
               fixtures::IcoFile({Dib({16, 16, 8, AlphaKind::None, true, false, seed++}),
                                  Dib({32, 32, 32, AlphaKind::Mixed, true, false, seed++}),
                                  Png({256, PngColor::Rgba, seed++})}));
    for (const int side : {32, 48})
        corpus
            .Add("png-data-past-header-" + std::to_string(side) + ".ico",
                 fixtures::IcoFile({Png({side, PngColor::Rgba, seed++, false, side})}))
            .madeToShow = &kUnsoundPng;
}

// Directories whose entries say something else than their images.
void AddLyingDirectories(GeneratedCorpus& corpus) {
    std::uint32_t seed = 700;
    auto dib = [&seed](int side, int bitCount, AlphaKind alpha = AlphaKind::None) {
        return Dib({side, side, bitCount, alpha, true, false, seed++});
    };
    {  // claims 32 px for a 16 px image and 16 for a 32 px one
        IconEntry a = dib(16, 8), b = dib(32, 8);
        std::swap(a.width, b.width);
        std::swap(a.height, b.height);
        corpus.Add("lie-sizes-swapped.ico", fixtures::IcoFile({a, b}));
    }
    {  // claims 32 px for its only image, of 16 px; and 48 px for one of 20
        IconEntry a = dib(16, 4);
        a.width = a.height = 32;
        corpus.Add("lie-16-as-32.ico", fixtures::IcoFile({a}));
        IconEntry b = dib(20, 24);
        b.width = b.height = 48;
        corpus.Add("lie-20-as-48.ico", fixtures::IcoFile({b}));
    }
    {  // claims 4 bpp for a 32 bpp image, beside a true 8 bpp one of the same size
        IconEntry a = dib(32, 32, AlphaKind::Mixed), b = dib(32, 8);
        a.bitCount = 4;
        a.colorCount = 16;
        corpus.Add("lie-depth.ico", fixtures::IcoFile({a, b}));
    }
    {  // planes and bit count 0, colour count wrong
        IconEntry a = dib(16, 4), b = dib(32, 8);
        a.planes = b.planes = 0;
        a.bitCount = b.bitCount = 0;
        b.colorCount = 16;
        corpus.Add("lie-zero-depth.ico", fixtures::IcoFile({a, b}));
    }
    {  // width 0 (256) for a 48 px image; a PNG of 64 px claiming 32
        IconEntry a = dib(48, 32, AlphaKind::Mixed);
        a.width = a.height = 0;
        corpus.Add("lie-48-as-256.ico", fixtures::IcoFile({a}));
        IconEntry b = Png({64, PngColor::Rgba, seed++});
        b.width = b.height = 32;
        corpus.Add("lie-png-64-as-32.ico", fixtures::IcoFile({b}));
    }
    {  // a byte count larger than the image, still inside the file
        IconEntry a = dib(32, 4);
        a.image.resize(a.image.size() + 200, 0xA5);
        corpus.Add("lie-byte-count.ico", fixtures::IcoFile({a}));
    }
    {  // an entry that runs past the end of the file
        ByteVec file = fixtures::IcoFile({dib(16, 4), dib(32, 4)});
        fixtures::Set32(file, fixtures::IcoEntryOffset(1) + 8, 1u << 20);
        corpus.Add("lie-past-the-end.ico", file).madeToShow = &kPastTheEnd;
    }
}

// Modules whose groups share their images, for every kind of image: the later groups must
// show exactly what the first shows.
void AddSharedImages(GeneratedCorpus& corpus) {
    std::uint32_t seed = 900;
    struct Kind {
        const char* name;
        IconEntry image;
    };
    const Kind kinds[] = {
        {"1bpp-bw-48", Dib({48, 48, 1, AlphaKind::None, true, true, seed++})},
        {"4bpp-48", Dib({48, 48, 4, AlphaKind::None, true, false, seed++})},
        {"4bpp-32", Dib({32, 32, 4, AlphaKind::None, true, false, seed++})},
        {"8bpp-16", Dib({16, 16, 8, AlphaKind::None, true, false, seed++})},
        {"16bpp-48", Dib({48, 48, 16, AlphaKind::None, true, false, seed++})},
        {"24bpp-48", Dib({48, 48, 24, AlphaKind::None, true, false, seed++})},
        {"32bpp-alphamixed-48", Dib({48, 48, 32, AlphaKind::Mixed, true, false, seed++})},
        {"32bpp-alpha0-nomask-48", Dib({48, 48, 32, AlphaKind::AllZero, false, false, seed++})},
        {"32bpp-alpha0-nomask-32", Dib({32, 32, 32, AlphaKind::AllZero, false, false, seed++})},
        {"32bpp-alpha255-64", Dib({64, 64, 32, AlphaKind::AllOpaque, true, false, seed++})},
        {"png-256", Png({256, PngColor::Rgba, seed++})},
        {"png-32", Png({32, PngColor::Rgba, seed++})},
        {"png-palette-48", Png({48, PngColor::Palette, seed++})},
    };
    std::vector<Kind> all(std::begin(kinds), std::end(kinds));
    IconEntry compressed;
    compressed.image = CompressedPng(1024);
    compressed.bitCount = 8;
    ASSERT_FALSE(compressed.image.empty()) << "the system's PNG encoder failed";
    all.push_back({"png-1024-compressed", compressed});
    for (const Kind& kind : all) {
        const std::vector<IconEntry> images = {kind.image};
        corpus.Add(
            std::string("shared-") + kind.name + ".dll",
            Module(images, {GroupOf(images, {1}), GroupOf(images, {1}), GroupOf(images, {1})}));
    }
    // Groups of several images sharing some of them, in different layouts.
    const std::vector<IconEntry> images = {
        Dib({16, 16, 4, AlphaKind::None, true, false, seed++}),
        Dib({32, 32, 8, AlphaKind::None, true, false, seed++}),
        Dib({48, 48, 32, AlphaKind::Mixed, true, false, seed++}),
        Png({256, PngColor::Rgba, seed++}),
        Dib({32, 32, 32, AlphaKind::AllZero, false, false, seed++}),
    };
    corpus.Add("shared-layouts.dll",
               Module(images, {GroupOf(images, {1, 2, 3, 4}), GroupOf(images, {1, 2, 3, 4}),
                               GroupOf(images, {2, 4}), GroupOf(images, {4}), GroupOf(images, {3}),
                               GroupOf(images, {1}), GroupOf(images, {5}), GroupOf(images, {1, 5}),
                               GroupOf(images, {4, 3, 2, 1})}));
    corpus.Add("shared-layouts.exe16",
               NeModule(images, {GroupOf(images, {1, 2, 3}), GroupOf(images, {1, 2, 3}),
                                 GroupOf(images, {2}), GroupOf(images, {3, 1})}));
    // A group whose first entry names an image the module does not hold.
    const std::vector<IconEntry> two = {Dib({48, 48, 4, AlphaKind::None, true, false, seed++}),
                                        Dib({16, 16, 8, AlphaKind::None, true, false, seed++})};
    GroupRecipe missing = GroupOf(two, {1, 2});
    missing.ids.insert(missing.ids.begin(), 99);
    missing.claims.insert(missing.claims.begin(),
                          Dib({32, 32, 32, AlphaKind::Mixed, true, false, seed++}));
    CorpusFile& file = corpus.Add("missing-image-first.dll",
                                  Module(two, {GroupOf(two, {1}), missing, GroupOf(two, {2})}));
    file.madeToShow = &kMissingImageNamedFirst;
    file.twin =
        corpus.Twin("missing-image-first.dll",
                    Module(two, {GroupOf(two, {1}), GroupOf(two, {1, 2}), GroupOf(two, {2})}));
}

// Cursors, and animated cursors with and without a sequence; each animated cursor's second
// reference is the frame it shows first, as a file of its own.
void AddCursors(GeneratedCorpus& corpus) {
    std::uint32_t seed = 1100;
    auto cursor = [](std::vector<IconEntry> entries) {
        for (IconEntry& e : entries) {
            e.planes = 3;  // the hot spot
            e.bitCount = 5;
        }
        return fixtures::IcoFile(entries, 2);
    };
    for (const DibRecipe& recipe : {DibRecipe{32, 32, 1, AlphaKind::None, true, true, seed++},
                                    DibRecipe{32, 32, 4, AlphaKind::None, true, false, seed++},
                                    DibRecipe{32, 32, 32, AlphaKind::Mixed, true, false, seed++},
                                    DibRecipe{48, 48, 8, AlphaKind::None, true, false, seed++}})
        corpus.Add("cursor-" + DibName(recipe) + ".cur", cursor({Dib(recipe)}), Reading::Cursor);
    corpus.Add("cursor-16+32.cur",
               cursor({Dib({16, 16, 4, AlphaKind::None, true, false, seed++}),
                       Dib({32, 32, 32, AlphaKind::Mixed, true, false, seed++})}),
               Reading::Cursor);
    // Equally far from 40: a cursor takes the smaller, an icon the deeper.
    corpus.Add("cursor-32+48.cur",
               cursor({Dib({32, 32, 4, AlphaKind::None, true, false, seed++}),
                       Dib({48, 48, 32, AlphaKind::Mixed, true, false, seed++})}),
               Reading::Cursor);

    std::vector<ByteVec> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back(cursor({Dib({32, 32, 32, AlphaKind::Mixed, true, false, seed++})}));
    struct Animation {
        const char* name;
        std::vector<std::uint32_t> sequence;
        std::vector<std::uint32_t> rates;
    };
    const Animation animations[] = {{"no-seq", {}, {}},
                                    {"seq-2-0-1", {2, 0, 1}, {}},
                                    {"seq-1-1-2-rate", {1, 1, 2}, {5, 10, 5}}};
    for (const Animation& a : animations) {
        const std::size_t first = a.sequence.empty() ? 0 : a.sequence[0];
        CorpusFile& file = corpus.Add(std::string("ani-") + a.name + ".ani",
                                      AniBytes(frames, a.sequence, a.rates), Reading::Cursor);
        file.twin = corpus.Twin(std::string("ani-") + a.name + "-first.cur", frames[first]);
    }
}

// Bitmaps of every depth and header at the two sizes, each taken as it is for one size and
// scaled for the other, and at 24 px, scaled for both.
void AddBitmaps(GeneratedCorpus& corpus) {
    std::uint32_t seed = 1300;
    struct Format {
        const char* name;
        int bitCount;
        BmpFormat format;
    };
    const Format formats[] = {{"1bpp", 1, BmpFormat::Rgb},
                              {"4bpp", 4, BmpFormat::Rgb},
                              {"8bpp", 8, BmpFormat::Rgb},
                              {"24bpp", 24, BmpFormat::Rgb},
                              {"32bpp", 32, BmpFormat::Rgb},
                              {"16bpp-555", 16, BmpFormat::Rgb},
                              {"16bpp-565", 16, BmpFormat::Bitfields565},
                              {"core-1bpp", 1, BmpFormat::Core},
                              {"core-4bpp", 4, BmpFormat::Core},
                              {"core-8bpp", 8, BmpFormat::Core},
                              {"core-24bpp", 24, BmpFormat::Core}};
    for (const Format& f : formats) {
        for (const int side : {32, 16, 24}) {
            const BmpRecipe recipe{side, side, f.bitCount, f.format, false, seed++};
            corpus.Add("bmp-" + std::string(f.name) + "-" + std::to_string(side) + ".bmp",
                       BmpBytes(recipe), Reading::Bitmap);
            if (f.format == BmpFormat::Core) continue;
            BmpRecipe topDown = recipe;
            topDown.topDown = true;
            CorpusFile& flipped = corpus.Add(
                "bmp-" + std::string(f.name) + "-" + std::to_string(side) + "-topdown.bmp",
                BmpBytes(topDown), Reading::Bitmap);
            flipped.twin =
                corpus.Twin("bmp-" + std::string(f.name) + "-" + std::to_string(side) + ".bmp",
                            BmpBytes(recipe));
        }
    }
}

TEST(IconConformance, EveryIconOfGeneratedFiles) {
    GeneratedCorpus corpus;
    AddDepths(corpus);
    AddPngs(corpus);
    AddLyingDirectories(corpus);
    AddSharedImages(corpus);
    AddCursors(corpus);
    AddBitmaps(corpus);
    CompareAll("generated", corpus.Files(), 150, AllSizes());
}

// Milliseconds of one load of the file.
double LoadMilliseconds(const std::wstring& path) {
    clsIconLibrary library;
    const auto start = std::chrono::steady_clock::now();
    library.LoadLibrary(path);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// An image shared by many groups is decoded once per size however few bytes it takes: a
// large PNG that compresses well costs one decode, then a copy of its icon per group. Paired
// with as many groups sharing a 32 px DIB (a copy per group and nothing to decode), the
// ratio of the loads stays small; decoded for every group, it is tens of times as large.
TEST(IconConformance, AWellCompressedSharedImageIsDecodedOnce) {
    const ByteVec png = CompressedPng(1024);
    ASSERT_FALSE(png.empty()) << "the system's PNG encoder failed";
    ASSERT_LT(png.size(), 4096u) << "the PNG should be smaller than the icon made from it";
    constexpr int kGroups = 100;
    test::TempFolder folder;
    auto module = [&](const wchar_t* name, const IconEntry& entry) {
        const std::vector<IconEntry> images = {entry};
        const std::wstring path = folder.File(name);
        test::WriteFileBytes(
            std::filesystem::path(path),
            Module(images, std::vector<GroupRecipe>(kGroups, GroupOf(images, {1}))));
        return path;
    };
    IconEntry compressed;
    compressed.image = png;
    compressed.bitCount = 8;
    const std::wstring decoded = module(L"compressed.dll", compressed);
    const std::wstring copied =
        module(L"dib.dll", Dib({32, 32, 32, AlphaKind::Mixed, true, false, 1}));
    LoadMilliseconds(decoded);  // the first load of a run pays for the decoder's start
    std::vector<double> ratios;
    for (int run = 0; run < 5; ++run) {
        const double a = LoadMilliseconds(decoded);
        const double b = LoadMilliseconds(copied);
        ratios.push_back(a / std::max(b, 0.001));
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf(
        "[conformance] %d groups sharing a %zu-byte 1024 px PNG load in %.2fx the time of as "
        "many sharing a 32 px DIB (median of 5)\n",
        kGroups, png.size(), ratios[2]);
    EXPECT_LT(ratios[2], 4.0) << "the well compressed PNG is decoded again for every group";
}

}  // namespace
}  // namespace tavolin
