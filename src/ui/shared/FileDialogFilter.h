// The file dialogs' filters in the "|" syntax ("アイコン(*.ico)|*.ico|...": description and
// pattern list alternate) and in the form GetOpenFileNameW reads (each text ended by a NUL,
// the list ended by a second NUL). Portable, so the conversion is tested natively.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavolin {

struct FilterEntry {
    std::wstring description;
    std::wstring patterns;  // one or more patterns separated by ";"
    bool operator==(const FilterEntry&) const = default;
};

// The entries of a "|" filter, in order. A last description without a pattern list is
// dropped, and so is an entry with an empty description or pattern list: in the system's
// list an empty text is the end of the list, and every entry after it would be lost. An
// empty text gives no entries.
std::vector<FilterEntry> ParseFilter(std::wstring_view filter);

// The entries as "description\0patterns\0...\0\0" (two NULs end the list); an empty filter
// gives an empty text, for which the caller passes no filter at all.
std::wstring ToDialogFilterList(std::wstring_view filter);

}  // namespace tavolin
