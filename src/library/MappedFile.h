// A whole file, opened once and mapped read-only, for readers that look at its bytes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>

#include "common/Unique.h"
#include "common/Win32Handles.h"

namespace tavolin {

// What tells one state of a file from another: its length, and the times of its last write
// and of its last change of any kind (a rename included).
struct FileVersion {
    std::uint64_t length = 0;
    std::int64_t lastWrite = 0;
    std::int64_t lastChange = 0;
    bool operator==(const FileVersion&) const = default;
};

class MappedFile {
  public:
    // Opens `path` for reading, refusing writers while it is held so the bytes cannot change
    // or shrink under the readers. Raises the file error of the open (2, 3, 5, 32, 123...)
    // as RaiseFileError does; a folder is refused with 5, as the system refuses to open one
    // as a file. A mapping failure raises ErrApiCallFailed with the system's text.
    explicit MappedFile(const std::wstring& path);

    // The file's bytes; empty for a file of length 0, which cannot be mapped.
    std::span<const std::uint8_t> Bytes() const { return bytes_; }

    // The file's version as it is held now (writers are refused while it is).
    FileVersion Version() const noexcept;

  private:
    using UniqueView = Win32Unique<const void*, &UnmapViewOfFile>;

    UniqueHandle file_;
    UniqueHandle mapping_;
    UniqueView view_;
    std::span<const std::uint8_t> bytes_;
};

}  // namespace tavolin
