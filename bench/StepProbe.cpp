// A step and a display-size change, timed from outside: this program starts Tavolin on a file
// and the same-work reference (bench_samework) as processes of their own, posts their keys and
// commands to them as the system queues a key press, and watches each one's window thread as
// Linux counts it: its state and the CPU time it has run (/proc/PID/task/TID/stat and
// schedstat, read with pread on handles kept open). Neither program carries any code of the
// benchmark's, and nothing in them competes with what they do.
//
// A press is over ("until idle") when the thread has run since it was posted and then sleeps
// for kQuietMs without running again: the time is that of its last stop. Wine puts a window's
// changed pixels on the X screen when the thread starts waiting for input, so this is also
// when the step's pixels leave the program. The CPU time the thread ran for the press is
// printed beside it: the kernel's own count, which the machine's load moves far less than
// the wall-clock time.
//
// usage: bench_step [--steps N] [--slot MS] [--burst N] TAVOLIN_EXE SAMEWORK_EXE FILE
//   --steps: Page Down presses (then as many Page Up) per program and pace (default 60)
//   --slot: the time given to each press at a person's pace (default 50 ms: each program is
//           pressed every 2 x slot, the other program's press between)
//   --burst: presses 10 ms apart in one go on one program (default 10)
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "common/Win32Handles.h"
#include "ui/main/frmMainMenu.h"

namespace tavolin::bench {
namespace {

constexpr double kQuietMs = 2.0;
constexpr double kBackToBackMs = 10.0;

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// A file of /proc kept open and read again from its start: no wineserver call per read.
class HostFile {
  public:
    explicit HostFile(const std::wstring& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~HostFile() {
        if (Open()) CloseHandle(handle_);
    }
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    bool Open() const { return handle_ != INVALID_HANDLE_VALUE; }
    std::string Read() const {
        char buffer[1024];
        DWORD got = 0;
        OVERLAPPED at{};
        if (!Open() || !ReadFile(handle_, buffer, sizeof(buffer) - 1, &got, &at)) return {};
        return std::string(buffer, got);
    }

  private:
    HANDLE handle_;
};

struct ThreadSample {
    std::uint64_t ranNs = 0;  // CPU time the thread has run
    char state = '?';         // R running or runnable, S sleeping, ...
};

// One Linux thread of a program: its state and the CPU time it has run.
class ThreadWatch {
  public:
    explicit ThreadWatch(const std::wstring& taskFolder)
        : stat_(taskFolder + L"\\stat"), schedstat_(taskFolder + L"\\schedstat") {}
    bool Open() const { return stat_.Open() && schedstat_.Open(); }
    ThreadSample Read() const {
        ThreadSample sample;
        sample.ranNs = std::strtoull(schedstat_.Read().c_str(), nullptr, 10);
        // "pid (name) S ...": the name may hold blanks and brackets; the state follows the
        // last closing bracket.
        const std::string stat = stat_.Read();
        const std::size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size()) sample.state = stat[close + 2];
        return sample;
    }

