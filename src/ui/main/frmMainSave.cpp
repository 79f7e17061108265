// Saving the current icon as an icon file, copying it to the clipboard as a bitmap.
#include "ui/main/frmMain.h"

#include <string>

#include "common/MessageTexts.h"
#include "common/RaisedError.h"
#include "common/UiFontAndColor.h"
#include "common/Win32Handles.h"
#include "common/mdlAPIBase.h"
#include "common/mdlGeneralDialogs.h"
#include "library/IconFileWriter_win.h"
#include "library/clsIconLibrary.h"
#include "library/mdlAPIOLEPicture.h"
#include "settings/clsTavolinSettings.h"

namespace tavolin {
namespace {

constexpr wchar_t kSaveTitle[] = L"名前を付けて保存";
constexpr wchar_t kSaveFilter[] = L"アイコン(*.ico)|*.ico";

// A screen-compatible bitmap of `size` filled with `background`, `icon` drawn at (0, 0) in
// that size with its transparency.
UniqueBitmap DrawOverBackground(HICON icon, SIZE size, std::uint32_t background) {
    const WindowDC screen;
    if (!screen.get()) RaiseApiError(GetLastError(), kNoIconText);
    const UniqueMemDC dc(CreateCompatibleDC(screen.get()));
    if (!dc) RaiseApiError(GetLastError(), kNoIconText);
    UniqueBitmap bitmap(CreateCompatibleBitmap(screen.get(), size.cx, size.cy));
    if (!bitmap) RaiseApiError(GetLastError(), kNoIconText);
    {
        const SelectedObject selected(dc.get(), bitmap.get());
        const UniqueBrush brush(CreateSolidBrush(ResolveColor(background)));
        const RECT all{0, 0, size.cx, size.cy};
        if (!brush || !FillRect(dc.get(), &all, brush.get()))
            RaiseApiError(GetLastError(), kNoIconText);
        if (!DrawIconEx(dc.get(), 0, 0, icon, size.cx, size.cy, 0, nullptr, DI_NORMAL))
            RaiseApiError(GetLastError(), kNoIconText);
    }  // deselected: a bitmap still selected into a DC cannot go to the clipboard
    return bitmap;
}

}  // namespace

void frmMain::mnuPopupFileSave_Click() {
    try {
        if (IconLibrary().Count() <= 0) return;
        const Microsoft::WRL::ComPtr<IPictureDisp> picture = CurrentPicture();
        std::int32_t filterIndex = 1;
        std::wstring fileName;
        if (!ShowSaveDialog(Hwnd(), kSaveTitle, kSaveFilter, filterIndex, fileName)) return;
        SaveIconFile(IconHandleOf(picture.Get()), fileName);
    } catch (...) {
        ShowError(CurrentErrorDescription());
    }
}

void frmMain::mnuPopupEditCopy_Click() {
    try {
        if (IconLibrary().Count() < 1) return;
        const Microsoft::WRL::ComPtr<IPictureDisp> picture = CurrentPicture();
        const HICON icon = IconHandleOf(picture.Get());
        const SIZE size = PictureSizePixels(picture.Get());
        if (!icon || size.cx <= 0 || size.cy <= 0) RaiseApiError(0, kNoIconText);
        UniqueBitmap bitmap = DrawOverBackground(icon, size, Settings().BackColor());

        const ClipboardScope clipboard(Hwnd());
        if (!clipboard) RaiseApiError(GetLastError(), kClipboardText);
        if (!EmptyClipboard()) RaiseApiError(GetLastError(), kClipboardText);
        // The clipboard owns the bitmap only once it has taken it.
        if (!SetClipboardData(CF_BITMAP, bitmap.get()))
            RaiseApiError(GetLastError(), kClipboardText);
        bitmap.release();
    } catch (...) {
        ShowError(CurrentErrorDescription());
    }
}

}  // namespace tavolin
