#include "library/MappedFile.h"

#include "common/MessageTexts.h"
#include "common/mdlAPIBase.h"

namespace tavolin {

MappedFile::MappedFile(const std::wstring& path) {
    // No FILE_FLAG_BACKUP_SEMANTICS: without it a folder fails to open with
    // ERROR_ACCESS_DENIED, the system's own answer for a folder opened as a file.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) RaiseFileError(GetLastError());
    file_ = UniqueHandle(file);

    BY_HANDLE_FILE_INFORMATION information{};
    // A failure that leaves no error code has the library's words: mapping is part of
    // getting the icons.
    if (!GetFileInformationByHandle(file_.get(), &information)) {
        RaiseApiError(GetLastError(), kNoIconText);
    }
    // Some file systems open folders all the same; refuse them the way Windows does.
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RaiseFileError(ERROR_ACCESS_DENIED);

    const std::uint64_t length =
        (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    if (length == 0) return;
    if constexpr (sizeof(std::size_t) < sizeof(std::uint64_t)) {
        if (length > SIZE_MAX) RaiseApiError(ERROR_NOT_ENOUGH_MEMORY, kNoIconText);
    }

    mapping_ = UniqueHandle(CreateFileMappingW(file_.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping_) RaiseApiError(GetLastError(), kNoIconText);
    view_ = UniqueView(MapViewOfFile(mapping_.get(), FILE_MAP_READ, 0, 0, 0));
    if (!view_) RaiseApiError(GetLastError(), kNoIconText);
    bytes_ = {static_cast<const std::uint8_t*>(view_.get()), static_cast<std::size_t>(length)};
}

}  // namespace tavolin
