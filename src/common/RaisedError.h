// The program's one error type: procedures throw it, the handlers that own a user
// action catch it and show Description in a message box.
#pragma once

#include <cstdint>
#include <string>

namespace tavolin {

struct RaisedError {
    std::int32_t Number = 0;
    std::wstring Description;
};

inline constexpr std::int32_t kErrInvalidArgument = 5;
inline constexpr std::int32_t kErrOverflow = 6;
inline constexpr std::int32_t kErrSubscriptOutOfRange = 9;
inline constexpr std::int32_t kErrRegistryAccess = 335;
inline constexpr std::int32_t ErrRegistryType = static_cast<std::int32_t>(0x80040280u);
inline constexpr std::int32_t ErrApiCallFailed = static_cast<std::int32_t>(0x80040282u);

// The texts of the standard error numbers (5, 6, 9, 335), in the system's words for them;
// empty for others.
std::wstring StandardErrorText(std::int32_t number);

// Throws the standard error `number` with its text.
[[noreturn]] void RaiseStandardError(std::int32_t number);

// Inside a catch block: the description the user reads for the error being handled (a
// RaisedError's own text, or a generic one for anything else).
std::wstring CurrentErrorDescription();

}  // namespace tavolin
