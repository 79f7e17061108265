#include "common/mdlGeneral.h"

#include <gtest/gtest.h>

namespace tavolin {
namespace {

struct TextCase {
    const wchar_t* input;
    const wchar_t* want;
};

TEST(UnquoteArgument, StripsOnePairOfQuotesThenTrimsBlanks) {
    const TextCase cases[] = {
        {L"", L""},
        {L"\"\"", L""},
        {L"C:\\a.ico", L"C:\\a.ico"},
        {L"  C:\\a b.ico  ", L"C:\\a b.ico"},
        {L"\"C:\\Program Files\\a b.ico\"", L"C:\\Program Files\\a b.ico"},
        {L"\"  C:\\x.ico \"", L"C:\\x.ico"},
        // The quote test looks at the untrimmed text: a blank before the quote keeps both.
        {L" \"C:\\x.ico\"", L"\"C:\\x.ico\""},
        {L"\"", L"\""},
        {L"\"C:\\x.ico", L"\"C:\\x.ico"},
        {L"\"a\"b\"", L"a\"b"},
        {L"C:\\one.ico C:\\two.ico", L"C:\\one.ico C:\\two.ico"},
        // Only U+0020 is a blank here; tabs and line breaks are part of the path.
        {L"\tC:\\x.ico\n", L"\tC:\\x.ico\n"},
        {L"\"\"\"\"", L"\"\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnquoteArgument(c.input), c.want) << "input: [" << c.input << "]";
}

TEST(AddTrailingBackslash, AddsOneOnlyWhenMissing) {
    const TextCase cases[] = {
        {L"", L""},
        {L"C:\\Tools", L"C:\\Tools\\"},
        {L"C:\\Tools\\", L"C:\\Tools\\"},
        {L"\\", L"\\"},
        // A double-byte character whose ANSI second byte is 0x5C is not a backslash.
        {L"C:\\表", L"C:\\表\\"},
        {L"C:\\ソ", L"C:\\ソ\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddTrailingBackslash(c.input), c.want) << "input: [" << c.input << "]";
}

}  // namespace
}  // namespace tavolin
