#include "ui/shared/mdlAPIGeneral.h"

#include <shlwapi.h>

#include <algorithm>
#include <vector>

#include "common/MessageTexts.h"
#include "common/mdlAPIBase.h"

namespace tavolin {
namespace {

// PathCompactPathW also fails when even "...\" and the file name do not fit; it then leaves
// that text in the buffer, which still tells the file apart and serves as a caption. Only
// when nothing but dots (or nothing) is left has the shortening really failed.
bool IsUsableShortening(const std::wstring& text) {
    return text.find_first_not_of(L'.') != std::wstring::npos;
}

}  // namespace

std::wstring CompactPathForMenu(HDC hdc, const std::wstring& path, int width) {
    // The call rewrites the text in place and may write a little past the original length
    // ("...\" before a name longer than the rest), so the path gets 260 more NULs behind it.
    std::vector<wchar_t> buffer(path.size() + 260 + 1, L'\0');
    std::copy(path.begin(), path.end(), buffer.begin());
    // The call does not set the last error when it fails; clear it so a code left by an
    // earlier call is not reported as this one's.
    SetLastError(0);
    const BOOL compacted = PathCompactPathW(hdc, buffer.data(), static_cast<UINT>(width));
    const DWORD lastError = GetLastError();
    std::wstring text(buffer.data());
    if (!compacted && !IsUsableShortening(text)) RaiseApiError(lastError, kCompactPathText);
    return text;
}

}  // namespace tavolin
