// Small text helpers shared by start-up, the file dialogs and the System Information launcher.
#pragma once

#include <string>
#include <string_view>

namespace tavolin {

// Strips one pair of enclosing double quotes (tested before trimming), then blanks
// (U+0020 only) at both ends. The command line is one path and is never split.
std::wstring UnquoteArgument(std::wstring_view text);

// Appends "\" unless the path is empty or already ends in one.
std::wstring AddTrailingBackslash(std::wstring_view path);

// Removes U+0020 at both ends; tabs and line breaks stay.
std::wstring TrimBlanks(std::wstring_view text);

}  // namespace tavolin
