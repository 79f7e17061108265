// The icon on show as its file holds it, for saving every size of it.
#include "common/MessageTexts.h"
#include "common/RaisedError.h"
#include "common/mdlAPIBase.h"
#include "library/IconAllSizes.h"
#include "library/IconFileParser.h"
#include "library/clsIconLibrary.h"

namespace tavolin {

std::optional<std::vector<std::uint8_t>> clsIconLibrary::StoredIconFile(std::int32_t nIndex) const {
    if (nIndex < 0 || nIndex >= Count()) RaiseStandardError(ErrSubscriptOutOfRange);
    // Opening it again is the file query: a file that went fails with the system's error.
    const MappedFile file(path_);
    if (file.Version() != version_) RaiseApiError(0, kFileChangedText);
    try {
        const std::optional<std::vector<StoredIconImage>> images =
            ReadStoredIcon(file.Bytes(), nIndex);
        if (!images) return std::nullopt;
        if (images->empty()) RaiseApiError(0, kNoIconText);
        return WriteStoredIconFile(*images);  // copied out before the file is let go
    } catch (const IconFormatError&) {
        RaiseApiError(0, kNoIconText);
    }
}

}  // namespace tavolin
