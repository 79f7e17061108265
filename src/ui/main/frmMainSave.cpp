// Saving the current icon as an icon file, copying it to the clipboard as a bitmap.
#include "ui/main/frmMain.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/MessageTexts.h"
#include "common/RaisedError.h"
#include "common/WholeFile.h"
#include "common/Win32Handles.h"
#include "common/mdlAPIBase.h"
#include "library/IconFileWriter_win.h"
#include "library/clsIconLibrary.h"
#include "library/mdlAPIOLEPicture.h"
#include "settings/clsTavolinSettings.h"
#include "ui/main/MainWindowTexts.h"
#include "ui/shared/UiFontAndColor.h"
#include "ui/shared/mdlGeneralDialogs.h"

namespace tavolin {
namespace {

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

// The path the user gives in the save dialog titled `title` (the icon filter, an empty name);
// nothing when the dialog is cancelled.
std::optional<std::wstring> AskIconPath(HWND owner, const wchar_t* title) {
    std::int32_t filterIndex = 1;
    std::wstring fileName;
    if (!ShowSaveDialog(owner, title, kIconFileFilter, filterIndex, fileName)) return std::nullopt;
    return fileName;
}

}  // namespace

void frmMain::mnuPopupFileSave_Click() {
    try {
        if (!HasIcons()) return;
        const Microsoft::WRL::ComPtr<IPictureDisp> picture = CurrentPicture();
        const std::optional<std::wstring> path = AskIconPath(Hwnd(), kSaveDialogTitle);
        if (!path) return;
        SaveIconFile(IconHandleOf(picture.Get()), *path);
    } catch (...) {
        ShowError(CurrentErrorDescription());
    }
}

void frmMain::mnuPopupFileSaveAll_Click() {
    try {
        if (!HasIcons()) return;
        const std::optional<std::wstring> path = AskIconPath(Hwnd(), kSaveAllDialogTitle);
        if (!path) return;
        // The file is read again once the path is known; one that changed or went since the
        // load is refused there, before anything is written.
        const std::optional<std::vector<std::uint8_t>> stored =
            IconLibrary().StoredIconFile(ScrollValue());
        if (stored) {
            WriteWholeFile(*path, *stored);
        } else {
            SaveIconFile(IconHandleOf(CurrentPicture().Get()), *path);
        }
    } catch (...) {
        ShowError(CurrentErrorDescription());
    }
}

void frmMain::mnuPopupEditCopy_Click() {
    try {
        if (!HasIcons()) return;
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
