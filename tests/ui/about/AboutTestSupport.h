// Helpers of the about box tests: the marker program, registry values, a test owner window.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace tavolin::test {

// about_marker.exe, built beside this test exe.
std::wstring MarkerProgram();

// One start of a copy of the marker, as it logged it.
struct MarkerStart {
    int show = -1;  // STARTUPINFO.wShowWindow, -1 when not given
    std::wstring commandLine;
};

// The starts logged by the marker copy at `exe` so far.
std::vector<MarkerStart> MarkerStarts(const std::wstring& exe);

// Pumps messages until the copy at `exe` has logged `count` starts or `timeoutMs` passed.
std::vector<MarkerStart> WaitForMarkerStarts(const std::wstring& exe, std::size_t count,
                                             int timeoutMs = 15000);

// Writes a value (creating its key); `bytes` is the data exactly as stored.
void SetRegistryValue(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type,
                      const void* bytes, DWORD size);
// A text value with its terminating NUL (embedded NULs kept).
void SetRegistryText(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type,
                     std::wstring_view text);
// A text value stored without any terminating NUL.
void SetRegistryUnended(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type,
                        std::wstring_view text);
void SetRegistryDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD value);

// A plain visible top-level window to own the box, at a known place.
class OwnerWindow {
  public:
    OwnerWindow(int x, int y, int width, int height);
    ~OwnerWindow();
    OwnerWindow(const OwnerWindow&) = delete;
    OwnerWindow& operator=(const OwnerWindow&) = delete;
    HWND Hwnd() const { return hwnd_; }

  private:
    HWND hwnd_ = nullptr;
};

// Closes every dialog of the thread if the test is still waiting after `ms`, so a box that
// failed to close fails the test instead of hanging it.
class Watchdog {
  public:
    explicit Watchdog(int ms);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    bool Fired() const;

  private:
    UINT_PTR timer_ = 0;
};

}  // namespace tavolin::test
