#include "common/ErrorBox.h"

#include "common/AppTitle.h"
#include "common/RaisedError.h"

namespace tavolin {
namespace {

// Reading a description copies it, which can only fail for want of memory.
constexpr wchar_t kNoDescriptionText[] = L"メモリが不足しています。";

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
        ShowErrorText(owner, kNoDescriptionText);
    }
}

}  // namespace tavolin
