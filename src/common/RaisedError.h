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

// Every error number the program raises by name, each named ErrXxx: the standard numbers
// (5, 6, 9, 335), then the program's own; file errors carry the system's code itself.
inline constexpr std::int32_t ErrInvalidArgument = 5;
inline constexpr std::int32_t ErrOverflow = 6;
inline constexpr std::int32_t ErrSubscriptOutOfRange = 9;
inline constexpr std::int32_t ErrRegistryAccess = 335;
inline constexpr std::int32_t ErrRegistryType = static_cast<std::int32_t>(0x80040280u);
inline constexpr std::int32_t ErrApiCallFailed = static_cast<std::int32_t>(0x80040282u);

// The texts of the standard error numbers (5, 6, 9, 335); empty for others.
std::wstring StandardErrorText(std::int32_t number);

// Throws the standard error `number` with its text.
[[noreturn]] void RaiseStandardError(std::int32_t number);

// Inside a catch block: the description the user reads for the error being handled (a
// RaisedError's own text, or a generic one for anything else).
std::wstring CurrentErrorDescription();

}  // namespace tavolin
