// The font both windows show their texts in, and the colour values of the settings as GDI
// takes them.
#pragma once

#include <windows.h>

#include <cstdint>

#include "common/Win32Handles.h"
#include "ui/shared/WindowDpi.h"

namespace tavolin {

// "MS UI Gothic", 9 point, Japanese character set; the system substitutes a Japanese face
// where that one is missing. Null when the system could make no font at all. Its size is
// for a window at `dpi` (0: the screen's).
inline UniqueFont CreateUiFont(int dpi = 0) {
    if (dpi <= 0) dpi = static_cast<int>(ScreenDpi());
    return UniqueFont(CreateFontW(-MulDiv(9, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                  SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                  DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS UI Gothic"));
}

// A colour value with the top bit set names a system colour by its low byte
// (0x8000000F is the button face); any other is 0x00BBGGRR.
inline COLORREF ResolveColor(std::uint32_t value) {
    if (value & 0x80000000u) return GetSysColor(static_cast<int>(value & 0xFFu));
    return static_cast<COLORREF>(value & 0xFFFFFFu);
}

}  // namespace tavolin
