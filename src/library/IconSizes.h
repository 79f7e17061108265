// The pixel sizes a load makes its large and small pictures at.
#pragma once

namespace tavolin {

struct IconSizes {
    int largeWidth = 0;
    int largeHeight = 0;
    int smallWidth = 0;
    int smallHeight = 0;
    bool operator==(const IconSizes&) const = default;
};

}  // namespace tavolin
