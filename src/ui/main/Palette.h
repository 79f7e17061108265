// The standard sixteen-colour palette the background colour is chosen from.
#pragma once

#include <cstdint>
#include <string_view>

namespace tavolin {

inline constexpr int kPaletteSize = 16;

// The colour value (0x00BBGGRR) of palette entry `n`, 0 to 15; raises error 9 otherwise.
std::uint32_t PaletteColor(int n);

// The menu caption of palette entry `n`, 0 to 15; raises error 9 otherwise.
std::wstring_view PaletteCaption(int n);

}  // namespace tavolin
