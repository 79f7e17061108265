#pragma once
// A rectangle's sides, as the window tests measure them.
#include <windows.h>

namespace tavolin::test {

inline int Width(const RECT& r) {
    return r.right - r.left;
}
inline int Height(const RECT& r) {
    return r.bottom - r.top;
}

}  // namespace tavolin::test
