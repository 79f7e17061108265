// The System Information launcher: finds MSINFO32.EXE where Windows records it and starts
// it, or shows the one warning the user ever sees from here.
#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "common/RaisedError.h"
#include "common/Win32Handles.h"
#include "common/mdlAPIBase.h"
#include "common/mdlGeneral.h"
#include "ui/about/AboutTexts.h"
#include "ui/about/frmAbout.h"

namespace tavolin {
namespace {

constexpr wchar_t kPathKey[] = L"SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
constexpr wchar_t kPathValue[] = L"PATH";
constexpr wchar_t kFolderKey[] = L"SOFTWARE\\Microsoft\\Shared Tools Location";
constexpr wchar_t kFolderValue[] = L"MSINFO";
constexpr wchar_t kProgramName[] = L"MSINFO32.EXE";

// The text before the first NUL of `count` characters; the registry does not promise a
// terminating NUL, so a text without one is refused instead of being read past its end.
std::wstring TextBeforeNul(const wchar_t* chars, std::size_t count) {
    const wchar_t* end = std::find(chars, chars + count, L'\0');
    if (end == chars + count) RaiseStandardError(ErrInvalidArgument);
    return std::wstring(chars, end);
}

// The expansion is given 1024 characters, its NUL included; a path that needs more is
// refused, since the part that fits names another file.
std::wstring ExpandEnvironment(const std::wstring& text) {
    std::vector<wchar_t> expanded(1030, L'\0');
    const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), 1024);
    if (needed == 0) RaiseApiError(GetLastError(), kCannotExpandPathText);
    if (needed > 1024) RaiseApiError(ERROR_FILENAME_EXCED_RANGE, kCannotExpandPathText);
    return std::wstring(expanded.data());
}

// A registry call's status, which the call returns instead of leaving it in the last error.
// A key or value that is not there is the registry error 335 with its own text; any other
// status (access denied, the value changed between the two reads) is 335 with the system's
// words for it.
void CheckRegistryStatus(LSTATUS status) {
    if (status == ERROR_SUCCESS) return;
    if (status == ERROR_FILE_NOT_FOUND) RaiseStandardError(ErrRegistryAccess);
    throw RaisedError{ErrRegistryAccess, GetSystemErrorText(status)};
}

// Starts `path` without waiting for it. The path is the application name and, quoted, the
// command line: an unquoted C:\Program Files\... would let the system try C:\Program.exe.
void StartProgram(const std::wstring& path) {
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &started))
        RaiseApiError(GetLastError(), kCannotStartProgramText);
    UniqueHandle process(started.hProcess);
    UniqueHandle thread(started.hThread);
}

// The path of MSINFO32.EXE: the full path recorded for it, started unchecked, or else the
// file in the shared tools' folder, when it is there. Raises when neither value is readable.
std::optional<std::wstring> FindSystemInfo() {
    try {
        return ReadRegistryString(HKEY_LOCAL_MACHINE, kPathKey, kPathValue);
    } catch (const RaisedError&) {
        // The full path is the usual record; without it the folder is the second chance.
    }
    const std::wstring folder = ReadRegistryString(HKEY_LOCAL_MACHINE, kFolderKey, kFolderValue);
    const std::wstring path = AddTrailingBackslash(folder) + kProgramName;
    if (!FileExists(path)) return std::nullopt;
    return path;
}

}  // namespace

std::wstring ReadRegistryString(HKEY root, const std::wstring& keyPath,
                                const std::wstring& valueName) {
    UniqueKey key;
    CheckRegistryStatus(RegOpenKeyExW(root, keyPath.c_str(), 0, KEY_READ, key.put()));
    DWORD type = 0;
    DWORD size = 0;
    CheckRegistryStatus(
        RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, nullptr, &size));
    // Whole characters, with room for an odd last byte.
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
    CheckRegistryStatus(RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type,
                                         reinterpret_cast<BYTE*>(data.data()), &size));
    const std::size_t count = size / sizeof(wchar_t);
    switch (type) {
        case REG_SZ:
        case REG_MULTI_SZ: return TextBeforeNul(data.data(), count);
        case REG_EXPAND_SZ: return ExpandEnvironment(TextBeforeNul(data.data(), count));
    }
    throw RaisedError{ErrRegistryType, kRegistryTypeText};
}

bool FileExists(const std::wstring& path) {
    return PathFileExistsW(path.c_str()) != FALSE;
}

void StartSystemInfo(HWND owner) {
    try {
        if (const auto path = FindSystemInfo()) {
            StartProgram(*path);
            return;
        }
    } catch (...) {
        // Why it failed is of no use to the user; the one message below says what matters.
    }
    MessageBoxW(owner, kSystemInfoUnavailableText, kAppTitle, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace tavolin
