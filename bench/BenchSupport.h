// What every benchmark program shares: a clock, medians, the process's resource figures and
// plain-text output.
#pragma once

#include <windows.h>

#include <cstddef>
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

}  // namespace tavolin::bench
