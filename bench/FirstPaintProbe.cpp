// First paint, measured from outside: starts a program, then watches the screen until the
// middle of its display shows the colour of the first icon, and takes the time from just
// before CreateProcessW. The programs carry no code of the benchmark's own.
//
// usage: bench_firstpaint [--runs N] [--variant LABEL EXE ARGS]... MINIMAL_EXE TAVOLIN_EXE FILE
//                         [OTHER_TAVOLIN...]
// Tavolin is started on FILE; its first paint is seen when the middle of its display shows
// what it shows there once settled (read from one start before the rounds; kind0's colour for
// the benchmark's modules). The minimal program paints its whole window in kind0's colour. The
// references are processes too, each timed from its start: the minimal program alone, the minimal
// program that first extracts FILE's icons at both sizes (PrivateExtractIconsW), and the same
// making the 2n pictures as well. Further Tavolin builds (OTHER_TAVOLIN) are timed in the same
// rounds, for comparing two builds side by side. Each --variant is a further reference, EXE
// started with ARGS (one argument, words separated by blanks) and FILE after them: the minimal
// program doing one more of the things Tavolin's start does, so that the rounds show the cost
// of each.
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace tavolin::bench {
namespace {

constexpr COLORREF kPaintColor = RGB(0x20, 0x80, 0xC0);
constexpr double kTimeoutMs = 30000;

// What the display of the Tavolin being timed shows in its middle once it is up (kPaintColor
// for the benchmark's modules; read from a settled start for any other file).
COLORREF gTavolinColour = kPaintColor;

bool ShowsColour(HWND window, COLORREF colour) {
    RECT rect{};
    if (!GetClientRect(window, &rect) || rect.right <= 2 || rect.bottom <= 2) return false;
    POINT middle{rect.right / 2, rect.bottom / 2};
    ClientToScreen(window, &middle);
    HDC screen = GetDC(nullptr);
    const COLORREF pixel = GetPixel(screen, middle.x, middle.y);
    ReleaseDC(nullptr, screen);
    return pixel == colour;
}

// Closes a started program's window and waits for it to end (ends it after 10 s).
void Close(PROCESS_INFORMATION& process, HWND top) {
    if (top) PostMessageW(top, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// Milliseconds from start to the painted colour, or a negative number on a timeout.
double TimeFirstPaint(const std::wstring& exe, const std::wstring& arguments, bool tavolin) {
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    const double start = NowMs();
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        Print("cannot start %s (%lu)\n", Narrow(exe).c_str(), GetLastError());
        return -1;
    }
    HWND top = nullptr, display = nullptr;
    double elapsed = -1;
    while (NowMs() - start < kTimeoutMs) {
        if (!top) top = TopWindowOf(process.dwProcessId);
        if (top && tavolin && !display) display = DisplayBoxOf(top);
        HWND watched = tavolin ? display : top;
        if (watched && ShowsColour(watched, tavolin ? gTavolinColour : kPaintColor)) {
            elapsed = NowMs() - start;
            break;
        }
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) break;
        Sleep(0);
    }
    Close(process, top);
    return elapsed;
}

// Starts Tavolin on the file, lets it settle and reads the middle of its display: the colour
// its first paint is then watched for.
COLORREF SettledColour(const std::wstring& exe, const std::wstring& arguments) {
    std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return kPaintColor;
    HWND top = nullptr, display = nullptr;
    const double start = NowMs();
    while (!display && NowMs() - start < kTimeoutMs) {
        if (!top) top = TopWindowOf(process.dwProcessId);
        display = DisplayBoxOf(top);
        Sleep(10);
    }
    COLORREF colour = kPaintColor;
    if (display) {
        Sleep(1500);
        RECT rect{};
        GetClientRect(display, &rect);
        POINT middle{rect.right / 2, rect.bottom / 2};
        ClientToScreen(display, &middle);
        HDC screen = GetDC(nullptr);
        colour = GetPixel(screen, middle.x, middle.y);
        ReleaseDC(nullptr, screen);
    }
    Close(process, top);
    return colour;
}

// One program started once per round, its times and its ratios to the rounds' references.
struct Program {
    std::wstring name;
    std::wstring exe;
    std::wstring arguments;
    bool tavolin = false;
    std::vector<double> times;
};

std::wstring Quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
}

// The ratio of a's to b's time in each round where both painted; their median.
double PairedRatio(const Program& a, const Program& b) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.times.size() && i < b.times.size(); ++i)
        if (a.times[i] > 0 && b.times[i] > 0) ratios.push_back(a.times[i] / b.times[i]);
    return Median(ratios);
}