  private:
    HostFile stat_;
    HostFile schedstat_;
};

// The Linux process folder (Z:\proc\PID) of a started program: its command line's first word
// names the executable, the rest is its arguments as given.
std::wstring LinuxProcessOf(const std::wstring& exe, const std::vector<std::wstring>& arguments) {
    std::string wanted;
    for (const std::wstring& word : arguments) wanted += (wanted.empty() ? "" : " ") + Narrow(word);
    const std::string exeName = Narrow(Lower(FileNameOf(exe)));
    return LinuxProcessFolder([&](const std::string& found, const std::string& args) {
        std::string name = found;
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return args == wanted && name.size() >= exeName.size() &&
               name.compare(name.size() - exeName.size(), exeName.size(), exeName) == 0;
    });
}

std::vector<std::wstring> TasksOf(const std::wstring& processFolder) {
    std::vector<std::wstring> tasks;
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileW((processFolder + L"\\task\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return tasks;
    do {
        if (entry.cFileName[0] >= L'0' && entry.cFileName[0] <= L'9')
            tasks.push_back(processFolder + L"\\task\\" + entry.cFileName);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return tasks;
}

std::uint64_t RanNs(const std::wstring& taskFolder) {
    return std::strtoull(ReadHostFile(taskFolder + L"\\schedstat").c_str(), nullptr, 10);
}

// One program under test.
struct Target {
    const char* name = "";
    UniqueHandle process;
    DWORD processId = 0;
    HWND top = nullptr;
    HWND status = nullptr;
    HWND keys = nullptr;  // where its key presses are posted: its focused window
    std::wstring linuxProcess;
    std::unique_ptr<ThreadWatch> watch;  // its window thread
};

// The status line: the STATIC child whose text reads "n/N".
BOOL CALLBACK FindStatus(HWND window, LPARAM context) {
    HWND& found = *reinterpret_cast<HWND*>(context);
    wchar_t name[32] = {}, text[64] = {};
    GetClassNameW(window, name, 32);
    GetWindowTextW(window, text, 64);
    if (_wcsicmp(name, L"Static") != 0 || !std::wcschr(text, L'/')) return TRUE;
    found = window;
    return FALSE;
}

std::wstring Quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
}

// Starts the program and waits until its window shows a status line; false after 30 s.
bool Start(Target& target, const std::wstring& exe, const std::vector<std::wstring>& arguments) {
    std::wstring commandLine = Quoted(exe);
    for (const std::wstring& word : arguments) commandLine += L" " + Quoted(word);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        Print("cannot start %s (%lu)\n", Narrow(exe).c_str(), GetLastError());
        return false;
    }
    CloseHandle(started.hThread);
    target.process.reset(started.hProcess);
    target.processId = started.dwProcessId;
    const double start = NowMs();
    while (NowMs() - start < 30000 && !target.status) {
        Sleep(20);
        target.top = TopWindowOf(target.processId);
        if (target.top)
            EnumChildWindows(target.top, &FindStatus, reinterpret_cast<LPARAM>(&target.status));
    }
    if (!target.status) {
        Print("%s showed no status line\n", target.name);
        return false;
    }
    Sleep(500);  // the start settles: the drop target, the first reading ahead
    GUITHREADINFO gui{};
    gui.cbSize = sizeof(gui);
    const DWORD thread = GetWindowThreadProcessId(target.top, nullptr);
    target.keys = GetGUIThreadInfo(thread, &gui) && gui.hwndFocus ? gui.hwndFocus : target.top;
    target.linuxProcess = LinuxProcessOf(exe, arguments);
    if (target.linuxProcess.empty()) {
        Print("%s: its Linux process was not found\n", target.name);
        return false;
    }
    return true;
}

void Stop(Target& target) {
    if (target.top) PostMessageW(target.top, WM_CLOSE, 0, 0);
    if (target.process && WaitForSingleObject(target.process.get(), 10000) != WAIT_OBJECT_0)
        TerminateProcess(target.process.get(), 1);
    target.process.reset();
}

void PostKey(HWND window, WPARAM key) {
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC))
                        << 16;
    const LPARAM extended = LPARAM{1} << 24;
    const LPARAM released = (LPARAM{1} << 30) | (LPARAM{1} << 31);
    PostMessageW(window, WM_KEYDOWN, key, 1 | scan | extended);
    PostMessageW(window, WM_KEYUP, key, 1 | scan | extended | released);
}

struct Timed {
    double idle = -1;  // ms from the post until the thread stopped, -1: not within the limit
    double cpu = 0;    // ms the thread ran for it
};

// Posts (the caller's `post`) and watches the thread until it has run and then slept for
// kQuietMs, at most `limitMs` after the post.
template <typename Post>
Timed TimeFromOutside(const ThreadWatch& watch, Post&& post, double limitMs) {
    const ThreadSample before = watch.Read();
    const double start = NowMs();
    post();
    std::uint64_t ran = before.ranNs;
    double stoppedAt = -1;
    Timed timed;
    for (;;) {
        const ThreadSample now = watch.Read();
        const double at = NowMs();
        if (now.ranNs != ran) {
            ran = now.ranNs;
            stoppedAt = at;
        }
        if (stoppedAt >= 0 && now.state == 'S' && at - stoppedAt >= kQuietMs) {
            timed.idle = stoppedAt - start;
            break;
        }
        if (at - start >= limitMs) break;
    }
    timed.cpu = static_cast<double>(ran - before.ranNs) / 1e6;
    return timed;
}

void WaitUntil(double at) {
    while (at - NowMs() > 2) Sleep(1);
    while (NowMs() < at) {
    }
}

// The thread of the program that runs its window: the one that ran most for a few presses.
bool PickWindowThread(Target& target) {
    const std::vector<std::wstring> tasks = TasksOf(target.linuxProcess);
    std::vector<std::uint64_t> before;
    for (const std::wstring& task : tasks) before.push_back(RanNs(task));
    for (const WPARAM key : {VK_NEXT, VK_NEXT, VK_NEXT, VK_PRIOR, VK_PRIOR, VK_PRIOR}) {
        PostKey(target.keys, key);
        Sleep(60);
    }
    std::size_t best = tasks.size();
    std::uint64_t most = 0;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const std::uint64_t ran = RanNs(tasks[i]) - before[i];
        if (ran > most) {
            most = ran;
            best = i;
        }
    }
    if (best == tasks.size()) return false;
    target.watch = std::make_unique<ThreadWatch>(tasks[best]);
    return target.watch->Open();
}

