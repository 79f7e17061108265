#include "common/mdlAPIBase.h"

#include <windows.h>

#include "common/MessageTexts.h"
#include "common/RaisedError.h"

namespace tavolin {

std::wstring GetSystemErrorText(std::int32_t code) {
    // 1024 is the limit the text must fit in; the extra room keeps a terminating NUL
    // inside the buffer whatever the call writes.
    wchar_t buffer[1030] = {};
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(code), LANG_USER_DEFAULT, buffer, 1024, nullptr);
    if (length != 0) return std::wstring(buffer);
    return kUnknownErrorText + std::to_wstring(code) + L")";
}

void RaiseApiError(std::uint32_t lastError, std::wstring_view fallback) {
    throw RaisedError{ErrApiCallFailed,
                      lastError != 0 ? GetSystemErrorText(static_cast<std::int32_t>(lastError))
                                     : std::wstring(fallback)};
}

void RaiseFileError(std::uint32_t lastError) {
    throw RaisedError{static_cast<std::int32_t>(lastError),
                      GetSystemErrorText(static_cast<std::int32_t>(lastError))};
}

}  // namespace tavolin
