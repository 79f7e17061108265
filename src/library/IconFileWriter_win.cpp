/*
 * Encodes the icon completely in memory before the path is touched, so an icon that cannot be
 * encoded leaves the disk unchanged.
 */
#include "library/IconFileWriter_win.h"

#include <cstdint>
#include <vector>

#include "common/MessageTexts.h"
#include "common/RaisedError.h"
#include "common/WholeFile.h"
#include "common/mdlAPIBase.h"
#include "library/IconPixelsReader_win.h"

namespace tavolin {

void SaveIconFile(HICON icon, const std::wstring& path) {
    const IconPixels pixels = ReadIconPixels(icon).pixels;
    std::vector<std::uint8_t> file;
    try {
        // The default argument gives icons without alpha that of their mask.
        file = WriteIconFile(pixels);
    } catch (const IconWriteError&) {
        // Larger than 256 pixels: no .ico entry can describe it.
        RaiseApiError(0, kNoIconText);
    }
    WriteWholeFile(path, file);
}

}  // namespace tavolin
