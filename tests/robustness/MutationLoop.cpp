// A mutation loop under Wine: the files the fuzzers cannot reach past the portable parser
// (the system calls that turn checked bytes into icons and pictures) get their hostile bytes
// here. One process takes the fuzz corpus and real files (Wine's own modules, the nsis
// icons and bitmaps), mutates them (bit flips, truncations, fields set to the values at their
// limits: sizes, counts, offsets, dimensions, bit counts, compressions) and loads each
// through clsIconLibrary, with a crash handler, a time limit and a memory check. Every
// failing input is kept.
//
//   robustness_mutation_loop.exe [--seconds N] [--seed S] [--findings FOLDER]
//
// An input is written to FOLDER\in-flight.bin and loaded from there, so that a load that
// ends the process in any way (a crash in the system, the time limit) leaves it behind; a
// failure the loop sees itself is copied to FOLDER as <what>-<seed>-<n>.bin with a line in
// FOLDER\findings.txt. Exit status 0 when nothing failed.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "RobustnessSupport.h"
#include "library/HandleBudget_win.h"
#include "library/IconFileParser.h"
#include "library/clsIconLibrary.h"
#include "support/StartMarker.h"
#include "support/TestPaths.h"

namespace tavolin::test {
namespace {

constexpr std::uint64_t kMemoryBudget = 256ull << 20;  // above the file's own size
constexpr DWORD kTimeLimitMs = 10000;
constexpr std::int64_t kLeakAllowance = 16;  // GDI objects the system may create lazily

struct Seed {
    std::string name;
    Bytes bytes;
    std::vector<std::size_t> fields;  // offsets of header fields worth setting to limits
};

// Offsets of the fields that matter in a file: the ones the parser reads to size, count and
// place what follows. Found from the parse of the intact file.
std::vector<std::size_t> FieldsOf(const Bytes& file) {
    std::vector<std::size_t> fields;
    ParsedIconFile parsed;
    try {
        parsed = ParseIconFile(file);
    } catch (const IconFormatError&) {
        return fields;
    }
    auto add = [&](std::size_t base, std::initializer_list<std::size_t> offsets) {
        for (std::size_t o : offsets)
            if (base + o < file.size()) fields.push_back(base + o);
    };
    if (parsed.kind == IconFileKind::Icon || parsed.kind == IconFileKind::Cursor) {
        add(0, {2, 4});
        const std::size_t count = file.size() >= 6 ? (file[4] | file[5] << 8) : 0;
        for (std::size_t i = 0; i < count; ++i) add(6 + 16 * i, {0, 1, 2, 4, 6, 8, 12});
    }
    if (parsed.bitmap) {
        add(0, {2, 10});
        add(14, {0, 4, 8, 12, 14, 16, 20, 32, 40, 44, 48});
    }
    for (const IconGroupData& group : parsed.icons)
        for (const IconImageData& image : group.images) {
            const auto at = static_cast<std::size_t>(image.bytes.data() - file.data());
            if (image.isPng)
                add(at, {8, 16, 20, 24, 25, 26, 27, 28});
            else
                add(at, {0, 4, 8, 12, 14, 16, 20, 32});
        }
    if (file.size() >= 0x40 && file[0] == 'M' && file[1] == 'Z') {
        const std::size_t pe = file[0x3C] | file[0x3D] << 8 | file[0x3E] << 16;
        add(pe, {6, 20});  // section count, optional header size
    }
    return fields;
}

void AddSeed(std::vector<Seed>& seeds, const std::wstring& path) {
    Bytes bytes = ReadAll(path);
    if (bytes.empty() || bytes.size() > (8u << 20)) return;
    Seed seed{Narrow(path), std::move(bytes), {}};
    seed.fields = FieldsOf(seed.bytes);
    seeds.push_back(std::move(seed));
}

void AddFolder(std::vector<Seed>& seeds, const std::wstring& folder, const std::wstring& ending) {
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(folder), error)) {
        const std::wstring name = entry.path().filename().wstring();
        if (ending.empty() ||
            (name.size() > ending.size() &&
             _wcsicmp(name.c_str() + name.size() - ending.size(), ending.c_str()) == 0))
            AddSeed(seeds, entry.path().wstring());
    }
}

std::vector<Seed> Seeds() {
    std::vector<Seed> seeds;
    AddFolder(seeds, SourcePath(L"tests/fuzz/corpus/parser"), L"");
    // Modules of Wine with few icon groups each, so that a load stays short.
    for (const wchar_t* name : {L"user32.dll", L"comctl32.dll", L"comdlg32.dll", L"notepad.exe",
                                L"winemine.exe", L"taskmgr.exe", L"winecfg.exe", L"cmd.exe"})
        AddSeed(seeds, SystemPath(name));
    AddFolder(seeds, HostPath("/usr/share/nsis/Contrib/Graphics/Icons"), L".ico");
    AddFolder(seeds, HostPath("/usr/share/nsis/Contrib/Graphics/Header"), L".bmp");
    AddFolder(seeds, HostPath("/usr/share/nsis/Contrib/Graphics/Wizard"), L".bmp");
    return seeds;
}

