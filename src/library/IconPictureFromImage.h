// Pictures made straight from an image's bytes, for images that need no scaling.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <olectl.h>
#include <wrl/client.h>

#include <cstdint>
#include <vector>

#include "library/IconFileParser.h"

namespace tavolin {

// The picture of `image` as an icon of cx by cy, made by the system's picture loader from a
// one-image icon file of the image's own bytes: one call makes the icon and its picture,
// without the read-back of the icon's bitmaps that wrapping a made handle costs. Only for an
// image whose pixels are exactly cx by cy; empty for any other image, or when the system
// refused it (the caller then makes the icon and wraps it). `scratch` is working room reused
// across calls.
Microsoft::WRL::ComPtr<IPictureDisp> PictureFromImage(const IconImageData& image, int cx, int cy,
                                                      std::vector<std::uint8_t>& scratch);

}  // namespace tavolin
