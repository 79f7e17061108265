#include "ui/shared/FileDialogFilter.h"

namespace tavolin {

std::vector<FilterEntry> ParseFilter(std::wstring_view filter) {
    std::vector<std::wstring> parts;
    if (!filter.empty()) {
        std::size_t start = 0;
        for (;;) {
            const auto bar = filter.find(L'|', start);
            parts.emplace_back(filter.substr(start, bar - start));
            if (bar == std::wstring_view::npos) break;
            start = bar + 1;
        }
    }
    std::vector<FilterEntry> entries;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].empty() && !parts[i + 1].empty())
            entries.push_back({std::move(parts[i]), std::move(parts[i + 1])});
    return entries;
}

std::wstring ToDialogFilterList(std::wstring_view filter) {
    std::wstring list;
    for (const auto& entry : ParseFilter(filter)) {
        list += entry.description;
        list += L'\0';
        list += entry.patterns;
        list += L'\0';
    }
    if (!list.empty()) list += L'\0';
    return list;
}

}  // namespace tavolin
