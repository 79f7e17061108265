// The main window, in process, started by the program's own start-up path:
//   bench_window step FILE...        the pieces of a next-icon step, timed in process (the step
//                                    against its reference is timed from outside: bench_step)
//   bench_window memory EMPTY FILE...  resource figures after loading each file, then EMPTY
//   bench_window soak A B LOADS      loads alternating between A and B with size, colour and
//                                    copy commands between them; figures along the way
// Paths are Windows paths. Every load goes through RunLoadSequence, the open commands' own.
#include <windows.h>
#include <ole2.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <cwchar>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/mdlMain.h"
#include "common/RaisedError.h"
#include "common/Win32Handles.h"
#include "library/IconPixelsReader_win.h"
#include "library/clsIconLibrary.h"
#include "library/mdlAPIOLEPicture.h"
#include "settings/clsTavolinSettings.h"
#include "ui/main/frmMain.h"

namespace tavolin::bench {
namespace {

// The one program object of the run, as Main would make it.
Program* gProgram = nullptr;
clsIconLibrary& IconLibrary() {
    return gProgram->IconLibrary();
}
clsTavolinSettings& Settings() {
    return gProgram->Settings();
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        gProgram->DispatchProgramMessage(msg);
    }
}

frmMain& StartWindow() {
    if (!gProgram->StartUp(L"") || !gProgram->MainWindow()) {
        Print("start-up failed\n");
        std::exit(1);
    }
    Pump();
    return *gProgram->MainWindow();
}

// --- stepping

struct StepFigures {
    double median = 0;
    double mean = 0;
    double worst = 0;
    double command = 0;  // median of the command alone
    double update = 0;   // median of the UpdateWindow and GdiFlush after it
    int steps = 0;
};

// Steps from the first icon to the last (or `limit` steps), `passes` times.
StepFigures TimeSteps(frmMain& window, int passes, int limit) {
    std::vector<double> times, commands, updates;
    double total = 0;
    for (int pass = 0; pass < passes; ++pass) {
        window.SetScrollValue(0);
        Pump();
        const int steps = std::min<int>(limit, window.ScrollMax() - window.ScrollMin());
        for (int i = 0; i < steps; ++i) {
            const double start = NowMs();
            window.mnuPopupViewNext_Click();
            const double commanded = NowMs();
            UpdateWindow(window.Hwnd());
            GdiFlush();
            const double elapsed = NowMs() - start;
            commands.push_back(commanded - start);
            updates.push_back(elapsed - (commanded - start));
            times.push_back(elapsed);
            total += elapsed;
            // The pause before the next step, in which the program reads ahead.
            gProgram->RunIdleWork();
        }
        Pump();
    }
    StepFigures figures;
    figures.steps = static_cast<int>(times.size());
    figures.median = Median(times);
    figures.command = Median(commands);
    figures.update = Median(updates);
    figures.mean = times.empty() ? 0 : total / static_cast<double>(times.size());
    figures.worst = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
    return figures;
}

// The system's own drawing of the same icons at the same size into the same box: GetDC,
// fill, DrawIconEx, ReleaseDC per step.
double TimeReferenceSteps(frmMain& window, int passes, int limit, int size, bool stretch) {
    std::vector<double> times;
    const std::int32_t count = IconLibrary().Count();
    HBRUSH background = CreateSolidBrush(RGB(255, 255, 255));
    for (int pass = 0; pass < passes; ++pass) {
        const int steps = std::min<int>(limit, count - 1);
        for (int i = 1; i <= steps; ++i) {
            const double start = NowMs();
            const auto picture = IconLibrary().LargeSizeIcon(i);
            HDC dc = GetDC(window.picDisp());
            RECT box{0, 0, size, size};
            FillRect(dc, &box, background);
            const HICON icon = IconHandleOf(picture.Get());
            DrawIconEx(dc, 0, 0, icon, stretch ? size : 0, stretch ? size : 0, 0, nullptr,
                       DI_NORMAL);
            ReleaseDC(window.picDisp(), dc);
            GdiFlush();
            times.push_back(NowMs() - start);
        }
    }
    DeleteObject(background);
    return Median(times);
}

// Where a step's time goes: the pieces the step is made of, each repeated on its own.
void PrintStepBreakdown(frmMain& window) {
    constexpr int kRepeats = 200;
    auto time = [&](auto&& piece) {
        std::vector<double> times;
        for (int i = 0; i < kRepeats; ++i) {
            const double start = NowMs();
            piece(i);
            GdiFlush();
            times.push_back(NowMs() - start);
        }
        return Median(times);
    };
    // A step's first drawing meets a new icon, not read ahead here; its second one the same
    // icon again.
    const int icons = window.ScrollMax() + 1;
    const double drawNew = time([&](int i) {
        SCROLLINFO info{sizeof(info), SIF_POS, 0, 0, 0, i % icons, 0};
        SetScrollInfo(window.vsbSelIcon(), SB_CTL, &info, FALSE);
        window.DrawCurrentIcon();
    });
    const double drawSame = time([&](int) { window.DrawCurrentIcon(); });
    // Two icons whose pixels are kept, in turn: the frame is composed each time, nothing read.
    const double drawKept = time([&](int i) {
        SCROLLINFO info{sizeof(info), SIF_POS, 0, 0, 0, i % 2, 0};
        SetScrollInfo(window.vsbSelIcon(), SB_CTL, &info, FALSE);
        window.DrawCurrentIcon();
    });
    const double read = time([&](int i) {
        const auto picture = IconLibrary().LargeSizeIcon(i % 2);
        (void)ReadIconPixels(IconHandleOf(picture.Get()));
    });
    const double scroll = time([&](int i) {
        SCROLLINFO info{sizeof(info), SIF_POS, 0, 0, 0, i % 2, 0};
        SetScrollInfo(window.vsbSelIcon(), SB_CTL, &info, TRUE);
    });
    const double status = time([&](int i) {
        SetWindowTextW(window.lblStatus(), i % 2 ? L"1/300" : L"2/300");
        UpdateWindow(window.Hwnd());
    });
    const double textOnly = time([&](int i) {
        DefWindowProcW(window.lblStatus(), WM_SETTEXT, 0,
                       reinterpret_cast<LPARAM>(i % 2 ? L"1/300" : L"2/300"));
    });
    const double textAndPaint =
        time([&](int i) { SetWindowTextW(window.lblStatus(), i % 2 ? L"1/300" : L"2/300"); });
    const double scrollQuiet = time([&](int i) {
        SCROLLINFO info{sizeof(info), SIF_POS, 0, 0, 0, i % 2, 0};
        SetScrollInfo(window.vsbSelIcon(), SB_CTL, &info, FALSE);
    });
    // The reference's drawing: one SetDIBitsToDevice of a prepared frame of the display's size.
    RECT area{};
    GetClientRect(window.picDisp(), &area);
    std::vector<std::uint32_t> prepared(static_cast<size_t>(area.right) * area.bottom, 0x204060u);
    const BITMAPINFO frameInfo = TopDown32BitmapInfo(area.right, area.bottom);
    const double blitFrame = time([&](int) {
        HDC dc = GetDC(window.picDisp());
        SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(area.right), static_cast<DWORD>(area.bottom),
                          0, 0, 0, static_cast<UINT>(area.bottom), prepared.data(), &frameInfo,
                          DIB_RGB_COLORS);
        ReleaseDC(window.picDisp(), dc);
    });
    const double dcOnly = time([&](int) {
        HDC dc = GetDC(window.picDisp());
        ReleaseDC(window.picDisp(), dc);
    });
    const double blit = time([&](int i) {
        HDC dc = GetDC(window.picDisp());
        RECT box{0, 0, 8, 8};
        FillRect(dc, &box, GetSysColorBrush(i % 2 ? COLOR_BTNFACE : COLOR_WINDOW));
        ReleaseDC(window.picDisp(), dc);
    });
    Print(
        "  finer (median ms): status text stored alone %.3f, stored and painted %.3f; "
        "SetScrollInfo without redraw %.3f; GetDC+ReleaseDC %.3f, with an 8x8 fill %.3f, "
        "with a prepared frame's SetDIBitsToDevice %.3f\n",
        textOnly, textAndPaint, scrollQuiet, dcOnly, blit, blitFrame);
    window.SetScrollValue(0);
    Pump();
    Print(
        "  step pieces (median ms): DrawCurrentIcon of a new icon %.3f (of it reading its "
        "pixels %.3f), of an icon whose pixels are kept %.3f, of the same icon again %.3f; "
        "SetScrollInfo+redraw %.3f, status text+repaint %.3f; a step draws once (the scroll "
        "bar's Change; the command then only checks that it did)\n",
        drawNew, read, drawKept, drawSame, scroll, status);
}

