#include "common/mdlAPIBase.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "common/RaisedError.h"

namespace tavolin {
namespace {

TEST(GetSystemErrorText, KnownCodeGivesTheSystemTextWithItsLineBreak) {
    // The test prefix runs in Japanese, so the user's language is Japanese.
    EXPECT_EQ(GetSystemErrorText(ERROR_FILE_NOT_FOUND), L"ファイルが見つかりません。\r\n");
    EXPECT_EQ(GetSystemErrorText(ERROR_ACCESS_DENIED), L"アクセスが拒否されました。\r\n");
}

TEST(GetSystemErrorText, CodeWithoutTextGivesTheFallbackWithTheSignedCode) {
    EXPECT_EQ(GetSystemErrorText(12345), L"不明なエラーが発生しました。(12345)");
    EXPECT_EQ(GetSystemErrorText(-5), L"不明なエラーが発生しました。(-5)");
    EXPECT_EQ(GetSystemErrorText(-1), L"不明なエラーが発生しました。(-1)");
}

TEST(RaiseApiError, UsesTheSystemTextOrTheFallbackWhenNoCodeWasLeft) {
    try {
        RaiseApiError(ERROR_PATH_NOT_FOUND, L"fallback");
        FAIL() << "no error raised";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number, ErrApiCallFailed);
        EXPECT_EQ(e.Description, L"パスが見つかりません。\r\n");
    }
    try {
        RaiseApiError(0, L"アイコンを取得できませんでした。");
        FAIL() << "no error raised";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number, ErrApiCallFailed);
        EXPECT_EQ(e.Description, L"アイコンを取得できませんでした。");
    }
}

}  // namespace
}  // namespace tavolin
