#include "support/SymbolicLinks.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "support/TestPaths.h"

namespace tavolin::test {
namespace {

// Wine's path of the Unix file behind `path` (the last part need not exist); empty where
// the system is not Wine.
std::string UnixPathOf(const std::wstring& path) {
    using Convert = char*(__cdecl*)(const wchar_t*);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "wine_get_unix_file_name")));
    if (!convert) return {};
    char* unix = convert(path.c_str());
    if (!unix) return {};
    std::string result(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

std::wstring FolderOf(const std::wstring& path) {
    return path.substr(0, path.find_last_of(L'\\'));
}

// Runs `command` in the host's shell and waits up to five seconds for it to end. Wine
// reports neither the exit code nor the end of a host program (its process handle is
// signalled before the program has done its work), so the command leaves a mark in the
// folder `beside` when it is done. Words with blanks, quotes or backslashes are not
// supported: false, and nothing runs.
bool RunHostShell(std::string command, const std::wstring& beside) {
    const std::wstring markPath = beside + L"\\host-command-done";
    const std::string mark = UnixPathOf(markPath);
    if (mark.empty() || (command + mark).find_first_of("\"'\\") != std::string::npos ||
        mark.find(' ') != std::string::npos) {
        return false;
    }
    command += "; touch " + mark;
    const std::wstring shell = HostPath("/bin/sh");
    std::wstring commandLine =
        L"\"" + shell + L"\" -c \"" + std::wstring(command.begin(), command.end()) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(shell.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (GetFileAttributesW(markPath.c_str()) != INVALID_FILE_ATTRIBUTES) {
            DeleteFileW(markPath.c_str());
            return true;
        }
        Sleep(10);
    }
    return false;
}

bool IsSymbolicLink(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

bool SymbolicLinksExpected() {
    return !UnixPathOf(L"C:\\").empty();
}

bool NameIsTaken(const std::wstring& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    // A hard link to a file of our own is refused where the name is taken, whatever holds it.
    const std::wstring probe = path + L".probe";
    const HANDLE file =
        CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    const bool made = CreateHardLinkW(path.c_str(), probe.c_str(), nullptr);
    const DWORD code = GetLastError();
    if (made) DeleteFileW(path.c_str());
    DeleteFileW(probe.c_str());
    return !made && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS);
}

bool MakeSymbolicLink(const std::wstring& link, const std::wstring& target) {
    const DWORD pointedAt = GetFileAttributesW((FolderOf(link) + L"\\" + target).c_str());
    const bool folder =
        pointedAt != INVALID_FILE_ATTRIBUTES && (pointedAt & FILE_ATTRIBUTE_DIRECTORY);
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(),
                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE |
                                (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0)) &&
        IsSymbolicLink(link)) {
        return true;
    }
    const std::string unixLink = UnixPathOf(link);
    if (unixLink.empty()) return false;
    std::string unixTarget(target.begin(), target.end());
    for (char& c : unixTarget)
        if (c == '\\') c = '/';
    return RunHostShell("ln -s -- " + unixTarget + " " + unixLink, FolderOf(link)) &&
           NameIsTaken(link);
}

void RemoveSymbolicLink(const std::wstring& link) {
    // Wine's DeleteFileW removes what a link leads to, not the link, and a link whose target
    // is missing is nothing to its file calls: there the host removes the link itself.
    if (const std::string unixLink = UnixPathOf(link); !unixLink.empty()) {
        RunHostShell("rm -f -- " + unixLink, FolderOf(link));
        return;
    }
    // Windows removes the link itself, as a file or, a link to a folder, as a folder.
    if (!DeleteFileW(link.c_str())) RemoveDirectoryW(link.c_str());
}

namespace {

// What `command <path>` prints, through a file beside `path` that is gone again after.
std::string HostAnswer(const std::string& command, const std::wstring& path) {
    const std::wstring answer = FolderOf(path) + L"\\host-answer";
    const std::string unixPath = UnixPathOf(path);
    const std::string unixAnswer = UnixPathOf(answer);
    if (unixPath.empty() || unixAnswer.empty() ||
        !RunHostShell(command + " -- " + unixPath + " > " + unixAnswer, FolderOf(path))) {
        return {};
    }
    const ByteVec bytes = ReadAll(answer);
    DeleteFileW(answer.c_str());
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

bool SetHostMode(const std::wstring& path, unsigned mode) {
    const std::string unixPath = UnixPathOf(path);
    char octal[8];
    snprintf(octal, sizeof octal, "%03o", mode);
    return !unixPath.empty() &&
           RunHostShell(std::string("chmod ") + octal + " -- " + unixPath, FolderOf(path)) &&
           HostMode(path) == static_cast<int>(mode);
}

int HostMode(const std::wstring& path) {
    const std::string text = HostAnswer("stat -L -c %a", path);
    if (text.empty() || text.find_first_not_of("01234567") != std::string::npos) return -1;
    return static_cast<int>(std::stoul(text, nullptr, 8));
}

bool SetHostOwner(const std::wstring& path, const std::string& owner) {
    const std::string unixPath = UnixPathOf(path);
    return !unixPath.empty() &&
           RunHostShell("chown " + owner + " -- " + unixPath + " 2>/dev/null", FolderOf(path)) &&
           HostOwner(path) == owner;
}

std::string HostOwner(const std::wstring& path) {
    return HostAnswer("stat -L -c %u:%g", path);
}

}  // namespace tavolin::test
