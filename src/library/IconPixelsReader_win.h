// The pixels of an icon handle as the system holds them: the one reader behind saving an
// icon and drawing it.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>

#include "library/IconFileWriter.h"

namespace tavolin {

struct IconHandlePixels {
    // Top-down 32-bit BGRA colour and the AND mask (a set bit is transparent).
    IconPixels pixels;
    // The icon has no colour bitmap. Its colour is then the XOR image, white or black with
    // alpha 0, and a white pixel under a set mask bit inverts what lies behind it.
    bool monochrome = false;
};

// Raises ErrApiCallFailed ("アイコンを取得できませんでした。") for no icon or one whose
// bitmaps the system cannot give.
IconHandlePixels ReadIconPixels(HICON icon);

// The same for work that may wait: `stop` is asked before each step of the read (taking the
// icon's bitmaps, reading the colour, reading the mask), and the read gives up, with nothing,
// as soon as it answers true.
std::optional<IconHandlePixels> ReadIconPixelsUnless(HICON icon, const std::function<bool()>& stop);

}  // namespace tavolin
