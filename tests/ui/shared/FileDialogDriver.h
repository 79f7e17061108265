// Reads and drives the system's common file dialog from a ModalScript step: the title, the
// filter entries and the one selected, the name box, and the buttons.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "support/ModalScript.h"
#include "support/TestHelpers.h"

namespace tavolin::test {

// Control ids of the Explorer-style dialog: the filter combo box and the name box (a
// ComboBoxEx32; the dialog has no plain edit control for the name).
inline constexpr int kFilterComboId = 0x470;  // cmb1
inline constexpr int kNameBoxId = 0x47C;      // cmb13

struct FileDialogSeen {
    std::wstring title;
    std::vector<std::wstring> filters;  // the descriptions, as the combo box lists them
    int selectedFilter = -1;            // zero-based
    std::wstring name;
};

inline FileDialogSeen ReadFileDialog(HWND dialog) {
    FileDialogSeen seen;
    seen.title = TextOf(dialog);
    const HWND combo = GetDlgItem(dialog, kFilterComboId);
    const auto count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const auto length = SendMessageW(combo, CB_GETLBTEXTLEN, i, 0);
        std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
        SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        text.resize(text.find(L'\0'));
        seen.filters.push_back(text);
    }
    seen.selectedFilter = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    seen.name = TextOf(GetDlgItem(dialog, kNameBoxId));
    return seen;
}

// Selects a filter entry the way a user's choice does: the dialog acts on CBN_SELENDOK.
inline void ChooseFilter(HWND dialog, int zeroBased) {
    const HWND combo = GetDlgItem(dialog, kFilterComboId);
    SendMessageW(combo, CB_SETCURSEL, zeroBased, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kFilterComboId, CBN_SELENDOK),
                 reinterpret_cast<LPARAM>(combo));
}

// Types `name` into the name box and presses OK.
inline void EnterName(HWND dialog, const std::wstring& name) {
    SetWindowTextW(GetDlgItem(dialog, kNameBoxId), name.c_str());
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

inline void CancelDialog(HWND dialog) {
    PressButton(dialog, IDCANCEL);
}

}  // namespace tavolin::test
