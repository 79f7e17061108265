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

    // The standard information holds all that is needed, the length and whether it is a
    // folder; under Wine it answers in microseconds where GetFileInformationByHandle, which
    // also gathers times, volume and index, takes most of a millisecond. A failure that
    // leaves no error code has the library's words: mapping is part of getting the icons.
    FILE_STANDARD_INFO information{};
    if (!GetFileInformationByHandleEx(file_.get(), FileStandardInfo, &information,
                                      sizeof(information))) {
        RaiseApiError(GetLastError(), kNoIconText);
    }
    // Some file systems open folders all the same; refuse them the way Windows does.
    if (information.Directory) RaiseFileError(ERROR_ACCESS_DENIED);

    const auto length = static_cast<std::uint64_t>(information.EndOfFile.QuadPart);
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

// Times the system does not tell stay 0 (the length still tells states apart). A file moved
// into the place of the loaded one has the time of that move as its change time.
FileVersion MappedFile::Version() const noexcept {
    FileVersion version;
    version.length = bytes_.size();
    FILE_BASIC_INFO times{};
    if (GetFileInformationByHandleEx(file_.get(), FileBasicInfo, &times, sizeof times)) {
        version.lastWrite = times.LastWriteTime.QuadPart;
        version.lastChange = times.ChangeTime.QuadPart;
    }
    return version;
}

}  // namespace tavolin
