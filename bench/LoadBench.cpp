// Load benchmark: clsIconLibrary::LoadLibrary against the system's own extractor making the
// same icons on the same file: PrivateExtractIconsW for all icons at the large size, again at
// the small size (bare), and with the 2n OLE pictures that hold them (reference). The ratios
// are medians of the ratios of each run, the library's load and the reference's measured
// one right after the other.
//
// usage: bench_load [--runs N] [--breakdown] FILE...
// Each run times one load of each kind on a fresh library, in alternating order; a warm-up
// load of each comes first (file cache, the system's own first-use costs). Everything made is
// destroyed outside the timed part.
#include <windows.h>
#include <ole2.h>
#include <olectl.h>
#include <wrl/client.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "common/RaisedError.h"
#include "library/IconFileParser.h"
#include "library/IconHandles.h"
#include "library/MappedFile.h"
#include "library/clsIconLibrary.h"
#include "library/mdlAPIOLEPicture.h"

namespace tavolin::bench {
namespace {

using Microsoft::WRL::ComPtr;

struct Reference {
    double extractMs = 0;  // the two PrivateExtractIconsW calls
    double totalMs = 0;    // and the 2n pictures
    UINT extracted = 0;
};

ComPtr<IPictureDisp> Picture(HICON icon) {
    PICTDESC description{};
    description.cbSizeofstruct = sizeof(description);
    description.picType = PICTYPE_ICON;
    description.icon.hicon = icon;
    ComPtr<IPictureDisp> picture;
    OleCreatePictureIndirect(&description, IID_IPictureDisp, TRUE,
                             reinterpret_cast<void**>(picture.GetAddressOf()));
    return picture;
}

Reference TimeReference(const std::wstring& path, UINT count) {
    std::vector<HICON> large(count), small(count);
    std::vector<UINT> ids(count);
    std::vector<ComPtr<IPictureDisp>> pictures;
    pictures.reserve(2 * static_cast<std::size_t>(count));
    Reference result;
    const double start = NowMs();
    const UINT gotLarge =
        PrivateExtractIconsW(path.c_str(), 0, GetSystemMetrics(SM_CXICON),
                             GetSystemMetrics(SM_CYICON), large.data(), ids.data(), count, 0);
    const UINT gotSmall =
        PrivateExtractIconsW(path.c_str(), 0, GetSystemMetrics(SM_CXSMICON),
                             GetSystemMetrics(SM_CYSMICON), small.data(), ids.data(), count, 0);
    result.extractMs = NowMs() - start;
    for (UINT i = 0; i < count; ++i) {
        if (i < gotLarge && large[i]) pictures.push_back(Picture(large[i]));
        if (i < gotSmall && small[i]) pictures.push_back(Picture(small[i]));
    }
    result.totalMs = NowMs() - start;
    result.extracted = gotLarge + gotSmall;
    return result;  // the pictures destroy their icons here, outside the timing
}

double TimeLibrary(const std::wstring& path, std::int32_t& count) {
    auto library = std::make_unique<clsIconLibrary>();
    const double start = NowMs();
    library->LoadLibrary(path);
    const double elapsed = NowMs() - start;
    count = library->Count();
    return elapsed;
}

// Where a load's time goes: the library's own steps, one after the other, on the same file.
struct Breakdown {
    double parse = 0;     // open, map and parse the file
    double choose = 0;    // the system's choice of image per group and size
    double handles = 0;   // CreateIconFromResourceEx of the other chosen images
    double pictures = 0;  // CreateIconPicture of each of those handles
    double release = 0;   // releasing the pictures (not part of a load's time)
    std::size_t wrappedCount = 0;
};

Breakdown TimeBreakdown(const std::wstring& path) {
    Breakdown b;
    double t = NowMs();
    const MappedFile file(path);
    const ParsedIconFile parsed = ParseIconFile(file.Bytes());
    b.parse = NowMs() - t;
    const int sizes[2][2] = {{GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)},
                             {GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)}};
    std::vector<int> chosen;
    t = NowMs();
    for (const IconGroupData& group : parsed.icons) {
        const std::vector<std::uint8_t> directory = BuildResourceDirectory(group);
        for (const auto& size : sizes)
            chosen.push_back(ChooseIconImage(directory, group.images.size(), size[0], size[1]));
    }
    b.choose = NowMs() - t;
    std::vector<ComPtr<IPictureDisp>> pictures;
    std::vector<std::size_t> rest;
    IconMaker maker;
    for (std::size_t i = 0; i < chosen.size(); ++i)
        if (chosen[i] >= 0) rest.push_back(i);
    b.wrappedCount = rest.size();
    std::vector<UniqueIcon> icons;
    t = NowMs();
    for (const std::size_t i : rest) {
        const auto& size = sizes[i % 2];
        icons.push_back(maker.Make(parsed.icons[i / 2].images[static_cast<std::size_t>(chosen[i])],
                                   size[0], size[1]));
    }
    b.handles = NowMs() - t;
    t = NowMs();
    for (UniqueIcon& icon : icons) {
        pictures.push_back(CreateIconPicture(icon.get()));
        if (pictures.back()) icon.release();
    }
    b.pictures = NowMs() - t;
    t = NowMs();
    pictures.clear();
    b.release = NowMs() - t;
    return b;
}

