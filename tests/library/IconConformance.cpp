#include "IconConformance.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/RaisedError.h"
#include "common/Unique.h"
#include "library/IconPixels.h"
#include "library/clsIconLibrary.h"
#include "library/mdlAPIOLEPicture.h"

namespace tavolin::conformance {

const AllowedClass kMissingImageNamedFirst{
    "group names a missing image first",
    "a group whose first entry names an image the module lacks: the system's extraction "
    "gives up on the group, the library shows the images that exist (compared with the "
    "system's extraction of the same group without the missing entry)"};
const AllowedClass kUnsoundPng{
    "unsound PNG refused",
    "a PNG whose image data runs past what its header needs: the library hands the decoder "
    "only sound bytes and shows no icon, the system decodes what it can"};
const AllowedClass kBrokenPng{
    "broken PNG refused",
    "a PNG whose chunks break the format after its image data (a chunk running past the end, "
    "a critical chunk no decoder knows): the library refuses the image, so its group shows no "
    "icon, as one the system cannot make; the system's decoder draws the data it read before "
    "the break (checked: the system's extraction of the file equals its extraction of the same "
    "file with that PNG ended soundly after its data)"};
const AllowedClass kPastTheEnd{
    "entry cut by the end of the file",
    "an entry whose image the end of the file cuts short: the system reads the bytes the file "
    "lacks, zeros of the last page of its mapping, or faults when they lie past it; the library "
    "leaves the entry out and chooses among the group's other images (checked: the system's "
    "extraction, in a child process, either crashes or equals its extraction of the file with "
    "the missing bytes as zeros; the library's icon equals the system's extraction of the file "
    "without the entry)"};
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

namespace {

const AllowedClass* const kAllClasses[] = {
    &kMissingImageNamedFirst, &kUnsoundPng,   &kBrokenPng,         &kPastTheEnd,
    &kAniSizeIgnored,         &kTopDownBlack, &kShrunkByAveraging, &kEnlargedByRepeating};

using Microsoft::WRL::ComPtr;
using test::IconPixels;
using test::ReadIconPixels;
using UniqueIcon = Unique<HICON, &DestroyIcon>;
using UniqueCursor = Unique<HCURSOR, &DestroyCursor>;
using UniqueBitmap = Unique<HBITMAP, &DeleteObject>;

// ---------------------------------------------------------------------------------------
// What one side shows for one icon at one size.

using test::Shot;
using test::ShotOfIcon;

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

// The system's extraction of icon `index` of `path` at size x size, asked in a process of its
// own (the probe beside the test), into `shot`; false when that process faulted.
bool SystemExtractionApart(const std::wstring& path, int index, int size, Shot& shot) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring folder(self, std::wcsrchr(self, L'\\') + 1);
    const std::wstring probe = folder + L"conformance_extraction_probe.exe";
    const std::wstring out = path + L".shot";
    std::wstring command = L"\"" + probe + L"\" \"" + path + L"\" " + std::to_wstring(index) +
                           L" " + std::to_wstring(size) + L" \"" + out + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(probe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        ADD_FAILURE() << "the extraction probe did not start: " << GetLastError();
        return false;
    }
    const Unique<HANDLE, &CloseHandle> thread(process.hThread), owner(process.hProcess);
    DWORD code = 1;
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the extraction probe did not end";
        TerminateProcess(process.hProcess, 1);
        return false;
    }
    GetExitCodeProcess(process.hProcess, &code);
    if (code != 0) return false;
    shot = test::ReadShot(out);
    DeleteFileW(out.c_str());
    return true;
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
        loadFailed_ = loaded.failed;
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
        if (file.madeToShow == &kPastTheEnd) return JudgePastTheEnd(file, index, size, ours);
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
                // Only the broken image's group: the file itself opens.
                if (file.madeToShow == &kBrokenPng && !ours.present && !loadFailed_ &&
                    Difference(SystemExtraction(file.path, index, size),
                               SystemExtraction(file.twin, index, size))
                        .empty())
                    verdict.allowed = &kBrokenPng;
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

    // The system's extractor may fault on such a file, or read what the process happens to
    // hold past it: it is asked in a process of its own.
    Verdict JudgePastTheEnd(const CorpusFile& file, int index, int size, const Shot& ours) {
        Verdict verdict;
        Shot theirs, padded;
        if (SystemExtractionApart(file.path, index, size, theirs)) {
            verdict.difference = Difference(ours, theirs);
            if (verdict.difference.empty()) return verdict;
            // The reason holds only where the system read zeros for the bytes the file lacks.
            if (!SystemExtractionApart(file.padded, index, size, padded) ||
                !Difference(theirs, padded).empty())
                return verdict;
        } else {
            verdict.difference = "the system's extractor faults";
            std::printf("[conformance] %s: the system's extractor faults on icon %d at %d px\n",
                        file.name.c_str(), index, size);
        }
        if (Difference(ours, SystemExtraction(file.twin, index, size)).empty())
            verdict.allowed = &kPastTheEnd;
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
    bool loadFailed_ = false;  // of the file being compared
};

}  // namespace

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

CorpusFile& GeneratedCorpus::Add(const std::string& name, const ByteVec& bytes, Reading reading) {
    const std::wstring path = folder_.File(std::wstring(name.begin(), name.end()));
    test::WriteFileBytes(std::filesystem::path(path), bytes);
    files_.push_back({name, path, reading, nullptr, L"", L""});
    return files_.back();
}

std::wstring GeneratedCorpus::Twin(const std::string& name, const ByteVec& bytes) {
    const std::wstring path = folder_.File(L"twin-" + std::wstring(name.begin(), name.end()));
    test::WriteFileBytes(std::filesystem::path(path), bytes);
    return path;
}

std::string DibName(const DibRecipe& d) {
    static const char* const kAlpha[] = {"", "-alpha0", "-alpha255", "-alphamixed"};
    return std::to_string(d.width) + "px-" + std::to_string(d.bitCount) + "bpp" +
           (d.blackAndWhite ? "-bw" : "") + kAlpha[static_cast<int>(d.alpha)] +
           (d.andMask ? "" : "-nomask");
}

// Every depth with and without its mask, every alpha, at the two sizes (taken as they are)

}  // namespace tavolin::conformance
