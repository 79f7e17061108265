// First paint, measured from outside: starts a program, then watches the screen until the
// middle of its display shows the colour of the first icon, and takes the time from just
// before CreateProcessW. The programs carry no code of the benchmark's own.
//
// usage: bench_firstpaint [--runs N] MINIMAL_EXE TAVOLIN_EXE FILE
// Tavolin is started on FILE, whose icon 0 shows kind0's colour in its middle; the minimal
// program paints its whole window in that colour. The reference is the minimal program's
// time plus the bare extraction of FILE's icons (PrivateExtractIconsW, large and small),
// timed here.
#include <windows.h>

#include <cmath>
#include <cwchar>
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace tavolin::bench {
namespace {

constexpr COLORREF kPaintColor = RGB(0x20, 0x80, 0xC0);
constexpr double kTimeoutMs = 30000;

struct Search {
    DWORD process = 0;
    HWND top = nullptr;
    HWND display = nullptr;  // the smallest visible window of the display's class
};

BOOL CALLBACK FindDisplay(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<Search*>(context);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (std::wcscmp(name, L"TavolinPictureBox") != 0 || !IsWindowVisible(window)) return TRUE;
    RECT rect{}, best{};
    GetClientRect(window, &rect);
    if (search.display) GetClientRect(search.display, &best);
    if (!search.display || rect.right * rect.bottom < best.right * best.bottom)
        search.display = window;
    return TRUE;
}

BOOL CALLBACK FindTop(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<Search*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search.process || !IsWindowVisible(window)) return TRUE;
    search.top = window;
    return FALSE;
}

bool ShowsColour(HWND window) {
    RECT rect{};
    if (!GetClientRect(window, &rect) || rect.right <= 2 || rect.bottom <= 2) return false;
    POINT middle{rect.right / 2, rect.bottom / 2};
    ClientToScreen(window, &middle);
    HDC screen = GetDC(nullptr);
    const COLORREF pixel = GetPixel(screen, middle.x, middle.y);
    ReleaseDC(nullptr, screen);
    return pixel == kPaintColor;
}

// Milliseconds from start to the painted colour, or a negative number on a timeout.
double TimeFirstPaint(const std::wstring& exe, const std::wstring& argument, bool tavolin) {
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!argument.empty()) commandLine += L" \"" + argument + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    const double start = NowMs();
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        Print("cannot start %s (%lu)\n", Narrow(exe).c_str(), GetLastError());
        return -1;
    }
    Search search;
    search.process = process.dwProcessId;
    double elapsed = -1;
    while (NowMs() - start < kTimeoutMs) {
        if (!search.top) EnumWindows(&FindTop, reinterpret_cast<LPARAM>(&search));
        if (search.top && tavolin && !search.display)
            EnumChildWindows(search.top, &FindDisplay, reinterpret_cast<LPARAM>(&search));
        HWND watched = tavolin ? search.display : search.top;
        if (watched && ShowsColour(watched)) {
            elapsed = NowMs() - start;
            break;
        }
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) break;
        Sleep(0);
    }
    if (search.top) PostMessageW(search.top, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return elapsed;
}

double TimeBareExtraction(const std::wstring& file) {
    const UINT count = PrivateExtractIconsW(file.c_str(), 0, 0, 0, nullptr, nullptr, 0, 0);
    std::vector<HICON> large(count), small(count);
    std::vector<UINT> ids(count);
    const double start = NowMs();
    const UINT gotLarge =
        PrivateExtractIconsW(file.c_str(), 0, GetSystemMetrics(SM_CXICON),
                             GetSystemMetrics(SM_CYICON), large.data(), ids.data(), count, 0);
    const UINT gotSmall =
        PrivateExtractIconsW(file.c_str(), 0, GetSystemMetrics(SM_CXSMICON),
                             GetSystemMetrics(SM_CYSMICON), small.data(), ids.data(), count, 0);
    const double elapsed = NowMs() - start;
    for (UINT i = 0; i < gotLarge; ++i)
        if (large[i]) DestroyIcon(large[i]);
    for (UINT i = 0; i < gotSmall; ++i)
        if (small[i]) DestroyIcon(small[i]);
    return elapsed;
}

int Run(int argc, wchar_t** argv) {
    int runs = 7;
    std::vector<std::wstring> args;
    for (int i = 1; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--runs") == 0 && i + 1 < argc)
            runs = _wtoi(argv[++i]);
        else
            args.emplace_back(argv[i]);
    }
    if (args.size() != 3) {
        Print("usage: bench_firstpaint [--runs N] MINIMAL_EXE TAVOLIN_EXE FILE\n");
        return 2;
    }
    const std::wstring& minimal = args[0];
    const std::wstring& tavolin = args[1];
    const std::wstring& file = args[2];
    // Warm-up: the first start of each program pays for loading it from disk.
    TimeFirstPaint(minimal, L"", false);
    TimeFirstPaint(tavolin, file, true);
    std::vector<double> ours, reference, bare;
    int failures = 0;
    for (int run = 0; run < runs; ++run) {
        const double a = TimeFirstPaint(minimal, L"", false);
        const double b = TimeFirstPaint(tavolin, file, true);
        const double c = TimeBareExtraction(file);
        if (a < 0 || b < 0) {
            ++failures;
            continue;
        }
        reference.push_back(a);
        ours.push_back(b);
        bare.push_back(c);
    }
    const double minimalMs = Median(reference);
    const double bareMs = Median(bare);
    const double oursMs = Median(ours);
    const double target = 1.3 * (minimalMs + bareMs);
    Print(
        "FIRST PAINT (process start to the painted display, seen on the screen; medians of %zu "
        "runs, ms%s)\n",
        ours.size(), failures ? ", some runs timed out" : "");
    Print("%-28s %10s\n", "what", "ms");
    Print("%-28s %10.1f\n", "minimal program", minimalMs);
    Print("%-28s %10.1f\n", "bare extraction", bareMs);
    Print("%-28s %10.1f\n", "Tavolin", oursMs);
    Print("%-28s %10.1f  (%s; ratio to minimal+bare %.2fx)\n", "target 1.3 x (minimal+bare)",
          target, oursMs <= target ? "met" : "NOT met", oursMs / (minimalMs + bareMs));
    return failures == runs ? 1 : 0;
}

}  // namespace
}  // namespace tavolin::bench

int wmain(int argc, wchar_t** argv) {
    return tavolin::bench::Run(argc, argv);
}