// --- stepping through the message loop

// A key press as the system queues it: key down and key up posted to the window with the
// focus, then the program's own message loop run until the queue is empty (the paints
// included) and GDI has drawn.
class KeyPresser {
  public:
    explicit KeyPresser(frmMain& window) : window_(window) {}
    double Press(WPARAM key) {
        HWND target = GetFocus();
        if (!target) target = window_.Hwnd();
        const LPARAM scan =
            static_cast<LPARAM>(MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC)) << 16;
        const LPARAM extended = key == VK_NEXT || key == VK_PRIOR ? LPARAM{1} << 24 : 0;
        const LPARAM released = (LPARAM{1} << 30) | (LPARAM{1} << 31);
        const double start = NowMs();
        PostMessageW(target, WM_KEYDOWN, key, 1 | scan | extended);
        PostMessageW(target, WM_KEYUP, key, 1 | scan | extended | released);
        Pump();
        GdiFlush();
        return NowMs() - start;
    }

  private:
    frmMain& window_;
};

// F9 means nothing to the program: the bare cost of a key press through the loop.
constexpr WPARAM kIdleKey = VK_F9;

struct KeyStepFigures {
    double idle = 0;
    double next = 0;
    double previous = 0;
    double ratio = 0;  // median of each step's ratio to the idle press beside it
    int steps = 0;
};

