#include "common/mdlGeneral.h"

namespace tavolin {

std::wstring TrimBlanks(std::wstring_view text) {
    const auto first = text.find_first_not_of(L' ');
    if (first == std::wstring_view::npos) return {};
    const auto last = text.find_last_not_of(L' ');
    return std::wstring(text.substr(first, last - first + 1));
}

std::wstring UnquoteArgument(std::wstring_view text) {
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"')
        return TrimBlanks(text.substr(1, text.size() - 2));
    return TrimBlanks(text);
}

std::wstring AddTrailingBackslash(std::wstring_view path) {
    if (!path.empty() && path.back() != L'\\') return std::wstring(path) + L'\\';
    return std::wstring(path);
}

}  // namespace tavolin
