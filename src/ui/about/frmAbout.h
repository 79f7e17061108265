// The about box: the program's title, version, copyright line and icon, read from its own
// version record and icon resource, with a button that starts System Information.
//
// The form is split by concern:
//   frmAbout.cpp            the box: its template, layout, Form_Load and buttons
//   frmAboutSystemInfo.cpp  the System Information launcher behind cmdSystemInfo
// and uses, beside it:
//   AboutLayout             where the controls stand at a dpi, from their places in twips
//   VersionText             the version line's format (portable)
//   AboutTexts.h            the box's own texts
// and of ui/shared the UI font, the window's dpi and the application title.
#pragma once

#include <windows.h>

#include <string>

#include "ui/shared/AppTitle.h"

namespace tavolin {

// Control ids of the box.
inline constexpr int kIdCmdOK = IDOK;
inline constexpr int kIdCmdSystemInfo = 101;
inline constexpr int kIdImgIcon = 102;
inline constexpr int kIdLblTitle = 103;
inline constexpr int kIdLblCopyright = 104;
inline constexpr int kIdLblVersion = 105;

// Shows the about box modal over `owner`, which takes no input meanwhile, and returns when
// the box has been closed. Each call loads the box afresh. Raises ErrApiCallFailed when the
// box cannot be created at all; a failure its loading does not expect (out of memory)
// closes the box and is raised again here.
void ShowAboutBox(HWND owner);

// The same, with the version record and icon read from `source` instead of the program's
// own module (a module without them shows the caption and "Version " alone).
void ShowAboutBox(HWND owner, HMODULE source);

// cmdSystemInfo: starts the System Information program found through the registry, or
// tells the user, in a message box over `owner`, that it cannot be used now. Catches every
// error itself.
void StartSystemInfo(HWND owner);

// The text of a REG_SZ, REG_EXPAND_SZ (expanded) or REG_MULTI_SZ (its first string) value.
// Raises 335 when the key or value cannot be read, ErrRegistryType for a value of any other
// type, and 5 (invalid argument) when the data holds no terminating NUL; the data is never
// read past its end. The key is closed on every path.
std::wstring ReadRegistryString(HKEY root, const std::wstring& keyPath,
                                const std::wstring& valueName);

// True when a file or a folder of that name exists.
bool FileExists(const std::wstring& path);

}  // namespace tavolin
