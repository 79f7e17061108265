// The system's extraction of one icon of a file at one size, in a process of its own, for the
// conformance test to ask the system about files it may fault on: wmain PATH INDEX SIZE OUT
// writes what the extraction gave (a shot of no icon when it gave none) to OUT and returns 0;
// a fault ends the process with another status.
#include <windows.h>

#include <cwchar>

#include "library/IconPixels.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) return 2;
    const int index = static_cast<int>(std::wcstol(argv[2], nullptr, 10));
    const int size = static_cast<int>(std::wcstol(argv[3], nullptr, 10));
    HICON icon = nullptr;
    UINT id = 0;
    tavolin::test::Shot shot;
    if (PrivateExtractIconsW(argv[1], index, size, size, &icon, &id, 1, 0) == 1 && icon) {
        shot = tavolin::test::ShotOfIcon(icon);
        DestroyIcon(icon);
    }
    return tavolin::test::WriteShot(argv[4], shot) ? 0 : 3;
}