// Page Down from the first icon to the last (at most `limit` steps), then Page Up back, each
// step paired with an idle key press right before or after it (alternating).
KeyStepFigures TimeKeySteps(frmMain& window, int passes, int limit) {
    KeyPresser keys(window);
    std::vector<double> idle, next, previous, ratios;
    for (int pass = 0; pass < passes; ++pass) {
        window.SetScrollValue(0);
        Pump();
        const int steps = std::min<int>(limit, window.ScrollMax() - window.ScrollMin());
        for (const WPARAM key : {WPARAM{VK_NEXT}, WPARAM{VK_PRIOR}}) {
            for (int i = 0; i < steps; ++i) {
                const bool idleFirst = i % 2 == 0;
                const double before = idleFirst ? keys.Press(kIdleKey) : 0;
                const double step = keys.Press(key);
                // The pause a user leaves between two presses, in which the program reads
                // the neighbours' pixels ahead; not timed.
                gProgram->RunIdleWork();
                const double after = idleFirst ? 0 : keys.Press(kIdleKey);
                const double bare = idleFirst ? before : after;
                idle.push_back(bare);
                (key == VK_NEXT ? next : previous).push_back(step);
                if (bare > 0) ratios.push_back(step / bare);
            }
        }
    }
    KeyStepFigures figures;
    figures.idle = Median(idle);
    figures.next = Median(next);
    figures.previous = Median(previous);
    figures.ratio = Median(ratios);
    figures.steps = static_cast<int>(ratios.size());
    return figures;
}

void SetView(frmMain& window, std::int16_t sizeIndex, bool stretch) {
    window.mnuPopupViewSizeItem_Click(sizeIndex);
    if (Settings().Stretch() != stretch) window.mnuPopupViewSizeStretch_Click();
    Pump();
}

