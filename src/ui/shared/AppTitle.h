#pragma once

namespace tavolin {

// The application title: the window caption, the exit item, the about box, the
// multiple-files message and the caption of every message box.
inline constexpr wchar_t kAppTitle[] = L"Tavolin";

}  // namespace tavolin
