// Small wrappers of system calls that the windows use.
#pragma once

#include <windows.h>

#include <string>

namespace tavolin {

// `path` shortened with "..." so that it fits `width` pixels in the font selected into
// `hdc`. Raises ErrApiCallFailed when the system leaves no usable text.
std::wstring CompactPathForMenu(HDC hdc, const std::wstring& path, int width);

}  // namespace tavolin
