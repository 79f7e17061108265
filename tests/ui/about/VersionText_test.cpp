#include "ui/about/VersionText.h"

#include <gtest/gtest.h>

namespace tavolin {
namespace {

struct VersionCase {
    int major, minor, revision;
    const wchar_t* want;
};

TEST(FormatVersionText, PadsMinorToTwoAndRevisionToFourDigitsKeepingTheLast) {
    const VersionCase cases[] = {
        {1, 7, 18, L"1.07.0018"},  // the program's own version
        {1, 0, 18, L"1.00.0018"},
        {1, 123, 18, L"1.23.0018"},   // only the last two digits of the minor number
        {1, 7, 12345, L"1.07.2345"},  // only the last four digits of the revision
        {1, 7, 0, L"1.07.0000"},
        {1, 7, 1234, L"1.07.1234"},
        {12, 7, 18, L"12.07.0018"},  // the major number is never filled
        {0, 10, 999, L"0.10.0999"},
        {1, 65535, 65535, L"1.35.5535"},  // the largest numbers a version record holds
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatVersionText(c.major, c.minor, c.revision), c.want)
            << c.major << " " << c.minor << " " << c.revision;
}

}  // namespace
}  // namespace tavolin
