// frame_hashes: walks the main window through many display states, as a user reaches them
// (the menu items' Click handlers, Page Down with the reading ahead done, a change of dpi),
// and writes one line per state: a description, a tab and the FNV-1a-64 of the display's
// pixels (BGRA, top-down). Two builds' outputs are compared with diff: equal files mean the
// display draws every state alike. Not run by ctest.
//
// Running it (each tree built with `cmake --build --preset mingw -j4 --target frame_hashes`):
//   . scripts/wine-env.sh; tavolin_prefix_use /tmp/frames-prefix; tavolin_xvfb_start
//   tavolin_wineserver_start
//   TAVOLIN_FRAME_HASHES='Z:\tmp\frames-new.tsv' LC_ALL=ja_JP.UTF-8 wine
//   build/mingw/tests/ui/main/frame_hashes.exe tavolin_wine_cleanup
// then the same in the other tree, writing frames-old.tsv, and `diff frames-old.tsv
// frames-new.tsv`. A state whose hash differs can be looked at with TAVOLIN_FRAME_DUMP set to
// a folder: every state's pixels are written there as a .bmp, named by its line number.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Win32Handles.h"
#include "library/IconFileBuilders.h"
#include "library/IconFixtureFiles.h"
#include "library/clsIconLibrary.h"
#include "settings/clsTavolinSettings.h"
#include "ui/main/MainWindowFixture.h"

