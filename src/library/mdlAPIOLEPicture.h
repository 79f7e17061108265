// Icon handles as OLE picture objects, and what the display, save and copy code reads back
// from such a picture.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <olectl.h>
#include <wrl/client.h>

#include <cstdint>

namespace tavolin {

// Wraps `icon` in a picture object that owns it (the picture destroys the icon when its
// last reference goes). Empty on failure, and then the caller still owns `icon`; `result`,
// when given, receives the system's answer. Raises nothing.
Microsoft::WRL::ComPtr<IPictureDisp> CreateIconPicture(HICON icon, HRESULT* result = nullptr);

// The icon handle inside an icon picture; the picture keeps owning it. Null for no picture
// or a picture of another type.
HICON IconHandleOf(IPictureDisp* picture);

// The picture's width and height (HIMETRIC) in pixels at the screen's resolution; {0, 0}
// for no picture.
SIZE PictureSizePixels(IPictureDisp* picture);

}  // namespace tavolin
