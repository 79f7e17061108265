// What every benchmark program shares: a clock, medians, the process's resource figures and
// plain-text output.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tavolin::bench {

// Milliseconds on the performance counter.
double NowMs();

// The median of `values` (the mean of the middle two for an even count); 0 for none.
double Median(std::vector<double> values);

// The resource figures of this process. Each comes from the documented call where the
// system answers it; Wine answers GetGuiResources with ERROR_CALL_NOT_IMPLEMENTED and
// PrivateUsage with 0, so there the figures are counted directly: private bytes as the
// committed private pages, GDI objects from the process's GDI handle table, USER objects as
// this process's windows, menus, icons and cursors.
struct ResourceFigures {
    double privateBytes = 0;
    long gdiObjects = 0;
    long userObjects = 0;
    // Under Wine: the process's resident anonymous memory as Linux counts it (RssAnon of
    // /proc/self/status), which also holds what Wine allocates for GDI objects outside the
    // address space's private pages. -1 elsewhere.
    double residentAnonymousBytes = -1;
};
ResourceFigures MeasureResources();
// Where the figures came from: "system" or "counted".
const char* ResourceSource();

// printf to stdout, flushed at once (the runs are long; the script shows progress).
void Print(const char* format, ...);

// A wide path as UTF-8, for printing.
std::string Narrow(const std::wstring& text);

// The file name part of a path.
std::wstring FileNameOf(const std::wstring& path);

// The text of a file of the host (under Wine: Z:\proc\...), at most 16 KB; empty when it
// cannot be read.
std::string ReadHostFile(const std::wstring& path);

// Under Wine: the Linux process folder (Z:\proc\PID) whose command line `matches`, given its
// first word (the executable as Wine names it) and the rest joined by blanks (the arguments,
// which Wine sets to the Windows process's own); empty unless exactly one matches.
std::wstring LinuxProcessFolder(
    const std::function<bool(const std::string& name, const std::string& arguments)>& matches);

// The first visible top-level window of `process`; null when it has none yet.
HWND TopWindowOf(DWORD process);

// The display of a Tavolin window: the smallest visible picture box below `top`; null when
// there is none.
HWND DisplayBoxOf(HWND top);

}  // namespace tavolin::bench