struct Row {
    std::wstring name;
    UINT count = 0;
    double ours = 0;
    double reference = 0;
    double bare = 0;
    double toReference = 0;  // medians of the paired ratios
    double toBare = 0;
};

Row Measure(const std::wstring& path, int runs) {
    Row row;
    row.name = FileNameOf(path);
    row.count = PrivateExtractIconsW(path.c_str(), 0, 0, 0, nullptr, nullptr, 0, 0);
    std::int32_t libraryCount = 0;
    TimeLibrary(path, libraryCount);
    const Reference warm = TimeReference(path, row.count);
    if (static_cast<UINT>(libraryCount) != row.count || warm.extracted != 2 * row.count) {
        Print("  note: %s: library %d icons, system counts %u and extracted %u handles\n",
              Narrow(row.name).c_str(), libraryCount, row.count, warm.extracted);
    }
    std::vector<double> ours, reference, bare, toReference, toBare;
    for (int run = 0; run < runs; ++run) {
        std::int32_t ignored = 0;
        if (run % 2 == 0) ours.push_back(TimeLibrary(path, ignored));
        const Reference r = TimeReference(path, row.count);
        reference.push_back(r.totalMs);
        bare.push_back(r.extractMs);
        if (run % 2 == 1) ours.push_back(TimeLibrary(path, ignored));
        toReference.push_back(ours.back() / r.totalMs);
        toBare.push_back(ours.back() / r.extractMs);
    }
    row.ours = Median(ours);
    row.reference = Median(reference);
    row.bare = Median(bare);
    row.toReference = Median(toReference);
    row.toBare = Median(toBare);
    return row;
}

int Run(int argc, wchar_t** argv) {
    int runs = 5;
    bool breakdown = false;
    std::vector<std::wstring> files;
    for (int i = 1; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--breakdown") == 0) {
            breakdown = true;
        } else if (std::wcscmp(argv[i], L"--runs") == 0 && i + 1 < argc) {
            runs = _wtoi(argv[++i]);
        } else {
            files.emplace_back(argv[i]);
        }
    }
    Print(
        "LOAD (medians of %d runs, ms; reference = PrivateExtractIconsW large + small + 2n "
        "OleCreatePictureIndirect; bare = the two extraction calls alone, no pictures; "
        "ratios = medians of the paired ratios; target: to bare <= 1.00)\n",
        runs);
    std::vector<Breakdown> breakdowns;
    Print("%-16s %6s %10s %10s %10s %7s %7s %10s %10s\n", "file", "icons", "LoadLib", "reference",
          "bare", "to ref", "to bare", "us/icon", "bare us/ic");
    for (const std::wstring& file : files) {
        try {
            const Row row = Measure(file, runs);
            const double perIcon = row.count ? row.ours * 1000.0 / row.count : 0;
            const double barePerIcon = row.count ? row.bare * 1000.0 / row.count : 0;
            Print("%-16s %6u %10.2f %10.2f %10.2f %6.2fx %6.2fx %10.1f %10.1f\n",
                  Narrow(row.name).c_str(), row.count, row.ours, row.reference, row.bare,
                  row.toReference, row.toBare, perIcon, barePerIcon);
            if (breakdown) breakdowns.push_back(TimeBreakdown(file));
        } catch (const RaisedError& error) {
            Print("%-16s error %ld: %s\n", Narrow(FileNameOf(file)).c_str(),
                  static_cast<long>(error.Number), Narrow(error.Description).c_str());
        }
    }
    if (breakdown) {
        Print("\nWHERE A LOAD'S TIME GOES (one load each, ms; release is not part of a load)\n");
        Print(
            "(handles: the icons a load makes; pictures: wrapping them, which the library does "
            "only for the icons a caller asks for)\n");
        Print("%-16s %9s %9s %9s %9s %9s %8s\n", "file", "parse", "choose", "handles", "pictures",
              "release", "n icons");
        for (std::size_t i = 0; i < breakdowns.size(); ++i) {
            const Breakdown& b = breakdowns[i];
            Print("%-16s %9.2f %9.2f %9.2f %9.2f %9.2f %8zu\n",
                  Narrow(FileNameOf(files[i])).c_str(), b.parse, b.choose, b.handles, b.pictures,
                  b.release, b.wrappedCount);
        }
    }
    return 0;
}

}  // namespace
}  // namespace tavolin::bench

int wmain(int argc, wchar_t** argv) {
    const HRESULT ole = OleInitialize(nullptr);
    const int status = tavolin::bench::Run(argc, argv);
    if (SUCCEEDED(ole)) OleUninitialize();
    return status;
}
