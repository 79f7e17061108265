#include "ui/main/MainWindowFixture.h"

#include "common/Win32Handles.h"
#include "library/IconFileBuilders.h"
#include "library/IconFixtureFiles.h"
#include "library/clsIconLibrary.h"
#include "support/ModalScript.h"

namespace tavolin::test {
namespace {

// The program of the fixture that runs now, for the helpers that pump messages.
Program* tCurrentProgram = nullptr;

Capture ReadBitmapPixels(HDC dc, HBITMAP bitmap, int width, int height) {
    Capture capture;
    capture.width = width;
    capture.height = height;
    capture.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    BITMAPINFO info = TopDown32BitmapInfo(width, height);
    GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), capture.pixels.data(), &info,
              DIB_RGB_COLORS);
    for (std::uint32_t& p : capture.pixels) p &= 0xFFFFFF;
    return capture;
}

// Draws into a fresh screen-compatible bitmap, then reads it back.
template <class Draw>
Capture CaptureWith(HWND hwnd, Draw draw) {
    RECT area{};
    GetClientRect(hwnd, &area);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, area.right, area.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    draw(memory, area);
    SelectObject(memory, old);
    Capture capture = ReadBitmapPixels(memory, bitmap, area.right, area.bottom);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return capture;
}

}  // namespace

void MainWindowFixture::TearDown() {
    DropProgram();
}

Program& MainWindowFixture::TheProgram() {
    if (!program_) {
        program_ = std::make_unique<Program>();
        tCurrentProgram = program_.get();
    }
    return *program_;
}

void MainWindowFixture::DropProgram() {
    tCurrentProgram = nullptr;
    program_.reset();
}

bool MainWindowFixture::Start(const std::wstring& commandLine) {
    DropProgram();
    const bool started = TheProgram().StartUp(commandLine);
    if (started) PumpProgram();
    return started;
}

frmMain& MainWindowFixture::StartWindow(const std::wstring& commandLine) {
    const bool started = Start(commandLine);
    EXPECT_TRUE(started) << "start-up failed";
    return Window();
}

frmMain& MainWindowFixture::Window() {
    frmMain* window = MainWindow();
    if (!window) {
        ADD_FAILURE() << "no main window";
        throw std::runtime_error("no main window");
    }
    return *window;
}

void MainWindowFixture::ApplyFile(const std::wstring& path) {
    IconLibrary().LoadLibrary(path);
    Window().ApplyLibrary();
}

void PumpProgram(int ms) {
    PumpMessages(ms, [](MSG& msg) {
        if (msg.message == WM_QUIT) return;
        if (tCurrentProgram) {
            tCurrentProgram->DispatchProgramMessage(msg);
        } else {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    });
}

RECT OuterRectInParent(HWND hwnd) {
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    if (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD)
        MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

SIZE InnerSize(HWND hwnd) {
    RECT rect{};
    GetClientRect(hwnd, &rect);
    return {rect.right, rect.bottom};
}

Capture PrintClient(HWND hwnd) {
    return CaptureWith(hwnd, [hwnd](HDC dc, const RECT&) {
        SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    });
}

Capture ScreenClient(HWND hwnd) {
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return ScreenAsLeft(hwnd);
}

Capture ScreenAsLeft(HWND hwnd) {
    PumpProgram();
    return CaptureWith(hwnd, [hwnd](HDC dc, const RECT& area) {
        HDC source = GetDC(hwnd);
        BitBlt(dc, 0, 0, area.right, area.bottom, source, 0, 0, SRCCOPY);
        ReleaseDC(hwnd, source);
    });
}

std::wstring WriteIconModule(const TempFolder& folder, const std::wstring& name,
                             const std::vector<std::uint32_t>& colors) {
    std::vector<fixtures::PeResource> resources;
    std::uint16_t nextImage = 1;
    for (size_t i = 0; i < colors.size(); ++i) {
        std::vector<fixtures::IconEntry> entries;
        for (const int size : {32, 16}) {
            const std::uint32_t argb =
                0xFF000000u | ((size == 32 ? colors[i] : colors[i] ^ 0xFFFFFFu) & 0xFFFFFFu);
            fixtures::IconEntry entry;
            entry.image = IconImageBytes({size, 32, argb, true});
            entry.width = static_cast<std::uint8_t>(size);
            entry.height = static_cast<std::uint8_t>(size);
            entry.bitCount = 32;
            entries.push_back(std::move(entry));
        }
        auto group =
            fixtures::IconGroup(u"", static_cast<std::uint16_t>(i + 1), entries, nextImage);
        nextImage = static_cast<std::uint16_t>(nextImage + entries.size());
        resources.insert(resources.end(), group.begin(), group.end());
    }
    const std::wstring path = folder.File(name);
    WriteFileBytes(path, fixtures::BuildPe(resources, true).bytes);
    return path;
}

std::vector<std::uint32_t> DistinctColors(int count) {
    std::vector<std::uint32_t> colors;
    for (int i = 0; i < count; ++i) {
        // Red counts the icon up, green and blue keep away from black, white and the
        // button face.
        colors.push_back(0xFF000000u | (static_cast<std::uint32_t>(10 + i * 7) << 16) |
                         (0x40u << 8) | 0x90u);
    }
    return colors;
}

}  // namespace tavolin::test
