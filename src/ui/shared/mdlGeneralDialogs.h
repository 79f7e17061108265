// The open and save file dialogs of module mdlGeneral: the system's common file dialogs,
// driven with the arguments a caller gives and nothing remembered between uses.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <cstdint>
#include <string>

namespace tavolin {

// Shows the system's open dialog, modal over `owner`, with `title`, `filter` in the "|"
// syntax, the entry `filterIndex` (counted from 1) selected and `fileName` in the name box.
// True when the user chose a file: `fileName` then holds the full path exactly as the dialog
// gave it and `filterIndex` the entry selected when it closed. False, silently and with both
// left as they were, when the user cancelled or the values cannot be passed (a filter index
// outside the 16-bit signed range, a name longer than the buffer). A dialog that fails raises
// ErrApiCallFailed with the system's text for its CommDlgExtendedError code.
// Flags: OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_LONGNAMES; no
// default extension, no initial folder.
bool ShowOpenDialog(HWND owner, const std::wstring& title, const std::wstring& filter,
                    std::int32_t& filterIndex, std::wstring& fileName);

// The same for the save dialog, with OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY |
// OFN_PATHMUSTEXIST | OFN_LONGNAMES: the dialog asks before an existing file is replaced.
bool ShowSaveDialog(HWND owner, const std::wstring& title, const std::wstring& filter,
                    std::int32_t& filterIndex, std::wstring& fileName);

// The flags each dialog is shown with.
inline constexpr DWORD kOpenDialogFlags =
    OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_LONGNAMES;
inline constexpr DWORD kSaveDialogFlags =
    OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_LONGNAMES;

// Characters of the file name buffer: room for the longest path the system accepts.
inline constexpr std::size_t kFileDialogBufferChars = 32768;

}  // namespace tavolin
