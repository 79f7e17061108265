// The display sizes the viewer offers: 96, 128 and 160 pixels square, 96 + 32 * i.
#pragma once

namespace tavolin {

inline constexpr int kDisplaySizeCount = 3;

// The side of display size `index` in pixels (the size commands' arithmetic, for any index).
constexpr int DisplaySize(int index) {
    return 96 + 32 * index;
}

// The size each run starts with, and the one the window sets while it initialises (both
// through clsTavolinSettings::ResetDisplaySize).
inline constexpr int kDefaultDisplaySize = DisplaySize(0);

}  // namespace tavolin
