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

}  // namespace tavolin::test
