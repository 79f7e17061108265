// A whole file, opened once and mapped read-only, for readers that look at its bytes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>

#include "common/Unique.h"
#include "common/Win32Handles.h"

namespace tavolin {

class MappedFile {
  public:
    // Opens `path` for reading, refusing writers while it is held so the bytes cannot change
    // or shrink under the readers. Raises the file error of the open (2, 3, 5, 32, 123...)
    // as RaiseFileError does; a folder is refused with 5, as the system refuses to open one
    // as a file. A mapping failure raises ErrApiCallFailed with the system's text.
    explicit MappedFile(const std::wstring& path);

    // The file's bytes; empty for a file of length 0, which cannot be mapped.
    std::span<const std::uint8_t> Bytes() const { return bytes_; }

  private:
    using UniqueView = Win32Unique<const void*, &UnmapViewOfFile>;

    UniqueHandle file_;
    UniqueHandle mapping_;
    UniqueView view_;
    std::span<const std::uint8_t> bytes_;
};

}  // namespace tavolin
