#include "ui/shared/mdlGeneralDialogs.h"

#include "common/RaisedError.h"
#include "common/mdlAPIBase.h"
#include "ui/shared/FileDialogFilter.h"

#include <limits>
#include <vector>

namespace tavolin {
namespace {

static_assert(kOpenDialogFlags == 2103300);
static_assert(kSaveDialogFlags == 2099206);

using DialogFunction = BOOL(WINAPI*)(LPOPENFILENAMEW);

bool ShowFileDialog(DialogFunction show, DWORD flags, HWND owner, const std::wstring& title,
                    const std::wstring& filter, std::int32_t& filterIndex, std::wstring& fileName) {
    // The index travels as a 16-bit signed number; one that does not fit is a failure.
    if (filterIndex < std::numeric_limits<std::int16_t>::min() ||
        filterIndex > std::numeric_limits<std::int16_t>::max())
        return false;
    const auto narrowIndex = static_cast<std::int16_t>(filterIndex);
    if (fileName.size() >= kFileDialogBufferChars) return false;

    std::vector<wchar_t> buffer(kFileDialogBufferChars, L'\0');
    fileName.copy(buffer.data(), fileName.size());
    const std::wstring filterList = ToDialogFilterList(filter);

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filterList.empty() ? nullptr : filterList.c_str();
    // A negative index names no entry; 0 lets the dialog take its first one.
    ofn.nFilterIndex = narrowIndex > 0 ? static_cast<DWORD>(narrowIndex) : 0;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.Flags = flags;
    // Cancel leaves no code; a dialog that failed leaves its reason in CommDlgExtendedError,
    // not in the last error.
    if (!show(&ofn)) {
        if (const DWORD code = CommDlgExtendedError())
            throw RaisedError{ErrApiCallFailed,
                              GetSystemErrorText(static_cast<std::int32_t>(code))};
        return false;
    }

    std::wstring chosen(buffer.data());
    const auto chosenIndex = static_cast<std::int16_t>(ofn.nFilterIndex);
    fileName = std::move(chosen);
    filterIndex = chosenIndex;
    return true;
}

}  // namespace

bool ShowOpenDialog(HWND owner, const std::wstring& title, const std::wstring& filter,
                    std::int32_t& filterIndex, std::wstring& fileName) {
    return ShowFileDialog(&GetOpenFileNameW, kOpenDialogFlags, owner, title, filter, filterIndex,
                          fileName);
}

bool ShowSaveDialog(HWND owner, const std::wstring& title, const std::wstring& filter,
                    std::int32_t& filterIndex, std::wstring& fileName) {
    return ShowFileDialog(&GetSaveFileNameW, kSaveDialogFlags, owner, title, filter, filterIndex,
                          fileName);
}

}  // namespace tavolin
