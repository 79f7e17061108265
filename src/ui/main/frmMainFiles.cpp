// Opening files: the open dialog, the recent files, drag and drop, and the load sequence
// that all three end in.
#include "ui/main/frmMain.h"

#include <shellapi.h>

#include <string>
#include <utility>
#include <vector>

#include "common/RaisedError.h"
#include "common/Win32Handles.h"
#include "common/mdlAPIBase.h"
#include "library/clsIconLibrary.h"
#include "settings/clsTavolinSettings.h"
#include "ui/main/DropTarget.h"
#include "ui/main/MainWindowTexts.h"
#include "ui/main/ReachableIcons.h"
#include "ui/shared/AppTitle.h"
#include "ui/shared/mdlGeneralDialogs.h"

namespace tavolin {
namespace {

constexpr std::int32_t kOpenFilterIndex = 5;  // 対応ファイル

static_assert(std::char_traits<wchar_t>::length(kOpenFilter) == 141);

FORMATETC FileListFormat() {
    return {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

bool OffersFileList(IDataObject* data) {
    FORMATETC format = FileListFormat();
    return data && data->QueryGetData(&format) == S_OK;
}

// The paths of a file list, without holding the data object's storage afterwards.
std::vector<std::wstring> DroppedFiles(IDataObject* data) {
    FORMATETC format = FileListFormat();
    StorageMedium medium;
    const HRESULT hr = data->GetData(&format, medium.put());
    if (FAILED(hr)) throw RaisedError{hr, GetSystemErrorText(hr)};
    if (medium.get().tymed != TYMED_HGLOBAL || !medium.get().hGlobal) return {};
    const auto drop = static_cast<HDROP>(medium.get().hGlobal);
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    std::vector<std::wstring> files;
    // Two are enough to refuse the drop; the rest are not read. An empty name is no file:
    // Wine's DragQueryFileW counts one for a list that holds none.
    for (UINT i = 0; i < count && files.size() < 2; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0) continue;
        std::wstring path(length + 1, L'\0');
        path.resize(DragQueryFileW(drop, i, path.data(), length + 1));
        if (!path.empty()) files.push_back(std::move(path));
    }
    return files;
}

}  // namespace

void frmMain::mnuPopupFileOpen_Click() {
    try {
        std::int32_t filterIndex = kOpenFilterIndex;
        std::wstring fileName;
        if (!ShowOpenDialog(Hwnd(), kOpenDialogTitle, kOpenFilter, filterIndex, fileName)) return;
        RunLoadSequence(fileName);
    } catch (...) {
        ShowError(CurrentErrorDescription());
    }
}

void frmMain::mnuPopupFileHistoryItem_Click(std::int16_t index) {
    try {
        RunLoadSequence(Settings().HistoryItem(index));
    } catch (...) {
        ShowError(CurrentErrorDescription());
    }
}

void frmMain::picDisp_OLEDragOver(IDataObject* data, DWORD* effect) {
    if (effect) *effect = OffersFileList(data) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

void frmMain::picDisp_OLEDragDrop(IDataObject* data, DWORD* effect) {
    DWORD result = DROPEFFECT_NONE;
    try {
        if (OffersFileList(data)) {
            const std::vector<std::wstring> files = DroppedFiles(data);
            if (files.size() > 1) {
                ShowErrorAfterDrop(std::wstring(kAppTitle) + kMultipleFilesText);
            } else if (files.size() == 1) {
                RunLoadSequence(files.front());
                result = DROPEFFECT_COPY;
            }
        }
    } catch (...) {
        result = DROPEFFECT_NONE;
        ShowErrorAfterDrop(CurrentErrorDescription());
    }
    if (effect) *effect = result;
}

void frmMain::ShowErrorAfterDrop(std::wstring description) {
    errorsAfterDrop_.push_back(std::move(description));
    PostMessageW(hwnd_, kMsgShowErrorsAfterDrop, 0, 0);
}

void frmMain::ShowErrorsAfterDrop() {
    const std::vector<std::wstring> errors = std::exchange(errorsAfterDrop_, {});
    for (const auto& description : errors) ShowError(description);
}

// A file of more icons than the scroll bar reaches is refused by the load itself, with the
// overflow error ApplyLibrary would raise, so that the library, the window and the history
// stay as they were.
void frmMain::RunLoadSequence(const std::wstring& path) {
    const BusyCursor busy;
    IconLibrary().LoadLibrary(path, kMaxReachableIcons, IconSizesAtDpi());
    ApplyLibrary();
    Settings().HistoryAdd(path);
}

void frmMain::RegisterDropTarget() {
    if (dropTarget_ || !picDisp_) return;
    auto target = DropTarget::Create(picDisp_);
    // Without the registration a drop does nothing at all; the message says why.
    if (const HRESULT hr = ::RegisterDragDrop(picDisp_, target.Get()); FAILED(hr))
        throw RaisedError{hr, std::wstring(kNoDropTargetText) + L"\r\n" + GetSystemErrorText(hr)};
    dropTarget_ = std::move(target);
}

void frmMain::RevokeDropTarget() {
    if (!dropTarget_) return;
    if (picDisp_) ::RevokeDragDrop(picDisp_);
    dropTarget_.Reset();
}

}  // namespace tavolin
