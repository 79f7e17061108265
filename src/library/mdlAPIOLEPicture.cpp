#include "library/mdlAPIOLEPicture.h"

#include "common/ScreenDpi.h"
#include "common/Win32Handles.h"

namespace tavolin {

namespace {

using Microsoft::WRL::ComPtr;

constexpr int kHimetricPerInch = 2540;

ComPtr<IPicture> PictureOf(IPictureDisp* picture) {
    ComPtr<IPicture> result;
    if (picture) picture->QueryInterface(IID_PPV_ARGS(&result));
    return result;
}

}  // namespace

ComPtr<IPictureDisp> CreateIconPicture(HICON icon, HRESULT* result) {
    PICTDESC description{};
    description.cbSizeofstruct = sizeof(description);
    description.picType = PICTYPE_ICON;
    description.icon.hicon = icon;
    // The start-up code has prepared the thread already, so this pair only counts up and
    // down; it keeps the call safe on a thread that was not prepared.
    const OleScope ole;
    ComPtr<IPictureDisp> picture;
    const HRESULT created = OleCreatePictureIndirect(
        &description, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(picture.GetAddressOf()));
    if (FAILED(created)) picture.Reset();
    if (result) *result = created;
    return picture;
}

HICON IconHandleOf(IPictureDisp* picture) {
    const ComPtr<IPicture> pic = PictureOf(picture);
    SHORT type = PICTYPE_NONE;
    OLE_HANDLE handle = 0;
    if (!pic || FAILED(pic->get_Type(&type)) || type != PICTYPE_ICON ||
        FAILED(pic->get_Handle(&handle))) {
        return nullptr;
    }
    // OLE_HANDLE is 32 bits wide; user handles are too, and widen by sign extension.
    return static_cast<HICON>(LongToHandle(static_cast<LONG>(handle)));
}

SIZE PictureSizePixels(IPictureDisp* picture) {
    const ComPtr<IPicture> pic = PictureOf(picture);
    OLE_XSIZE_HIMETRIC width = 0;
    OLE_YSIZE_HIMETRIC height = 0;
    if (!pic || FAILED(pic->get_Width(&width)) || FAILED(pic->get_Height(&height))) return {};
    return {MulDiv(width, ScreenPixelsPerInch(LOGPIXELSX), kHimetricPerInch),
            MulDiv(height, ScreenPixelsPerInch(LOGPIXELSY), kHimetricPerInch)};
}

}  // namespace tavolin