double MedianOfPainted(const Program& program) {
    std::vector<double> painted;
    for (const double t : program.times)
        if (t > 0) painted.push_back(t);
    return Median(painted);
}

int Run(int argc, wchar_t** argv) {
    int runs = 7;
    std::vector<std::wstring> args;
    std::vector<std::wstring> variants;  // label, exe, arguments, ...
    for (int i = 1; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--runs") == 0 && i + 1 < argc) {
            runs = _wtoi(argv[++i]);
        } else if (std::wcscmp(argv[i], L"--variant") == 0 && i + 3 < argc) {
            variants.insert(variants.end(), {argv[i + 1], argv[i + 2], argv[i + 3]});
            i += 3;
        } else
            args.emplace_back(argv[i]);
    }
    if (args.size() < 3) {
        Print(
            "usage: bench_firstpaint [--runs N] MINIMAL_EXE TAVOLIN_EXE FILE [OTHER_TAVOLIN...]\n");
        return 2;
    }
    const std::wstring& minimal = args[0];
    const std::wstring& file = args[2];
    std::vector<Program> programs = {
        {L"minimal program", minimal, L"", false, {}},
        {L"minimal + extraction", minimal, Quoted(file), false, {}},
        {L"minimal + extraction + 2n pictures", minimal, L"--pictures " + Quoted(file), false, {}},
        {L"Tavolin", args[1], Quoted(file), true, {}},
    };
    for (std::size_t i = 3; i < args.size(); ++i)
        programs.push_back({L"Tavolin (other build)", args[i], Quoted(file), true, {}});
    for (std::size_t i = 0; i + 2 < variants.size(); i += 3)
        programs.push_back(
            {variants[i], variants[i + 1], variants[i + 2] + L" " + Quoted(file), false, {}});
    gTavolinColour = SettledColour(args[1], Quoted(file));
    // Warm-up: the first start of each program pays for loading it from disk.
    for (Program& p : programs) TimeFirstPaint(p.exe, p.arguments, p.tavolin);
    int failures = 0;
    for (int run = 0; run < runs; ++run) {
        // Each round starts every program once, in an order that rotates from round to round.
        for (std::size_t k = 0; k < programs.size(); ++k) {
            Program& p = programs[(k + static_cast<std::size_t>(run)) % programs.size()];
            const double t = TimeFirstPaint(p.exe, p.arguments, p.tavolin);
            if (t < 0) ++failures;
            p.times.push_back(t);
        }
    }
    Print(
        "FIRST PAINT (process start to the painted display, seen on the screen; %d rounds, each "
        "program once a round in rotating order; medians, ms; ratios = medians of the paired "
        "ratios of one round%s)\n",
        runs, failures ? "; some runs timed out" : "");
    const Program& extraction = programs[1];
    const Program& withPictures = programs[2];
    Print("%-44s %9s %14s %14s\n", "program", "ms", "to extraction", "to +pictures");
    for (const Program& p : programs) {
        Print("%-44s %9.1f %13.2fx %13.2fx\n", Narrow(p.name).c_str(), MedianOfPainted(p),
              PairedRatio(p, extraction), PairedRatio(p, withPictures));
    }
    Print(
        "Tavolin to minimal + extraction: %.2fx (targets: 1.15 for a file of one icon, 1.05 for "
        "shell32.dll and icons_300.dll)\n",
        PairedRatio(programs[3], extraction));
    return failures == runs * static_cast<int>(programs.size()) ? 1 : 0;
}

}  // namespace
}  // namespace tavolin::bench

int wmain(int argc, wchar_t** argv) {
    return tavolin::bench::Run(argc, argv);
}
