#include "common/WholeFile.h"

#include <windows.h>

#include <algorithm>

#include "common/RaisedError.h"
#include "common/Win32Handles.h"
#include "common/mdlAPIBase.h"

namespace tavolin {
namespace {

// A failed call that left no error code still fails, with the system's text for a write
// fault rather than the text of success.
DWORD ErrorOr(DWORD code) {
    return code != 0 ? code : ERROR_WRITE_FAULT;
}

[[noreturn]] void RaiseWriteError(DWORD code) {
    RaiseFileError(ErrorOr(code));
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

// Writes every byte and flushes; 0 on success, else the error code. The caller closes the
// file before anything removes it: a file still open without sharing cannot be deleted.
DWORD WriteAndFlush(HANDLE file, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr))
            return ErrorOr(GetLastError());
        if (written == 0) return ERROR_WRITE_FAULT;
        bytes = bytes.subspan(written);
    }
    return FlushFileBuffers(file) ? 0 : ErrorOr(GetLastError());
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
    DWORD failure = 0;
    {
        UniqueHandle file = CreateTemporaryBeside(path, temporary);
        failure = WriteAndFlush(file.get(), bytes);
        // Closed before the rename, which a file still open without sharing would prevent.
        if (failure == 0 && !CloseHandle(file.release())) failure = ErrorOr(GetLastError());
    }
    if (failure == 0 && !MoveFileExW(temporary.c_str(), path.c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        failure = ErrorOr(GetLastError());
    if (failure != 0) FailAfterCleanUp(failure, temporary);
}

}  // namespace tavolin
