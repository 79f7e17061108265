#include "AboutTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/ModalScript.h"
#include "support/TestHelpers.h"

namespace tavolin::test {

std::wstring MarkerProgram() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    return path.substr(0, path.find_last_of(L'\\') + 1) + L"about_marker.exe";
}

std::vector<MarkerStart> MarkerStarts(const std::wstring& exe) {
    std::vector<MarkerStart> starts;
    const std::wstring log = exe + L".log";
    // The marker appends one UTF-16 line per start.
    const ByteVec bytes = ReadAll(log);
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find(L'\n', begin)) != std::wstring::npos; begin = end + 1) {
        const std::wstring line = text.substr(begin, end - begin);
        const std::size_t bar = line.find(L'|');
        if (bar == std::wstring::npos) continue;
        starts.push_back({std::stoi(line.substr(0, bar)), line.substr(bar + 1)});
    }
    return starts;
}

std::vector<MarkerStart> WaitForMarkerStarts(const std::wstring& exe, std::size_t count,
                                             int timeoutMs) {
    PumpUntil([&] { return MarkerStarts(exe).size() >= count; }, timeoutMs);
    return MarkerStarts(exe);
}

void SetRegistryValue(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type,
                      const void* bytes, DWORD size) {
    HKEY opened = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr),
        ERROR_SUCCESS);
    const LSTATUS status =
        RegSetValueExW(opened, name.c_str(), 0, type, static_cast<const BYTE*>(bytes), size);
    RegCloseKey(opened);
    ASSERT_EQ(status, ERROR_SUCCESS);
}

void SetRegistryText(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type,
                     std::wstring_view text) {
    const std::wstring data(text);  // c_str() adds the terminating NUL
    SetRegistryValue(root, key, name, type, data.c_str(),
                     static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

void SetRegistryUnended(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type,
                        std::wstring_view text) {
    // RegSetValueExW counts a forgotten NUL itself when one follows the data in memory (NT
    // does this, and Wine with it), so what follows here is not a NUL.
    const std::wstring data = std::wstring(text) + L'X';
    SetRegistryValue(root, key, name, type, data.c_str(),
                     static_cast<DWORD>(text.size() * sizeof(wchar_t)));
}

void SetRegistryDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD value) {
    SetRegistryValue(root, key, name, REG_DWORD, &value, sizeof(value));
}

namespace {

constexpr wchar_t kOwnerClass[] = L"TavolinAboutTestOwner";

void RegisterOwnerClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kOwnerClass;
    RegisterClassExW(&wc);  // a second registration fails harmlessly
}

bool gWatchdogFired = false;

void CALLBACK OnWatchdog(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    gWatchdogFired = true;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM) -> BOOL {
            if (ClassNameOf(hwnd) == L"#32770") PostMessageW(hwnd, WM_CLOSE, 0, 0);
            return TRUE;
        },
        0);
}

}  // namespace

OwnerWindow::OwnerWindow(int x, int y, int width, int height) {
    RegisterOwnerClass();
    hwnd_ =
        CreateWindowExW(0, kOwnerClass, L"about test owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y,
                        width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    PumpMessages(50);
}

OwnerWindow::~OwnerWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
}

Watchdog::Watchdog(int ms) {
    gWatchdogFired = false;
    timer_ = SetTimer(nullptr, 0, static_cast<UINT>(ms), &OnWatchdog);
}

Watchdog::~Watchdog() {
    if (!gWatchdogFired) KillTimer(nullptr, timer_);
}

bool Watchdog::Fired() const {
    return gWatchdogFired;
}

}  // namespace tavolin::test