// Paired figures of the program against its reference.
struct Pairs {
    std::vector<double> idle[2], cpu[2], idleRatio, cpuRatio;
    int lost = 0;
    void Add(const Timed& program, const Timed& reference) {
        if (program.idle < 0 || reference.idle < 0) {
            ++lost;
            return;
        }
        idle[0].push_back(program.idle);
        idle[1].push_back(reference.idle);
        cpu[0].push_back(program.cpu);
        cpu[1].push_back(reference.cpu);
        idleRatio.push_back(program.idle / reference.idle);
        if (reference.cpu > 0) cpuRatio.push_back(program.cpu / reference.cpu);
    }
    void PrintLine(const char* what, double target) const {
        const double ratio = Median(idleRatio);
        Print(
            "  %-34s n %4zu  until idle %7.3f vs %7.3f ms, %5.2fx (target <= %.2f: %s); CPU %6.3f "
            "vs %6.3f ms, %5.2fx%s\n",
            what, idleRatio.size(), Median(idle[0]), Median(idle[1]), ratio, target,
            ratio <= target ? "met" : "NOT met", Median(cpu[0]), Median(cpu[1]), Median(cpuRatio),
            lost ? (" (" + std::to_string(lost) + " presses not idle in time, left out)").c_str()
                 : "");
    }
};

Timed Press(const Target& target, WPARAM key, double limitMs) {
    return TimeFromOutside(
        *target.watch, [&] { PostKey(target.keys, key); }, limitMs);
}

// A person's pace: one press on each program per round, in turn (the order alternates), each
// given `slotMs`, so that each program rests 2 x slot between its presses and does its idle
// work then.
Pairs PersonsPace(const Target& program, const Target& reference, int steps, double slotMs) {
    Pairs pairs;
    int round = 0;
    for (const WPARAM key : {WPARAM{VK_NEXT}, WPARAM{VK_PRIOR}}) {
        for (int i = 0; i < steps; ++i, ++round) {
            Timed times[2];
            for (int turn = 0; turn < 2; ++turn) {
                const int who = (turn + round) % 2;
                const double start = NowMs();
                times[who] = Press(who == 0 ? program : reference, key, slotMs - kQuietMs);
                WaitUntil(start + slotMs);
            }
            pairs.Add(times[0], times[1]);
        }
    }
    return pairs;
}

// Presses 10 ms apart: bursts of `burst` presses on one program, then on the other (the order
// alternates), a rest of 5 x slot before each burst; press i of one burst is paired with press i
// of the other's. The first press of a burst follows a rest and is left out.
Pairs BackToBack(const Target& program, const Target& reference, int steps, int burst,
                 double slotMs) {
    Pairs pairs;
    int round = 0;
    for (const WPARAM key : {WPARAM{VK_NEXT}, WPARAM{VK_PRIOR}}) {
        for (int done = 0; done + burst <= steps; done += burst, ++round) {
            std::vector<Timed> times[2];
            for (int turn = 0; turn < 2; ++turn) {
                const int who = (turn + round) % 2;
                WaitUntil(NowMs() + 5 * slotMs);
                const double start = NowMs();
                for (int i = 0; i < burst; ++i) {
                    const double at = start + i * kBackToBackMs;
                    WaitUntil(at);
                    times[who].push_back(Press(who == 0 ? program : reference, key,
                                               at + kBackToBackMs - 0.2 - NowMs()));
                }
            }
            for (int i = 1; i < burst; ++i) pairs.Add(times[0][i], times[1][i]);
        }
    }
    return pairs;
}

