// Symbolic links for the tests of saving through them, made the way the system at hand
// allows: CreateSymbolicLinkW on Windows; under Wine, whose CreateSymbolicLinkW reports
// success and makes nothing, the host's own `ln -s`, which gives the Unix links a Linux
// user has.
#pragma once

#include <string>

namespace tavolin::test {

// Makes `link` a symbolic link holding `target`, a path relative to the link's folder
// (backslashes, as Windows stores it). False when this system cannot make one; the link
// then does not exist.
bool MakeSymbolicLink(const std::wstring& link, const std::wstring& target);

// True where every MakeSymbolicLink must succeed: under Wine, whose host makes links for
// anyone. Windows makes them only for a user with the right to (or in developer mode).
bool SymbolicLinksExpected();

// True when the name `path` is taken, by a file, a folder or a link whose target is
// missing, which Wine shows as nothing at all. Makes nothing.
bool NameIsTaken(const std::wstring& path);

// Removes the link `link` itself, never its target (which Wine's DeleteFileW would remove).
void RemoveSymbolicLink(const std::wstring& link);

// Under Wine, what a Linux user sees of a file: the host's permission bits (`chmod`), and its
// owner and group as "uid:gid". -1 / empty where the system is not Wine or the host did not
// answer. HostMode and HostOwner follow links, as the user's programs do.
bool SetHostMode(const std::wstring& path, unsigned mode);
int HostMode(const std::wstring& path);
bool SetHostOwner(const std::wstring& path, const std::string& owner);
std::string HostOwner(const std::wstring& path);

}  // namespace tavolin::test
