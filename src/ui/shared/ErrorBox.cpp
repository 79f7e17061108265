#include "ui/shared/ErrorBox.h"

#include "common/MessageTexts.h"
#include "common/RaisedError.h"
#include "ui/shared/AppTitle.h"

namespace tavolin {
namespace {

void ShowErrorText(HWND owner, const wchar_t* text) noexcept {
    MessageBoxW(owner, text, kAppTitle, MB_OK | MB_ICONERROR);
}

}  // namespace

void ShowErrorBox(HWND owner, const std::wstring& description) noexcept {
    ShowErrorText(owner, description.c_str());
}

void ShowCurrentErrorBox(HWND owner) noexcept {
    try {
        const std::wstring description = CurrentErrorDescription();
        ShowErrorText(owner, description.c_str());
    } catch (...) {
        // Reading a description copies it, which can only fail for want of memory.
        ShowErrorText(owner, kOutOfMemoryText);
    }
}

}  // namespace tavolin
