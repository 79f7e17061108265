// The version as the about box shows it, such as "1.07.0018".
#pragma once

#include <string>

namespace tavolin {

// The major number as it stands, the minor number as its last two digits and the revision
// as its last four, filled with zeros: (1, 7, 18) gives "1.07.0018", (12, 123, 12345)
// gives "12.23.2345".
std::wstring FormatVersionText(int major, int minor, int revision);

}  // namespace tavolin
