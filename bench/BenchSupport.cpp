#include "BenchSupport.h"

#include "library/HandleBudget_win.h"

#include <psapi.h>
#include <shellapi.h>
#include <winternl.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <utility>

namespace tavolin::bench {

namespace {

double CountPrivateBytes() {
    double total = 0;
    MEMORY_BASIC_INFORMATION region{};
    const char* address = nullptr;
    while (VirtualQuery(address, &region, sizeof(region)) == sizeof(region)) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            total += static_cast<double>(region.RegionSize);
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= address) break;
        address = next;
    }
    return total;
}

bool gCounted = false;

bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The arguments of this process after its name, as one UTF-8 text with blanks between.
std::string OwnArguments() {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::string joined;
    for (int i = 1; words && i < count; ++i) joined += (i > 1 ? " " : "") + Narrow(words[i]);
    LocalFree(words);
    return joined;
}

// This process's Linux process folder. Under Wine /proc/self names the wineserver, which
// opens files for its clients, so the folder is found by its command line.
std::wstring OwnLinuxProcessFolder() {
    static const std::wstring folder = [] {
        const std::string arguments = OwnArguments();
        return LinuxProcessFolder([&arguments](const std::string&, const std::string& found) {
            return found == arguments;
        });
    }();
    return folder;
}

BOOL CALLBACK FindTop(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<std::pair<DWORD, HWND>*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search.first || !IsWindowVisible(window)) return TRUE;
    search.second = window;
    return FALSE;
}

BOOL CALLBACK FindDisplay(HWND window, LPARAM context) {
    HWND& display = *reinterpret_cast<HWND*>(context);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (std::wcscmp(name, L"TavolinPictureBox") != 0 || !IsWindowVisible(window)) return TRUE;
    RECT rect{}, best{};
    GetClientRect(window, &rect);
    if (display) GetClientRect(display, &best);
    if (!display || rect.right * rect.bottom < best.right * best.bottom) display = window;
    return TRUE;
}

double ResidentAnonymousBytes() {
    const std::wstring folder = OwnLinuxProcessFolder();
    if (folder.empty()) return -1;
    const std::string status = ReadHostFile(folder + L"\\status");
    const std::size_t field = status.find("RssAnon:");
    if (field == std::string::npos) return -1;
    return std::strtod(status.c_str() + field + 8, nullptr) * 1024.0;  // the figure is in kB
}

}  // namespace

double NowMs() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / frequency;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

ResourceFigures MeasureResources() {
    ResourceFigures figures;
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof(memory);
    if (GetProcessMemoryInfo(GetCurrentProcess(),
                             reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof(memory)) &&
        memory.PrivateUsage != 0) {
        figures.privateBytes = static_cast<double>(memory.PrivateUsage);
    } else {
        figures.privateBytes = CountPrivateBytes();
        gCounted = true;
    }
    // The program's own counts: GetGuiResources where it answers, else counted.
    const HandleCounts handles = HandlesInUse();
    figures.gdiObjects = static_cast<long>(handles.gdi);
    figures.userObjects = static_cast<long>(handles.user);
    if (GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS) == 0) gCounted = true;
    if (UnderWine()) figures.residentAnonymousBytes = ResidentAnonymousBytes();
    return figures;
}

const char* ResourceSource() {
    return gCounted ? "counted (GetGuiResources/PrivateUsage unanswered)" : "system";
}

void Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}

std::string Narrow(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(),
                            size, nullptr, nullptr);
    return out;
}

std::string ReadHostFile(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string text(16384, '\0');
    DWORD got = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
    CloseHandle(file);
    text.resize(got);
    return text;
}

std::wstring LinuxProcessFolder(
    const std::function<bool(const std::string& name, const std::string& arguments)>& matches) {
    std::wstring found;
    int count = 0;
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileW(L"Z:\\proc\\*", &entry);
    if (find == INVALID_HANDLE_VALUE) return found;
    do {
        if (entry.cFileName[0] < L'0' || entry.cFileName[0] > L'9') continue;
        const std::wstring candidate = std::wstring(L"Z:\\proc\\") + entry.cFileName;
        std::string line = ReadHostFile(candidate + L"\\cmdline");
        const std::size_t first = line.find('\0');
        if (first == std::string::npos) continue;
        const std::string name = line.substr(0, first);
        line = line.substr(first + 1);
        while (!line.empty() && line.back() == '\0') line.pop_back();
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (matches(name, line)) {
            found = candidate;
            ++count;
        }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return count == 1 ? found : std::wstring();
}

HWND TopWindowOf(DWORD process) {
    std::pair<DWORD, HWND> search{process, nullptr};
    EnumWindows(&FindTop, reinterpret_cast<LPARAM>(&search));
    return search.second;
}

HWND DisplayBoxOf(HWND top) {
    HWND display = nullptr;
    if (top) EnumChildWindows(top, &FindDisplay, reinterpret_cast<LPARAM>(&display));
    return display;
}

std::wstring FileNameOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace tavolin::bench
