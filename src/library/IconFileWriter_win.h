// The Win32 side of the icon file writer: saving an icon handle as a .ico file.
#pragma once

#include <windows.h>

#include <string>

#include "library/IconFileWriter.h"

namespace tavolin {

// Writes `icon` as a .ico file at `path`, exactly that path; the file appears whole or not
// at all (WriteWholeFile). Its pixels are those ReadIconPixels gives. Raises
// ErrApiCallFailed ("アイコンを取得できませんでした。") for no icon or one that no .ico can
// hold, and the file error of a path that cannot be written; a file that was at `path` is
// then left as it was.
void SaveIconFile(HICON icon, const std::wstring& path);

}  // namespace tavolin