namespace tavolin::test {
namespace {

constexpr int kBackColors = 16;
constexpr int kDisplaySizes = 3;  // the display size items: 96, 128, 160 at 96 dpi

std::uint64_t Fnv1a64(const Capture& capture) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::uint32_t pixel : capture.pixels) {
        const std::uint32_t bgra = pixel & 0xFFFFFFu;  // B, G, R, then an alpha of 0
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (bgra >> shift) & 0xFFu;
            hash *= 0x100000001b3ull;
        }
    }
    return hash;
}

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (const wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::wstring EnvironmentValue(const wchar_t* name) {
    wchar_t value[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

// The area as the screen holds it after a step, no repaint asked for (what the step put up).
Capture ScreenNow(HWND hwnd) {
    RECT area{};
    GetClientRect(hwnd, &area);
    Capture capture;
    capture.width = area.right;
    capture.height = area.bottom;
    capture.pixels.assign(static_cast<size_t>(area.right) * static_cast<size_t>(area.bottom), 0);
    HDC source = GetDC(hwnd);
    HDC memory = CreateCompatibleDC(source);
    HBITMAP bitmap = CreateCompatibleBitmap(source, area.right, area.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, area.right, area.bottom, source, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFO info = TopDown32BitmapInfo(area.right, area.bottom);
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(area.bottom), capture.pixels.data(), &info,
              DIB_RGB_COLORS);
    for (std::uint32_t& p : capture.pixels) p &= 0xFFFFFF;
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(hwnd, source);
    return capture;
}

void WriteBmp(const std::wstring& path, const Capture& capture) {
    const std::uint32_t bytes = static_cast<std::uint32_t>(capture.pixels.size() * 4);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + bytes;
    BITMAPINFOHEADER info{};
    info.biSize = sizeof(info);
    info.biWidth = capture.width;
    info.biHeight = -capture.height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    FILE* out = _wfopen(path.c_str(), L"wb");
    if (!out) return;
    fwrite(&file, sizeof(file), 1, out);
    fwrite(&info, sizeof(info), 1, out);
    fwrite(capture.pixels.data(), 1, bytes, out);
    fclose(out);
}

struct Source {
    std::string name;
    std::wstring path;
};

class FrameHashes : public MainWindowFixture {
  protected:
    void Record(const std::string& state, const Capture& capture) {
        ++lines_;
        char hash[32];
        std::snprintf(hash, sizeof(hash), "%016llx",
                      static_cast<unsigned long long>(Fnv1a64(capture)));
        std::fprintf(out_, "%s %dx%d\t%s\n", state.c_str(), capture.width, capture.height, hash);
        if (!dump_.empty()) WriteBmp(dump_ + L"\\" + std::to_wstring(lines_) + L".bmp", capture);
    }
    void RecordDisplay(const std::string& state) {
        PumpProgram();
        Record(state, PrintClient(Window().picDisp()));
    }

    // The reading ahead as the message loop runs it when idle, to its end.
    void ReadAhead() {
        PumpProgram();
        for (int i = 0; i < 64 && Window().ReadAheadOne(); ++i) PumpProgram();
    }
    void PressPageDown() {
        HWND target = GetFocus() ? GetFocus() : Window().Hwnd();
        const UINT scan = MapVirtualKeyW(VK_NEXT, MAPVK_VK_TO_VSC);
        const LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
        PostMessageW(target, WM_KEYDOWN, VK_NEXT, down);
        PostMessageW(target, WM_KEYUP, VK_NEXT, down | (LPARAM{1} << 30) | (LPARAM{1} << 31));
        PumpProgram();
    }

    void ChangeDpi(UINT dpi) {
        RECT suggested{};
        GetWindowRect(Window().Hwnd(), &suggested);
        SendMessageW(Window().Hwnd(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        PumpProgram(50);
    }

    void SetView(int sizeItem, bool stretch, int iconSizeItem, int backColor) {
        frmMain& window = Window();
        window.mnuPopupViewSizeItem_Click(static_cast<std::int16_t>(sizeItem));
        if (Settings().Stretch() != stretch) window.mnuPopupViewSizeStretch_Click();
        window.mnuPopupFileIconSizeItem_Click(static_cast<std::int16_t>(iconSizeItem));
        window.mnuPopupViewBackColorItem_Click(static_cast<std::int16_t>(backColor));
    }

    static std::string ViewName(int sizeItem, bool stretch, int iconSizeItem) {
        return "size" + std::to_string(sizeItem) + (stretch ? " stretch" : " own") +
               (iconSizeItem == 0 ? " large" : " small");
    }

    // Every state of one file at one dpi.
    void Walk(const Source& source, UINT dpi, const std::vector<int>& jumps, int pageDowns,
              int backColors) {
        StartWindow(L"\"" + source.path + L"\"");
        // The screen as start-up, and then the dpi change, left it.
        Record(source.name + " start screen", ScreenNow(Window().picDisp()));
        if (dpi != 96) ChangeDpi(dpi);
        const std::string file = source.name + " dpi" + std::to_string(Window().Dpi());
        if (dpi != 96) Record(file + " after the change screen", ScreenNow(Window().picDisp()));
        const int count = Window().ScrollMax() + 1;
        std::fprintf(out_, "# %s: %d icons\n", file.c_str(), count);
        for (int sizeItem = 0; sizeItem < kDisplaySizes; ++sizeItem) {
            for (const bool stretch : {true, false}) {
                for (const int iconSize : {0, 1}) {
                    const std::string view = file + " " + ViewName(sizeItem, stretch, iconSize);
                    Window().SetScrollValue(0);
                    // Every background at the first icon.
                    for (int back = 0; back < backColors; ++back) {
                        SetView(sizeItem, stretch, iconSize, back * (kBackColors / backColors));
                        RecordDisplay(view + " bg" + std::to_string(back) + " icon0");
                    }
                    // Chosen icons, on two backgrounds.
                    for (const int index : jumps) {
                        if (index >= count) continue;
                        for (const int back : {0, 15}) {
                            SetView(sizeItem, stretch, iconSize, back);
                            Window().SetScrollValue(index);
                            RecordDisplay(view + " bg" + std::to_string(back) + " jump" +
                                          std::to_string(index));
                        }
                    }
                    // Page Down from the first icon, each step after the reading ahead:
                    // the frame the step puts up (the screen) and the repainted one.
                    Window().SetScrollValue(0);
                    const int back = (sizeItem * 4 + iconSize * 2 + (stretch ? 1 : 0)) % 16;
                    SetView(sizeItem, stretch, iconSize, back);
                    for (int step = 1; step <= pageDowns && step < count; ++step) {
                        ReadAhead();
                        PressPageDown();
                        const std::string state = view + " bg" + std::to_string(back) + " pgdn" +
                                                  std::to_string(step) + " at" +
                                                  std::to_string(Window().ScrollValue());
                        Record(state + " screen", ScreenNow(Window().picDisp()));
                        RecordDisplay(state + " print");
                    }
                }
            }
        }
        DropProgram();
    }

    std::vector<Source> Sources() {
        std::vector<Source> sources;
        wchar_t system[MAX_PATH] = {};
        GetSystemDirectoryW(system, MAX_PATH);
        sources.push_back({"shell32.dll", std::wstring(system) + L"\\shell32.dll"});
        sources.push_back({"user32.dll", std::wstring(system) + L"\\user32.dll"});
        const std::wstring nsis = L"Z:\\usr\\share\\nsis\\Contrib\\Graphics\\Icons\\";
        for (const wchar_t* name : {L"orange-install.ico", L"llama-grey.ico"}) {
            const std::wstring path = nsis + name;
            if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
                sources.push_back({Narrow(name), path});
        }
        const std::wstring cursor = Temp().File(L"two.cur");
        WriteFileBytes(cursor, IconFileBytes({{32, 32, 0x80FF8000u}, {16, 4, 0xFF0080FFu}}, true));
        sources.push_back({"two.cur", cursor});
        const std::wstring bitmap = Temp().File(L"quadrants.bmp");
        WriteFileBytes(bitmap, QuadrantBitmapBytes(40));
        sources.push_back({"quadrants.bmp", bitmap});
        const std::wstring animated = Temp().File(L"three.ani");
        WriteFileBytes(animated, AnimatedCursorBytes({0xFFFF0000u, 0x8000FF00u, 0xFF0000FFu}));
        sources.push_back({"three.ani", animated});
        const std::wstring inverting = Temp().File(L"inverting.ico");
        WriteFileBytes(
            inverting,
            fixtures::IcoFile({fixtures::EntryOf(fixtures::InvertingDibImage(32, 4), 32, 4),
                               fixtures::EntryOf(fixtures::InvertingDibImage(16, 1), 16, 1)}));
        sources.push_back({"inverting.ico", inverting});
        sources.push_back(
            {"icons12.dll", WriteIconModule(Temp(), L"icons12.dll", DistinctColors(12))});
        return sources;
    }

    FILE* out_ = nullptr;
    std::wstring dump_;
    int lines_ = 0;
};

TEST_F(FrameHashes, WriteEveryState) {
    const std::wstring outPath = EnvironmentValue(L"TAVOLIN_FRAME_HASHES");
    if (outPath.empty()) GTEST_SKIP() << "TAVOLIN_FRAME_HASHES names no output file";
    dump_ = EnvironmentValue(L"TAVOLIN_FRAME_DUMP");
    if (!dump_.empty()) CreateDirectoryW(dump_.c_str(), nullptr);
    out_ = _wfopen(outPath.c_str(), L"wb");
    ASSERT_NE(out_, nullptr) << "cannot write " << Narrow(outPath);
    for (const Source& source : Sources()) {
        SCOPED_TRACE(source.name);
        const bool many = source.name == "shell32.dll";
        Walk(source, 96,
             many ? std::vector<int>{1, 2, 5, 10, 50, 100, 150, 183} : std::vector<int>{1, 2},
             many ? 6 : 4, kBackColors);
        Walk(source, 144, many ? std::vector<int>{3, 40} : std::vector<int>{1}, 3, 4);
    }
    std::fclose(out_);
    out_ = nullptr;
    std::printf("%d states written\n", lines_);
    EXPECT_GT(lines_, 0);
}

}  // namespace
}  // namespace tavolin::test
