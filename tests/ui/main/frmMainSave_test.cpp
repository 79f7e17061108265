// Saving the current icon and copying it to the clipboard, on the live main window.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/mdlAPIBase.h"
#include "library/IconFixtureFiles.h"
#include "library/IconPixels.h"
#include "library/clsIconLibrary.h"
#include "library/mdlAPIOLEPicture.h"
#include "settings/clsTavolinSettings.h"
#include "support/ModalScript.h"
#include "support/TestPaths.h"
#include "ui/main/FilesTestSupport.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/shared/FileDialogDriver.h"

namespace tavolin::test {
namespace {

const std::wstring kAlphaIcons =
    HostPath("/usr/share/nsis/Contrib/Graphics/Icons/orange-install.ico");  // 32 bpp, alpha

// The clipboard's text, or "(none)".
std::wstring ClipboardText() {
    std::wstring text = L"(none)";
    if (!OpenClipboard(nullptr)) return L"(cannot open)";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

void PutClipboardText(const std::wstring& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    memcpy(GlobalLock(memory), text.c_str(), bytes);
    GlobalUnlock(memory);
    if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
    CloseClipboard();
}

// The clipboard's bitmap as another program reads it (CF_DIB), 0x00RRGGBB top-down.
Capture ClipboardDib() {
    Capture capture;
    if (!OpenClipboard(nullptr)) return capture;
    if (HANDLE data = GetClipboardData(CF_DIB)) {
        const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(data));
        if (header->biBitCount == 32) {
            capture.width = header->biWidth;
            capture.height = std::abs(header->biHeight);
            const std::size_t masks = header->biCompression == BI_BITFIELDS ? 12 : 0;
            const auto* bits = reinterpret_cast<const std::uint32_t*>(
                reinterpret_cast<const BYTE*>(header) + header->biSize + masks +
                header->biClrUsed * 4);
            for (int y = 0; y < capture.height; ++y) {
                const int row = header->biHeight > 0 ? capture.height - 1 - y : y;
                for (int x = 0; x < capture.width; ++x)
                    capture.pixels.push_back(bits[row * capture.width + x] & 0xFFFFFF);
            }
        }
        GlobalUnlock(data);
    }
    CloseClipboard();
    return capture;
}

class SaveTest : public FilesTest {
  protected:
    // Runs the save command, typing `name` into the dialog; returns what the dialog showed.
    FileDialogSeen SaveAs(const std::wstring& name) {
        return SaveThroughDialog([&] { Window().mnuPopupFileSave_Click(); }, name);
    }
    HICON Current() { return IconHandleOf(Window().CurrentPicture().Get()); }
};

TEST_F(SaveTest, WithNoIconsSaveAndCopyDoNothing) {
    StartWindow();
    PutClipboardText(L"before");
    RunExpectingNothing([&] { Window().mnuPopupFileSave_Click(); });
    RunExpectingNothing([&] { Window().mnuPopupEditCopy_Click(); });
    EXPECT_EQ(ClipboardText(), L"before");
}

TEST_F(SaveTest, TheSavedFileHoldsTheShownIconsPixelsAndAlphaInEitherSize) {
    StartWindow(L"\"" + kAlphaIcons + L"\"");
    for (const bool large : {true, false}) {
        SCOPED_TRACE(large ? "large" : "small");
        Settings().IconSize(large ? 1 : 0);
        Window().DrawCurrentIcon();
        const IconPixels shown = ReadIconPixels(Current());
        ASSERT_EQ(shown.width, large ? 32 : 16);
        const std::wstring path = Temp().File(large ? L"large.ico" : L"small.ico");
        const FileDialogSeen seen = SaveAs(path);
        EXPECT_EQ(seen.title, L"名前を付けて保存");
        EXPECT_EQ(seen.filters, std::vector<std::wstring>{L"アイコン(*.ico)"});
        EXPECT_EQ(seen.selectedFilter, 0);
        EXPECT_EQ(seen.name, L"");

        clsIconLibrary reloaded;
        reloaded.LoadLibrary(path);
        ASSERT_EQ(reloaded.Count(), 1);
        const auto picture = large ? reloaded.LargeSizeIcon(0) : reloaded.SmallSizeIcon(0);
        const IconPixels back = ReadIconPixels(IconHandleOf(picture.Get()));
        EXPECT_TRUE(back == shown);
        const bool alpha = std::any_of(shown.color.begin(), shown.color.end(),
                                       [](std::uint32_t c) { return (c >> 24) != 0; });
        EXPECT_TRUE(alpha) << "the fixture must carry alpha for this test to mean anything";
    }
}

TEST_F(SaveTest, ANameWithoutExtensionIsWrittenExactlyAsTheDialogReturnsIt) {
    StartWindow(L"\"" + kAlphaIcons + L"\"");
    SaveAs(Temp().File(L"noext"));
    // Wine's dialog returns the bare name (no default extension is set), and that path is
    // the one written.
    EXPECT_EQ(NamesIn(Temp().Path()), std::vector<std::wstring>{L"noext"});
    clsIconLibrary reloaded;
    reloaded.LoadLibrary(Temp().File(L"noext"));
    EXPECT_EQ(reloaded.Count(), 1);
}

TEST_F(SaveTest, CancellingWritesNothingAndSaysNothing) {
    StartWindow(L"\"" + kAlphaIcons + L"\"");
    ModalScript script;
    script.Then(L"#32770", [](HWND dialog) { CancelDialog(dialog); });
    script.Then(L"#32770", [](HWND box) { PressButton(box, IDOK); });
    script.Run([&] { Window().mnuPopupFileSave_Click(); });
    EXPECT_EQ(script.StepsRun(), 1);
    EXPECT_TRUE(NamesIn(Temp().Path()).empty());
}

// The save command with the real save dialog, onto a read-only file the user agrees to
// replace: the message names the refusal, the file keeps its bytes and nothing is left beside
// it.
TEST_F(SaveTest, AFailedSaveOverAFileLeavesThatFileAsItWas) {
    StartWindow(L"\"" + kAlphaIcons + L"\"");
    ByteVec large(1500);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7);
    const struct {
        const char* name;
        ByteVec old;
    } cases[] = {{"a few bytes", {'o', 'l', 'd', ' ', 'b', 'y', 't', 'e', 's'}},
                 {"1500 bytes", large}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring target = Temp().File(L"keep.ico");
        ASSERT_NO_THROW(WriteFileBytes(target, c.old));
        ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
        const MessageBoxSeen error =
            SaveExpectingMessage([&] { Window().mnuPopupFileSave_Click(); }, target, true);
        ExpectCriticalBox(error, L"アクセスが拒否されました。\r\n");
        EXPECT_EQ(ReadAll(target), c.old);
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(ReadAll(target), c.old);
        EXPECT_EQ(NamesIn(Temp().Path()), std::vector<std::wstring>{L"keep.ico"});
        DeleteFileW(target.c_str());
    }
}

TEST_F(SaveTest, CopyPutsTheIconAtItsOwnSizeOverTheBackgroundColour) {
    // Top half: the icon's opaque colour; bottom half: transparent, so the background.
    const std::wstring module = WriteIconModule(Temp(), L"copy.dll", DistinctColors(2));
    StartWindow(L"\"" + module + L"\"");
    Window().SetScrollValue(1);
    struct Case {
        bool large;
        std::uint32_t backColor;
        std::uint32_t wantBackground;  // 0x00RRGGBB
    };
    const Case cases[] = {
        {true, 0x0000FF, 0xFF0000},
        {false, 0x00FF00, 0x00FF00},
        {true, 0x8000000F, Rgb(GetSysColor(COLOR_BTNFACE))},  // a system colour
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.large << " " << std::hex << c.backColor);
        Settings().IconSize(c.large ? 1 : 0);
        Settings().BackColor(c.backColor);
        Window().DrawCurrentIcon();
        PumpProgram();
        PutClipboardText(L"replaced");
        const Capture before = PrintClient(Window().picDisp());
        RunExpectingNothing([&] { Window().mnuPopupEditCopy_Click(); });

        const int side = c.large ? 32 : 16;
        const std::uint32_t color = DistinctColors(2)[1] & 0xFFFFFF;
        const std::uint32_t iconColor = c.large ? color : color ^ 0xFFFFFF;
        const Capture copied = ClipboardDib();
        ASSERT_EQ(copied.width, side);
        ASSERT_EQ(copied.height, side);
        int wrong = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                wrong += copied.At(x, y) != (y < side / 2 ? iconColor : c.wantBackground);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(ClipboardText(), L"(none)") << "the copy replaces what the clipboard held";
        EXPECT_EQ(PrintClient(Window().picDisp()).pixels, before.pixels);
        EXPECT_EQ(TextOf(Window().lblStatus()), L"2/2");
    }
}

