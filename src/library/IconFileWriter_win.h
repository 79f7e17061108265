// The Win32 side of the icon file writer: the pixels of an icon handle, and saving one.
#pragma once

#include <windows.h>

#include <string>

#include "library/IconFileWriter.h"

namespace tavolin {

// The colour (32-bit BGRA, top-down) and AND mask of `icon`, as the system holds them.
// A monochrome icon (no colour bitmap) gives black and white pixels. Raises
// ErrApiCallFailed when the system cannot give them.
IconPixels ReadIconPixels(HICON icon);

// Writes `icon` as a .ico file at `path`, exactly that path; the file appears whole or not
// at all (WriteWholeFile). Raises ErrApiCallFailed ("アイコンを取得できませんでした。")
// for no icon or one that no .ico can hold, and the file error of a path that cannot be
// written; a file that was at `path` is then left as it was.
void SaveIconFile(HICON icon, const std::wstring& path);

}  // namespace tavolin
