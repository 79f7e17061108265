// System error texts and the errors raised after failed system calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavolin {

// The system's message text for `code` in the user's language, exactly as the system
// wrote it (its trailing line break kept), or "不明なエラーが発生しました。(code)".
std::wstring GetSystemErrorText(std::int32_t code);

// Throws ErrApiCallFailed; the description is the system's text for `lastError`, or
// `fallback` when the failed call left no error code (some calls do not set one).
[[noreturn]] void RaiseApiError(std::uint32_t lastError, std::wstring_view fallback);

// Throws a file error: the Win32 code itself as Number, the system's text as Description.
[[noreturn]] void RaiseFileError(std::uint32_t lastError);

}  // namespace tavolin