// The values a field is most likely to be mishandled at.
constexpr std::uint32_t kLimits[] = {0,       1,          2,          0x7F,       0x80,
                                     0xFF,    0x100,      0x7FFF,     0x8000,     0xFFFF,
                                     0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};

class Mutator {
  public:
    explicit Mutator(std::uint64_t seed) : random_(seed) {}

    // One mutation of `seed`, named by what was done.
    Bytes Mutate(const Seed& seed, std::string& what) {
        Bytes bytes = seed.bytes;
        switch (Pick(4)) {
            case 0: {
                const std::size_t flips = 1 + Pick(16);
                for (std::size_t i = 0; i < flips; ++i)
                    bytes[Pick(bytes.size())] ^= static_cast<std::uint8_t>(1u << Pick(8));
                what = "flip";
                break;
            }
            case 1:
                bytes.resize(Pick(bytes.size()));
                what = "cut";
                break;
            default: {
                const std::size_t changes = 1 + Pick(3);
                for (std::size_t i = 0; i < changes; ++i) SetLimit(seed, bytes);
                what = "limit";
                break;
            }
        }
        return bytes;
    }

  private:
    std::size_t Pick(std::size_t n) { return n == 0 ? 0 : random_() % n; }

    // A field (or, one time in four, any aligned place) set to a limit value, or to a value
    // near the file's size, in 1, 2 or 4 bytes.
    void SetLimit(const Seed& seed, Bytes& bytes) {
        if (bytes.empty()) return;
        std::size_t at = !seed.fields.empty() && Pick(4) != 0
                             ? seed.fields[Pick(seed.fields.size())]
                             : Pick(bytes.size()) & ~std::size_t{1};
        std::uint32_t value = kLimits[Pick(std::size(kLimits))];
        if (Pick(5) == 0) value = static_cast<std::uint32_t>(bytes.size() - Pick(3) + Pick(3));
        const std::size_t width = std::size_t{1} << Pick(3);
        for (std::size_t i = 0; i < width && at + i < bytes.size(); ++i)
            bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }

    std::mt19937_64 random_;
};

struct Options {
    double seconds = 20;
    std::uint64_t seed = 0;
    std::wstring findings = L"mutation-findings";
};

Options ReadOptions(int argc, wchar_t** argv) {
    Options options;
    options.seed = static_cast<std::uint64_t>(GetTickCount64()) * 2654435761u;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring name = argv[i];
        if (name == L"--seconds") options.seconds = _wtof(argv[i + 1]);
        if (name == L"--seed") options.seed = _wcstoui64(argv[i + 1], nullptr, 10);
        if (name == L"--findings") options.findings = argv[i + 1];
    }
    // A Linux path, as the build passes it, is a path of drive Z:.
    if (!options.findings.empty() && options.findings[0] == L'/') {
        options.findings = L"Z:" + options.findings;
        std::replace(options.findings.begin(), options.findings.end(), L'/', L'\\');
    }
    return options;
}

// What the watchdog thread needs to know about the load in progress.
std::atomic<bool> gLoading{false};
std::atomic<std::uint64_t> gLoadStart{0};
std::atomic<std::uint64_t> gMemoryLimit{0};
std::wstring gFindings;

[[noreturn]] void EndWithFinding(const char* what, DWORD status) {
    const std::wstring kept = gFindings + L"\\" + std::wstring(what, what + std::strlen(what)) +
                              L"-" + std::to_wstring(GetTickCount64()) + L".bin";
    CopyFileW((gFindings + L"\\in-flight.bin").c_str(), kept.c_str(), FALSE);
    std::fprintf(stderr, "mutation loop: %s; the input is kept as %s\n", what,
                 Narrow(kept).c_str());
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), status);
    for (;;) {
    }
}

LONG WINAPI KeepCrashingInput(EXCEPTION_POINTERS* info) {
    const DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 1;
    std::fprintf(stderr, "mutation loop: exception 0x%08lX\n", code);
    EndWithFinding("crash", code != 0 ? code : 1);
}

void Watchdog() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!gLoading) continue;
        if (GetTickCount64() - gLoadStart > kTimeLimitMs) EndWithFinding("slow", 3);
        if (ResidentBytes() > gMemoryLimit) EndWithFinding("memory", 4);
    }
}

struct Loop {
    std::uint64_t loads = 0, raised = 0, empty = 0, icons = 0, failures = 0;
    double slowestMs = 0;
    std::uint64_t mostMemory = 0;
};

