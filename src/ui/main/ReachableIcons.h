// How many icons the main window can show: the scroll bar that chooses one has a 16-bit
// signed maximum. Start-up and every load refuse a file of more, before its icons are made.
#pragma once

#include <cstdint>

namespace tavolin {

inline constexpr std::int32_t kMaxReachableIcons = INT16_MAX + 1;

}  // namespace tavolin
