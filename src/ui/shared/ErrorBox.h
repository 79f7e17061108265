// The message box every error ends in: the critical-stop icon, an OK button and the
// application title. The last handlers before system code use it, so it never throws.
#pragma once

#include <windows.h>

#include <string>

namespace tavolin {

// Shows `description` over `owner` (no owner at start-up).
void ShowErrorBox(HWND owner, const std::wstring& description) noexcept;

// Inside a catch block: shows the description of the error being handled. When even that
// cannot be had (no memory left to copy it), the box shows a fixed text instead.
void ShowCurrentErrorBox(HWND owner) noexcept;

}  // namespace tavolin