void Keep(const Options& options, Loop& loop, const std::string& reason, const std::string& source,
          const Bytes& bytes) {
    ++loop.failures;
    const std::wstring name = options.findings + L"\\finding-" + std::to_wstring(options.seed) +
                              L"-" + std::to_wstring(loop.loads) + L".bin";
    WriteBytes(name, bytes);
    const std::string line = Narrow(name) + ": " + reason + " (from " + source + ")\n";
    std::fprintf(stderr, "mutation loop: %s", line.c_str());
    FILE* log = _wfopen((options.findings + L"\\findings.txt").c_str(), L"a");
    if (log) {
        std::fputs(line.c_str(), log);
        std::fclose(log);
    }
}

int Run(const Options& options) {
    CreateDirectoryW(options.findings.c_str(), nullptr);
    gFindings = options.findings;
    const std::wstring input = options.findings + L"\\in-flight.bin";
    const std::vector<Seed> seeds = Seeds();
    if (seeds.size() < 10) {
        std::fprintf(stderr, "mutation loop: only %zu seed files found\n", seeds.size());
        return 2;
    }
    SetUnhandledExceptionFilter(&KeepCrashingInput);
    std::thread(&Watchdog).detach();

    Mutator mutator(options.seed);
    std::mt19937_64 pick(options.seed ^ 0x9E3779B97F4A7C15ull);
    clsIconLibrary library;
    const std::int64_t gdiBaseline = GdiObjectsInUse();
    Loop loop;
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<long long>(options.seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        const Seed& seed = seeds[pick() % seeds.size()];
        std::string what;
        const Bytes bytes = mutator.Mutate(seed, what);
        if (!WriteBytes(input, bytes)) {
            std::fprintf(stderr, "mutation loop: cannot write %s\n", Narrow(input).c_str());
            return 2;
        }
        const std::string source = seed.name + " " + what;
        ResetPeakResident();
        const std::uint64_t before = ResidentBytes();
        gMemoryLimit = before + kMemoryBudget + bytes.size();
        gLoadStart = GetTickCount64();
        gLoading = true;
        LoadOutcome outcome;
        std::string unexpected;
        try {
            outcome = Measure([&] { library.LoadLibrary(input); });
        } catch (const std::exception& e) {
            unexpected = std::string("exception ") + e.what();
        } catch (...) {
            unexpected = "an exception that is not RaisedError";
        }
        gLoading = false;
        ++loop.loads;
        const std::uint64_t peak = PeakMemory() > before ? PeakMemory() - before : 0;
        loop.slowestMs = std::max(loop.slowestMs, outcome.ms);
        loop.mostMemory = std::max(loop.mostMemory, peak);
        if (!unexpected.empty()) {
            Keep(options, loop, unexpected, source, bytes);
        } else if (outcome.raised && outcome.description.empty()) {
            Keep(options, loop, "an error without a description", source, bytes);
        } else if (peak > kMemoryBudget + bytes.size()) {
            Keep(options, loop, "peak memory " + std::to_string(peak >> 20) + " MB", source, bytes);
        }
        if (outcome.raised) {
            ++loop.raised;
        } else if (library.Count() == 0) {
            ++loop.empty;
        } else {
            ++loop.icons;
            for (std::int32_t i = 0; i < library.Count(); ++i) {
                library.LargeSizeIcon(i);
                library.SmallSizeIcon(i);
            }
        }
        // Every fiftieth load, the library is emptied and must give back what it held.
        if (loop.loads % 50 == 0) {
            WriteBytes(input, {});
            library.LoadLibrary(input);
            const std::int64_t held = GdiObjectsInUse() - gdiBaseline;
            if (held > kLeakAllowance)
                Keep(options, loop, std::to_string(held) + " GDI objects left after emptying",
                     source, bytes);
        }
    }
    DeleteFileW(input.c_str());
    std::printf(
        "mutation loop: %llu loads in %.0f s from %zu files (seed %llu): %llu refused with a "
        "message, %llu empty, %llu with icons; slowest %.0f ms, most memory %.1f MB; %llu "
        "failures\n",
        static_cast<unsigned long long>(loop.loads), options.seconds, seeds.size(),
        static_cast<unsigned long long>(options.seed), static_cast<unsigned long long>(loop.raised),
        static_cast<unsigned long long>(loop.empty), static_cast<unsigned long long>(loop.icons),
        loop.slowestMs, static_cast<double>(loop.mostMemory) / (1 << 20),
        static_cast<unsigned long long>(loop.failures));
    return loop.failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace tavolin::test

int wmain(int argc, wchar_t** argv) {
    tavolin::test::WriteStartMarker();
    OleInitialize(nullptr);
    const int status = tavolin::test::Run(tavolin::test::ReadOptions(argc, argv));
    std::fflush(stdout);
    // Without waiting for the watchdog thread, which never ends.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    return status;
}
