// Writing a file so that it appears whole or not at all.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tavolin {

// Writes `bytes` to `path`, replacing a file that is there. The bytes go to a new file of a
// unique name in the same folder first, are flushed, and only then take the target's name
// (one rename, which the file system does at once). Any failure deletes that temporary file
// and raises the file error (RaiseFileError) of the failed step, leaving a file that was at
// `path` byte for byte as it was.
//
// A symbolic link (or a path through a linked folder or a junction) is written through: the
// file it finally leads to is replaced, in that file's folder, and the link stays. A link
// whose target does not exist makes its target when the target's folder exists, and fails
// with the system's error, the link untouched, when it does not. A path the system cannot
// follow to its end (a loop of links, a chain longer than it follows) fails with the
// system's error and changes nothing. A new name is taken without replacing anything that
// may hold it meanwhile.
//
// The file that replaces another keeps what it had: its attributes, its access control list
// (Windows) or its permission bits, access control list, owner and group (under Wine, the
// host's, as far as the user may give them: KeepWhatTheFileHad). A new file has what the
// folder gives every new file.
void WriteWholeFile(const std::wstring& path, std::span<const std::uint8_t> bytes);

// The temporary name WriteWholeFile would try first for `path` with `attempt` (for tests
// that look for leftovers): "<folder>\~<name>.<process id>-<attempt>.tmp".
std::wstring TemporaryNameBeside(const std::wstring& path, unsigned attempt);

}  // namespace tavolin