// The display-size change from 96 to 160 and back: the program's menu command (posted as the
// menu's WM_COMMAND) beside the reference's same resize and redraw, in turn, `rounds` times
// each way.
Pairs SizeChanges(const Target& program, const Target& reference, int rounds, double slotMs) {
    Pairs pairs;
    for (int round = 0; round < 2 * rounds; ++round) {
        const bool larger = round % 2 == 0;
        const UINT command =
            frmMainMenu::CommandId(Element(MenuItem::mnuPopupViewSizeItem, larger ? 2 : 0));
        Timed times[2];
        for (int turn = 0; turn < 2; ++turn) {
            const int who = (turn + round / 2) % 2;
            const Target& target = who == 0 ? program : reference;
            const WPARAM id = who == 0 ? command : (larger ? 160 : 96);
            const double start = NowMs();
            times[who] = TimeFromOutside(
                *target.watch, [&] { PostMessageW(target.top, WM_COMMAND, id, 0); },
                4 * slotMs - kQuietMs);
            WaitUntil(start + 4 * slotMs);
        }
        pairs.Add(times[0], times[1]);
    }
    return pairs;
}

std::string LoadAverage() {
    const std::string text = ReadHostFile(L"Z:\\proc\\loadavg");
    std::size_t end = 0;
    for (int fields = 0; fields < 3 && end != std::string::npos; ++fields)
        end = text.find(' ', end + (fields ? 1 : 0));
    return text.substr(0, end);
}

int Run(int argc, wchar_t** argv) {
    int steps = 60, burst = 10;
    double slotMs = 50;
    std::vector<std::wstring> args;
    for (int i = 1; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--steps") == 0 && i + 1 < argc)
            steps = _wtoi(argv[++i]);
        else if (std::wcscmp(argv[i], L"--slot") == 0 && i + 1 < argc)
            slotMs = _wtof(argv[++i]);
        else if (std::wcscmp(argv[i], L"--burst") == 0 && i + 1 < argc)
            burst = _wtoi(argv[++i]);
        else
            args.emplace_back(argv[i]);
    }
    if (args.size() != 3 || steps < 2 || burst < 2) {
        Print(
            "usage: bench_step [--steps N] [--slot MS] [--burst N] TAVOLIN_EXE SAMEWORK_EXE "
            "FILE\n");
        return 2;
    }
    Target program, reference;
    program.name = "Tavolin";
    reference.name = "same-work reference";
    int status = 1;
    if (Start(program, args[0], {args[2]})) {
        SetWindowPos(program.top, nullptr, 20, 20, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        wchar_t text[64] = {};
        GetWindowTextW(program.status, text, 64);
        const wchar_t* slash = std::wcschr(text, L'/');
        const int count = slash ? _wtoi(slash + 1) : 0;
        const HWND display = DisplayBoxOf(program.top);
        RECT area{};
        if (display) GetClientRect(display, &area);
        RECT outer{};
        GetWindowRect(program.top, &outer);
        // To the right, with room for the program's window to grow to the largest display.
        const std::wstring left = std::to_wstring(outer.right + 120);
        if (count > 1 && area.right > 0 &&
            Start(reference, args[1],
                  {std::to_wstring(count), std::to_wstring(area.right), left, L"20"}) &&
            PickWindowThread(program) && PickWindowThread(reference)) {
            steps = std::min(steps, count - 1);
            Print(
                "STEP AND DISPLAY SIZE FROM OUTSIDE (%s, %d icons, display %d px; each program a "
                "process of its own, timed by its window thread's state and CPU time as Linux "
                "counts them; until idle = from the post until the thread stops for %.0f ms; "
                "ratios = medians of the paired ratios; load average %s)\n",
                Narrow(FileNameOf(args[2])).c_str(), count, static_cast<int>(area.right), kQuietMs,
                LoadAverage().c_str());
            PersonsPace(program, reference, std::min(steps, 10), slotMs);  // warm-up
            PersonsPace(program, reference, steps, slotMs).PrintLine("step, a person's pace", 1.2);
            BackToBack(program, reference, steps, burst, slotMs)
                .PrintLine("step, presses 10 ms apart", 1.2);
            SizeChanges(program, reference, std::max(9, steps / 4), slotMs)
                .PrintLine("display size 96 <-> 160", 1.1);
            Print("  (load average at the end %s)\n", LoadAverage().c_str());
            status = 0;
        }
    }
    Stop(reference);
    Stop(program);
    return status;
}

}  // namespace
}  // namespace tavolin::bench

int wmain(int argc, wchar_t** argv) {
    return tavolin::bench::Run(argc, argv);
}