int Step(const std::vector<std::wstring>& files) {
    frmMain& window = StartWindow();
    // The same-work window stands to its right; neither covers the other's status line.
    SetWindowPos(window.Hwnd(), nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Print(
        "STEPPING (next-icon command + UpdateWindow + GdiFlush per step, the idle work of the "
        "message loop between steps; large icons; reference = GetDC + fill + DrawIconEx + "
        "ReleaseDC of the same icon)\n");
    Print("%-16s %6s %-18s %6s %9s %9s %9s %10s\n", "file", "icons", "view", "steps", "median",
          "mean", "worst", "reference");
    for (const std::wstring& file : files) {
        window.RunLoadSequence(file);
        Pump();
        struct View {
            const char* name;
            std::int16_t sizeIndex;
            int size;
            bool stretch;
        };
        for (const View view :
             {View{"160x160 stretched", 2, 160, true}, View{"96 unstretched", 0, 96, false}}) {
            SetView(window, view.sizeIndex, view.stretch);
            TimeSteps(window, 1, 20);  // warm-up
            const StepFigures figures = TimeSteps(window, 3, 300);
            const double reference = TimeReferenceSteps(window, 3, 300, view.size, view.stretch);
            Print("%-16s %6d %-18s %6d %9.3f %9.3f %9.3f %10.3f\n",
                  Narrow(FileNameOf(file)).c_str(), IconLibrary().Count(), view.name, figures.steps,
                  figures.median, figures.mean, figures.worst, reference);
            Print("  of a step (median ms): the command %.3f, UpdateWindow+GdiFlush %.3f\n",
                  figures.command, figures.update);
            PrintStepBreakdown(window);
            TimeKeySteps(window, 1, 20);  // warm-up
            const KeyStepFigures keys = TimeKeySteps(window, 2, 300);
            Print(
                "  through the message loop (posted key down + up, loop run dry, median ms of "
                "%d steps): idle key (F9) %.3f, Page Down %.3f, Page Up %.3f; step to idle key "
                "%.2fx (target <= 1.50: %s)\n",
                keys.steps, keys.idle, keys.next, keys.previous, keys.ratio,
                keys.ratio <= 1.5 ? "met" : "NOT met");
        }
    }
    return 0;
}

// --- memory

void PrintFigures(const char* what, int icons, const ResourceFigures& figures,
                  const ResourceFigures& empty) {
    const double perIcon = icons > 0 ? 1.0 / icons : 0;
    Print("%-16s %6d %12.0f %8ld %8ld %12.0f %9.2f %9.2f", what, icons, figures.privateBytes,
          figures.gdiObjects, figures.userObjects,
          (figures.privateBytes - empty.privateBytes) * perIcon,
          static_cast<double>(figures.gdiObjects - empty.gdiObjects) * perIcon,
          static_cast<double>(figures.userObjects - empty.userObjects) * perIcon);
    if (figures.residentAnonymousBytes >= 0)
        Print(" %12.0f %12.0f", figures.residentAnonymousBytes,
              (figures.residentAnonymousBytes - empty.residentAnonymousBytes) * perIcon);
    Print("\n");
}

ResourceFigures Settled() {
    Pump();
    Sleep(50);
    Pump();
    return MeasureResources();
}

int Memory(const std::wstring& emptyFile, const std::vector<std::wstring>& files) {
    frmMain& window = StartWindow();
    // A first load and empty-out settles what the first use of each path allocates once
    // (the system's caches, the history's storage) before the empty state is measured.
    window.RunLoadSequence(files.front());
    window.RunLoadSequence(emptyFile);
    const ResourceFigures empty = Settled();
    Print(
        "MEMORY (main window, after each load; figures %s; per icon = above the empty "
        "state / icons; RssAnon: Linux's resident anonymous memory of the process, under Wine)\n",
        ResourceSource());
    Print("%-16s %6s %12s %8s %8s %12s %9s %9s%s\n", "state", "icons", "private B", "GDI", "USER",
          "B/icon", "GDI/icon", "USER/icon",
          empty.residentAnonymousBytes >= 0 ? "   RssAnon B  RssAnon/icon" : "");
    PrintFigures("empty (start)", 0, empty, empty);
    for (const std::wstring& file : files) {
        window.RunLoadSequence(file);
        PrintFigures(Narrow(FileNameOf(file)).c_str(), IconLibrary().Count(), Settled(), empty);
    }
    window.RunLoadSequence(emptyFile);
    const ResourceFigures after = Settled();
    PrintFigures("empty (after)", 0, after, empty);
    Print("back to empty: GDI %+ld, USER %+ld, private %+.0f B",
          after.gdiObjects - empty.gdiObjects, after.userObjects - empty.userObjects,
          after.privateBytes - empty.privateBytes);
    if (after.residentAnonymousBytes >= 0)
        Print(", resident anonymous %+.0f B",
              after.residentAnonymousBytes - empty.residentAnonymousBytes);
    Print("\n");
    return 0;
}

// --- soak

int Soak(const std::wstring& first, const std::wstring& second, int loads) {
    frmMain& window = StartWindow();
    constexpr int kWarmUp = 20;
    ResourceFigures baseline = MeasureResources();  // also settles ResourceSource()
    Print(
        "SOAK (%d loads alternating %s / %s; icon size, display size, colour, next icon and "
        "copy after each; figures %s)\n",
        loads, Narrow(FileNameOf(first)).c_str(), Narrow(FileNameOf(second)).c_str(),
        ResourceSource());
    Print("%8s %12s %8s %8s %10s\n", "loads", "private B", "GDI", "USER", "elapsed s");
    const double start = NowMs();
    for (int i = 0; i < loads; ++i) {
        window.RunLoadSequence(i % 2 ? second : first);
        window.mnuPopupFileIconSizeItem_Click(static_cast<std::int16_t>(i % 2));
        window.mnuPopupViewSizeItem_Click(static_cast<std::int16_t>(i % 3));
        window.mnuPopupViewBackColorItem_Click(static_cast<std::int16_t>(i % 16));
        window.mnuPopupViewNext_Click();
        window.mnuPopupEditCopy_Click();
        Pump();
        const int done = i + 1;
        if (done == kWarmUp || done % (loads / 4 > 0 ? loads / 4 : 1) == 0) {
            const ResourceFigures now = Settled();
            if (done == kWarmUp) baseline = now;
            Print("%8d %12.0f %8ld %8ld %10.1f\n", done, now.privateBytes, now.gdiObjects,
                  now.userObjects, (NowMs() - start) / 1000.0);
        }
    }
    const ResourceFigures end = Settled();
    Print("after warm-up (%d loads) -> end: GDI %+ld, USER %+ld, private %+.0f B\n", kWarmUp,
          end.gdiObjects - baseline.gdiObjects, end.userObjects - baseline.userObjects,
          end.privateBytes - baseline.privateBytes);
    return 0;
}

int Run(int argc, wchar_t** argv) {
    if (argc < 3) {
        Print("usage: bench_window step FILE... | memory EMPTY FILE... | soak A B LOADS\n");
        return 2;
    }
    const std::wstring command = argv[1];
    std::vector<std::wstring> args(argv + 2, argv + argc);
    try {
        if (command == L"step") return Step(args);
        if (command == L"memory" && args.size() >= 2)
            return Memory(args.front(), std::vector<std::wstring>(args.begin() + 1, args.end()));
        if (command == L"soak" && args.size() == 3)
            return Soak(args[0], args[1], _wtoi(args[2].c_str()));
    } catch (const RaisedError& error) {
        Print("error %ld: %s\n", static_cast<long>(error.Number),
              Narrow(error.Description).c_str());
        return 1;
    }
    Print("bad arguments\n");
    return 2;
}

}  // namespace
}  // namespace tavolin::bench

int wmain(int argc, wchar_t** argv) {
    const HRESULT ole = OleInitialize(nullptr);
    int status = 0;
    {
        tavolin::Program program;
        tavolin::bench::gProgram = &program;
        status = tavolin::bench::Run(argc, argv);
        tavolin::bench::gProgram = nullptr;
    }
    if (SUCCEEDED(ole)) OleUninitialize();
    return status;
}
