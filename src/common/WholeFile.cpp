#include "common/WholeFile.h"

#include <windows.h>

#include <algorithm>
#include <optional>

#include "common/RaisedError.h"
#include "common/Win32Handles.h"
#include "common/WholeFileKeep.h"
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

bool IsNameTaken(DWORD code) {
    return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
}

// A final path in the form the user's paths have: "\\?\C:\x" as "C:\x", "\\?\UNC\s\x" as
// "\\s\x", unless it is too long for that form.
std::wstring WithoutLongPrefix(const std::wstring& path) {
    constexpr std::wstring_view kLong = L"\\\\?\\";
    constexpr std::wstring_view kLongUnc = L"\\\\?\\UNC\\";
    if (path.starts_with(kLongUnc) && path.size() - kLongUnc.size() + 2 < MAX_PATH)
        return L"\\\\" + path.substr(kLongUnc.size());
    if (path.starts_with(kLong) && path.size() - kLong.size() < MAX_PATH)
        return path.substr(kLong.size());
    return path;
}

// The path the system itself opens for `file`: symbolic links and junctions followed to
// the end. Empty when the system cannot name it.
std::optional<std::wstring> FinalPathOf(HANDLE file) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return std::nullopt;
        if (length < buffer.size()) {
            buffer.resize(length);
            return WithoutLongPrefix(buffer);
        }
        buffer.resize(length);  // the length asked for, its NUL included
    }
}

// Where `path` leads when it names something that exists: a link (at any depth of its
// folders) gives its final target, anything else its own place. Empty when the system finds
// nothing there (a link whose target is missing looks so too). Any other failure of the
// lookup, a loop of links or a chain longer than the system follows among them, raises its
// error: a path that cannot be followed to its end is never written, since the rename would
// put a file in place of the link. Only attributes are asked for, so a file that another
// program holds without sharing answers.
std::optional<std::wstring> ExistingTargetOf(const std::wstring& path) {
    const HANDLE opened = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::nullopt;
        RaiseWriteError(code);
    }
    const UniqueHandle file(opened);
    std::optional<std::wstring> target = FinalPathOf(file.get());
    if (!target) RaiseWriteError(GetLastError());
    return target;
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
        if (!IsNameTaken(code) || attempt + 1 == kAttempts) RaiseWriteError(code);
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

// The bytes in a new temporary file beside `path`, flushed and closed; its name in
// `temporary`. Nothing is left behind when this raises.
void WriteTemporaryBeside(const std::wstring& path, std::span<const std::uint8_t> bytes,
                          std::wstring& temporary) {
    DWORD failure = 0;
    {
        UniqueHandle file = CreateTemporaryBeside(path, temporary);
        failure = WriteAndFlush(file.get(), bytes);
        // Closed before the rename, which a file still open without sharing would prevent.
        if (failure == 0 && !CloseHandle(file.release())) failure = ErrorOr(GetLastError());
    }
    if (failure != 0) {
        DeleteFileW(temporary.c_str());
        RaiseWriteError(failure);
    }
}

// How the temporary file takes a name that is free.
enum class Published { Done, NameTaken };

// Gives the finished temporary file the name `path`, which held nothing when it was looked
// up, without replacing whatever may hold it now. A hard link is made first, then the
// temporary name goes: a link whose target is missing shows as nothing under Wine, and a
// rename would replace it there, where making a link is refused. A file system without hard
// links gets a rename that refuses to replace. NameTaken leaves the temporary file removed.
Published PublishNew(const std::wstring& temporary, const std::wstring& path) {
    if (CreateHardLinkW(path.c_str(), temporary.c_str(), nullptr)) {
        DeleteFileW(temporary.c_str());
        return Published::Done;
    }
    DWORD code = GetLastError();
    if (!IsNameTaken(code)) {
        if (MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH))
            return Published::Done;
        code = GetLastError();
    }
    DeleteFileW(temporary.c_str());
    if (IsNameTaken(code)) return Published::NameTaken;
    RaiseWriteError(code);
}

// Removes the empty file that a write through a link made, if it is still empty.
void RemoveIfEmpty(const std::wstring& path) {
    const LastErrorKept kept;
    const HANDLE opened = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return;
    const UniqueHandle file(opened);
    LARGE_INTEGER size{};
    FILE_DISPOSITION_INFO remove{TRUE};
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart == 0)
        SetFileInformationByHandle(file.get(), FileDispositionInfo, &remove, sizeof remove);
}

// Gives the finished temporary file the name of the existing file `target`. The system's
// replace keeps what the replaced file had (its access control list, on Windows); where it is
// not one step (SystemReplaceIsAtomic), the rename over the file is. Without a backup name,
// ERROR_UNABLE_TO_MOVE_REPLACEMENT leaves the replaced file deleted and the new one under its
// temporary name: it then takes the free name, and when even that fails it stays where it is,
// the one copy left of what the user saved.
void PutInPlace(const std::wstring& temporary, const std::wstring& target) {
    DWORD code = 0;
    if (SystemReplaceIsAtomic()) {
        if (ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, 0, nullptr, nullptr)) return;
        code = GetLastError();
        if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
            if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return;
            RaiseWriteError(GetLastError());
        }
    } else {
        if (MoveFileExW(temporary.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return;
        }
        code = GetLastError();
    }
    DeleteFileW(temporary.c_str());
    RaiseWriteError(code);
}

// Replaces the existing file `target` (a final path) by the bytes, atomically in its folder,
// keeping its attributes and permissions.
void ReplaceExisting(const std::wstring& target, std::span<const std::uint8_t> bytes) {
    // A read-only file cannot be written in place, so it is not replaced either (Windows'
    // replace refuses it too; Wine's rename would replace it), nor is a folder.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
        RaiseFileError(ERROR_ACCESS_DENIED);
    }
    std::wstring temporary;
    WriteTemporaryBeside(target, bytes, temporary);
    if (const DWORD failure = KeepWhatTheFileHad(target, temporary); failure != 0) {
        DeleteFileW(temporary.c_str());
        RaiseWriteError(failure);
    }
    PutInPlace(temporary, target);
}

// `link` names a symbolic link whose target does not exist: the target is made through the
// link, empty, which is the one way to learn its path where the link cannot be read (Wine
// shows such a link as nothing at all); it then receives the bytes like any existing file.
// A target whose folder is missing fails with that error, and the link stays.
void WriteThroughDanglingLink(const std::wstring& link, std::span<const std::uint8_t> bytes) {
    const HANDLE opened = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) RaiseWriteError(GetLastError());
    std::optional<std::wstring> target;
    {
        const UniqueHandle file(opened);
        target = FinalPathOf(file.get());
    }
    if (!target) {
        const DWORD code = GetLastError();
        RemoveIfEmpty(link);
        RaiseWriteError(code);
    }
    try {
        ReplaceExisting(*target, bytes);
    } catch (...) {
        RemoveIfEmpty(*target);
        throw;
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
    if (const std::optional<std::wstring> target = ExistingTargetOf(path)) {
        ReplaceExisting(*target, bytes);
        return;
    }
    // Nothing there, or a link whose target is missing (its folder too, perhaps).
    std::wstring temporary;
    WriteTemporaryBeside(path, bytes, temporary);
    if (PublishNew(temporary, path) == Published::NameTaken) WriteThroughDanglingLink(path, bytes);
}

}  // namespace tavolin
