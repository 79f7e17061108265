// Path shortening for the recent-file captions, measured in a real font on a real DC.
#include "ui/shared/mdlAPIGeneral.h"

#include <gtest/gtest.h>

#include "common/RaisedError.h"

namespace tavolin {
namespace {

class CompactPathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dc_ = CreateCompatibleDC(nullptr);
        font_ = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            DEFAULT_PITCH | FF_DONTCARE, L"MS UI Gothic");
        old_ = SelectObject(dc_, font_);
    }
    void TearDown() override {
        SelectObject(dc_, old_);
        DeleteObject(font_);
        DeleteDC(dc_);
    }
    int Width(const std::wstring& text) const {
        SIZE size{};
        GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &size);
        return size.cx;
    }

    HDC dc_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

TEST_F(CompactPathTest, PathsThatFitComeBackUnchanged) {
    for (const wchar_t* path : {L"", L"C:\\a.ico", L"\\\\server\\share\\x.exe", L"アイコン.ico"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(path)));
        EXPECT_EQ(CompactPathForMenu(dc_, path, 200), path);
    }
}

TEST_F(CompactPathTest, LongPathsKeepTheirFileNameBehindAnEllipsis) {
    const std::wstring paths[] = {
        L"C:\\Program Files\\Some Vendor With A Long Name\\Some Product\\application.ico",
        L"C:\\ユーザー\\山田太郎\\ドキュメント\\とても長いフォルダーの名前\\アイコン.ico",
        L"\\\\server\\share\\a folder deep down\\another folder of files\\file.exe",
    };
    for (const std::wstring& path : paths) {
        SCOPED_TRACE(testing::PrintToString(path));
        ASSERT_GT(Width(path), 200);
        const std::wstring shortened = CompactPathForMenu(dc_, path, 200);
        EXPECT_NE(shortened.find(L"...\\"), std::wstring::npos);
        EXPECT_TRUE(shortened.ends_with(path.substr(path.rfind(L'\\'))));
        EXPECT_EQ(shortened.substr(0, 3), path.substr(0, 3));
        EXPECT_LE(Width(shortened), 200);
    }
}

TEST_F(CompactPathTest, AFileNameWiderThanTheWidthIsKeptWhole) {
    // The system reports failure here, with "...\" and the whole name left behind: that is
    // still the best caption there is.
    const std::wstring name =
        L"a file name that by itself is much wider than two hundred pixels of text.ico";
    ASSERT_GT(Width(name), 200);
    EXPECT_EQ(CompactPathForMenu(dc_, L"C:\\dir\\" + name, 200), L"...\\" + name);
    // A path of more than 260 characters comes back shortened as well, without overrunning.
    const std::wstring deep = L"C:\\" + std::wstring(300, L'd') + L"\\file.ico";
    const std::wstring shortened = CompactPathForMenu(dc_, deep, 200);
    EXPECT_TRUE(shortened.starts_with(L"C:\\d")) << testing::PrintToString(shortened);
    EXPECT_TRUE(shortened.ends_with(L"...\\file.ico")) << testing::PrintToString(shortened);
    EXPECT_LE(Width(shortened), 200);
}

TEST_F(CompactPathTest, NothingUsableLeftRaisesWithTheProgramsOwnText) {
    // A stale error code from an earlier call must not be reported as this one's.
    SetLastError(ERROR_ACCESS_DENIED);
    try {
        CompactPathForMenu(dc_, L"averyveryverylongnamewithoutanybackslash.ico", 1);
        FAIL() << "no error";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number, ErrApiCallFailed);
        EXPECT_EQ(e.Description, L"パスの省略表記を取得できませんでした。");
    }
}

}  // namespace
}  // namespace tavolin
