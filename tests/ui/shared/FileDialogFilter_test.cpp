#include "ui/shared/FileDialogFilter.h"

#include <gtest/gtest.h>

#include <string>

namespace tavolin {
namespace {

const std::wstring kOpenFilter =
    L"アイコン(*.ico)|*.ico|カーソル(*.cur)|*.cur|ビットマップ(*.bmp)|*.bmp|実行ファイル|*.exe;*."
    L"scr;*.dll|対応ファイル|*.ico;*.cur;*.bmp;*.exe;*.scr;*.dll|すべてのファイル(*.*)|*.*";

TEST(FileDialogFilter, SplitsTheOpenFilterIntoItsSixEntries) {
    ASSERT_EQ(kOpenFilter.size(), 141u);
    const std::vector<FilterEntry> want = {
        {L"アイコン(*.ico)", L"*.ico"},
        {L"カーソル(*.cur)", L"*.cur"},
        {L"ビットマップ(*.bmp)", L"*.bmp"},
        {L"実行ファイル", L"*.exe;*.scr;*.dll"},
        {L"対応ファイル", L"*.ico;*.cur;*.bmp;*.exe;*.scr;*.dll"},
        {L"すべてのファイル(*.*)", L"*.*"},
    };
    EXPECT_EQ(ParseFilter(kOpenFilter), want);
}

TEST(FileDialogFilter, ConvertsToTheDoubleNulList) {
    struct Case {
        std::wstring filter;
        std::wstring want;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {L"アイコン(*.ico)|*.ico", L"アイコン(*.ico)\0*.ico\0\0"s},
        {L"a|*.a|b|*.b;*.c", L"a\0*.a\0b\0*.b;*.c\0\0"s},
        {L"", L""},
        // A last description without patterns is dropped.
        {L"a|*.a|b", L"a\0*.a\0\0"s},
        {L"b", L""},
        // An empty text inside the list would end it there and lose the entries after it.
        {L"a||b|*.b", L"b\0*.b\0\0"s},
        {L"|*.a|b|*.b", L"b\0*.b\0\0"s},
    };
    for (const auto& c : cases) EXPECT_EQ(ToDialogFilterList(c.filter), c.want) << c.filter.size();
    // The whole open filter: every "|" becomes a NUL, and two NULs end the list.
    std::wstring want = kOpenFilter;
    for (auto& ch : want)
        if (ch == L'|') ch = L'\0';
    want += L"\0\0"s;
    EXPECT_EQ(ToDialogFilterList(kOpenFilter), want);
}

}  // namespace
}  // namespace tavolin