TEST_F(SaveTest, ACopyWhileAnotherProgramHoldsTheClipboardSaysSoAndChangesNothing) {
    StartWindow(L"\"" + kAlphaIcons + L"\"");
    PutClipboardText(L"held");
    const HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD holderError = 0;
    std::thread holder([&] {
        if (!OpenClipboard(nullptr)) holderError = GetLastError();
        SetEvent(opened);
        WaitForSingleObject(done, 10000);
        CloseClipboard();
    });
    WaitForSingleObject(opened, 5000);
    ASSERT_EQ(holderError, 0u);
    SetLastError(0);
    const DWORD openError = OpenClipboard(Window().Hwnd()) ? 0 : GetLastError();
    const MessageBoxSeen seen = RunExpectingMessage([&] { Window().mnuPopupEditCopy_Click(); });
    SetEvent(done);
    holder.join();
    CloseHandle(opened);
    CloseHandle(done);
    ExpectCriticalBox(seen, openError != 0
                                ? GetSystemErrorText(static_cast<std::int32_t>(openError))
                                : std::wstring(L"クリップボードを開けませんでした。"));
    EXPECT_EQ(ClipboardText(), L"held");
    EXPECT_EQ(TextOf(Window().lblStatus()), L"1/1");
}

}  // namespace
}  // namespace tavolin::test
