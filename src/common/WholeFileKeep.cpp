#include "common/WholeFileKeep.h"

#include <windows.h>

#include <memory>
#include <string>

namespace tavolin {
namespace {

// The attributes a user sets on a file and expects a save to leave as they were. Read-only
// files are refused before this; the others (compressed, encrypted, sparse...) are the file
// system's and ReplaceFileW deals with them.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

using UnixFileName = char*(__cdecl*)(const wchar_t*);
using UnixSpawn = LONG(__cdecl*)(char* const* argv, int wait);

// Wine's own exports that reach the host: the Unix name of a Windows path, and running a
// host program to its end. Null on Windows.
struct WineHost {
    UnixFileName unixFileName = nullptr;
    UnixSpawn spawn = nullptr;
};

const WineHost& TheWineHost() {
    static const WineHost host = [] {
        WineHost found;
        found.unixFileName = reinterpret_cast<UnixFileName>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
        found.spawn = reinterpret_cast<UnixSpawn>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "__wine_unix_spawnvp")));
        return found;
    }();
    return host;
}

struct HeapText {
    void operator()(char* text) const { HeapFree(GetProcessHeap(), 0, text); }
};
using UnixName = std::unique_ptr<char, HeapText>;

// The host's own copy of a file's permissions: GNU cp copies the mode bits with the access
// control list, and the owner and group as far as the user may give them (an owner only as
// root, a group the user is in), without touching the data or the times. Where the file
// system keeps no permissions of its own (a FAT drive, say) cp fails and there is nothing to
// keep: the new file has what every file there has.
void CopyHostPermissions(const WineHost& host, const std::wstring& from, const std::wstring& to) {
    const UnixName source(host.unixFileName(from.c_str()));
    const UnixName target(host.unixFileName(to.c_str()));
    if (!source || !target) return;
    char program[] = "cp";
    char attributesOnly[] = "--attributes-only";
    char preserve[] = "--preserve=mode,ownership";
    char endOfOptions[] = "--";
    char* const argv[] = {program,      attributesOnly, preserve, endOfOptions,
                          source.get(), target.get(),   nullptr};
    host.spawn(argv, TRUE);
}

}  // namespace

std::uint32_t KeepWhatTheFileHad(const std::wstring& replaced, const std::wstring& replacement) {
    const DWORD attributes = GetFileAttributesW(replaced.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
    // Before the host's copy: Wine adds write bits to a file whose attributes are set.
    const DWORD kept = attributes & kKeptAttributes;
    if (kept != 0 && !SetFileAttributesW(replacement.c_str(), kept)) return GetLastError();
    const WineHost& host = TheWineHost();
    if (host.unixFileName && host.spawn) CopyHostPermissions(host, replaced, replacement);
    return 0;
}

bool SystemReplaceIsAtomic() {
    return TheWineHost().unixFileName == nullptr;
}

}  // namespace tavolin
