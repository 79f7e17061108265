// What a new copy of a file takes over from the file it replaces, beyond what the system's
// replace keeps by itself.
#pragma once

#include <cstdint>
#include <string>

namespace tavolin {

// Gives the file `replacement` what the existing file `replaced` has and a replace by
// ReplaceFileW keeps only on Windows: its attributes (hidden, system, archive, not indexed)
// and, under Wine, the host's permission bits, access control list, owner and group, as the
// user may keep them. Under Wine those are what a Linux user sees of the file, and Windows'
// view of them leaves out the group's bits, so the host copies them itself. 0 when done,
// else the error code of the step that failed.
std::uint32_t KeepWhatTheFileHad(const std::wstring& replaced, const std::wstring& replacement);

// True where ReplaceFileW replaces a file in one step of the file system (Windows). Wine's
// moves the replaced file away and deletes it before it moves the new one in, and leaves it
// deleted when that fails; there a rename over the file is the one atomic step.
bool SystemReplaceIsAtomic();

}  // namespace tavolin
