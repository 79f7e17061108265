#include "common/WholeFile.h"

#include <windows.h>

#include <algorithm>

#include "common/RaisedError.h"
#include "common/Win32Handles.h"
#include "common/mdlAPIBase.h"

namespace tavolin {
namespace {

// Raises the error `code` after removing the temporary file, so a failed save leaves nothing.
// A failed call that left no error code still fails, with the system's text for a write
// fault rather than the text of success.
[[noreturn]] void RaiseWriteError(DWORD code) {
    RaiseFileError(code != 0 ? code : ERROR_WRITE_FAULT);
}

// Raises the error `code` after removing the temporary file, so a failed save leaves nothing.
[[noreturn]] void FailAfterCleanUp(DWORD code, const std::wstring& temporary) {
    DeleteFileW(temporary.c_str());
    RaiseWriteError(code);
}

// Creates a new temporary file beside `path`; another file of that name is never touched.
UniqueHandle CreateTemporaryBeside(const std::wstring& path, std::wstring& temporary) {
    constexpr unsigned kAttempts = 100;
    for (unsigned attempt = 0;; ++attempt) {
        temporary = TemporaryNameBeside(path, attempt);
        const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return UniqueHandle(file);
        const DWORD code = GetLastError();
        if ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || attempt + 1 == kAttempts)
            RaiseWriteError(code);
    }
}

void WriteAll(HANDLE file, std::span<const std::uint8_t> bytes, const std::wstring& temporary) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr))
            FailAfterCleanUp(GetLastError(), temporary);
        if (written == 0) FailAfterCleanUp(ERROR_WRITE_FAULT, temporary);
        bytes = bytes.subspan(written);
    }
}

}  // namespace

std::wstring TemporaryNameBeside(const std::wstring& path, unsigned attempt) {
    const auto slash = path.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    return folder + L"~" + name + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(attempt) + L".tmp";
}

void WriteWholeFile(const std::wstring& path, std::span<const std::uint8_t> bytes) {
    // A read-only file cannot be written in place, so it is not replaced either (Windows'
    // MoveFileExW refuses it too; Wine's would replace it).
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        RaiseFileError(ERROR_ACCESS_DENIED);
    std::wstring temporary;
    {
        UniqueHandle file = CreateTemporaryBeside(path, temporary);
        WriteAll(file.get(), bytes, temporary);
        if (!FlushFileBuffers(file.get())) FailAfterCleanUp(GetLastError(), temporary);
        // Closed before the rename, which a file still open without sharing would prevent.
        if (!CloseHandle(file.release())) FailAfterCleanUp(GetLastError(), temporary);
    }
    if (!MoveFileExW(temporary.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        FailAfterCleanUp(GetLastError(), temporary);
}

}  // namespace tavolin
