#include "SameWorkWindow.h"

#include <uxtheme.h>

#include <string>

#include "common/Win32Handles.h"

namespace tavolin::bench {
namespace {

constexpr wchar_t kClass[] = L"TavolinBenchSameWork";
constexpr wchar_t kDisplayClass[] = L"TavolinBenchSameWorkDisplay";
constexpr int kScrollWidth = 17;
constexpr int kStatusHeight = 16;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

void RegisterOnce(WNDPROC proc, WNDPROC displayProc) {
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kClass;
    RegisterClassExW(&wc);
    // The display paints every pixel itself, as the program's does: no background brush.
    wc.lpfnWndProc = displayProc;
    wc.hbrBackground = nullptr;
    wc.lpszClassName = kDisplayClass;
    RegisterClassExW(&wc);
    registered = true;
}

// The window's outer size for a display of `size` pixels square.
SIZE OuterSize(int size) {
    RECT outer{0, 0, size + kScrollWidth + 2, size + 2 + kStatusHeight};
    AdjustWindowRect(&outer, kStyle, FALSE);
    return {outer.right - outer.left, outer.bottom - outer.top};
}

}  // namespace

SameWorkWindow::SameWorkWindow(int count, int size, HFONT font, int left, int top, bool statusFirst)
    : count_(count), size_(size), statusFirst_(statusFirst) {
    RegisterOnce(&Proc, &DisplayProc);
    // Frames for every display size, prepared before any is asked for.
    for (const int prepared : {size, 96, 128, 160}) {
        const std::size_t pixels =
            static_cast<std::size_t>(prepared) * static_cast<std::size_t>(prepared);
        auto& frames = frames_[prepared];
        frames[0].assign(pixels, 0x00FFFFFFu);
        frames[1].assign(pixels, 0x00FFFFFFu);
        for (std::size_t i = 0; i < pixels / 2; ++i) {
            frames[0][i] = 0x00206080u;
            frames[1][i] = 0x00806020u;
        }
    }
    info_ = TopDown32BitmapInfo(size, size);
    // The client area the main window's layout gives the same display size.
    const SIZE outer = OuterSize(size);
    hwnd_ = CreateWindowExW(0, kClass, L"same work", kStyle, left, top, outer.cx, outer.cy, nullptr,
                            nullptr, GetModuleHandleW(nullptr), this);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    box_ =
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_CLIPCHILDREN, 0,
                        0, size + kScrollWidth + 2, size + 2, hwnd_, nullptr, instance, nullptr);
    display_ = CreateWindowExW(0, kDisplayClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, size, size, box_,
                               nullptr, instance, this);
    scroll_ = CreateWindowExW(0, L"SCROLLBAR", L"", WS_CHILD | WS_VISIBLE | SBS_VERT, size, 0,
                              kScrollWidth, size, box_, nullptr, instance, nullptr);
    SetWindowTheme(scroll_, L" ", L" ");
    SCROLLINFO range{sizeof(range), SIF_RANGE | SIF_POS | SIF_PAGE, 0, count - 1, 0, 0, 0};
    SetScrollInfo(scroll_, SB_CTL, &range, FALSE);
    status_ =
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT, 0, size + 2,
                        size + kScrollWidth + 2, kStatusHeight, hwnd_, nullptr, instance, nullptr);
    SendMessageW(status_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SetWindowTextW(status_, (L"1/" + std::to_wstring(count)).c_str());
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
}

SameWorkWindow::~SameWorkWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
}

void SameWorkWindow::SetPosition(int position) {
    Step(position - position_);
}

void SameWorkWindow::Step(int delta) {
    const int next = position_ + delta;
    if (next < 0 || next >= count_ || delta == 0) return;
    position_ = next;
    SCROLLINFO info{sizeof(info), SIF_POS, 0, 0, 0, position_, 0};
    SetScrollInfo(scroll_, SB_CTL, &info, TRUE);
    const std::wstring text = std::to_wstring(position_ + 1) + L"/" + std::to_wstring(count_);
    if (statusFirst_) SetWindowTextW(status_, text.c_str());
    HDC dc = GetDC(display_);
    Present(dc);
    ReleaseDC(display_, dc);
    if (!statusFirst_) SetWindowTextW(status_, text.c_str());
}

const std::vector<std::uint32_t>* SameWorkWindow::FrameFor(int size, int position) const {
    const auto found = frames_.find(size);
    return found == frames_.end() ? nullptr : &found->second[position % 2];
}

void SameWorkWindow::Present(HDC dc) const {
    const std::vector<std::uint32_t>* frame = FrameFor(size_, position_);
    if (!frame) return;
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(size_), static_cast<DWORD>(size_), 0, 0, 0,
                      static_cast<UINT>(size_), frame->data(), &info_, DIB_RGB_COLORS);
}

void SameWorkWindow::Resize(int size) {
    if (!FrameFor(size, 0)) return;
    size_ = size;
    info_ = TopDown32BitmapInfo(size, size);
    constexpr UINT kFlags = SWP_NOZORDER | SWP_NOACTIVATE;
    SetWindowPos(display_, nullptr, 0, 0, size, size, kFlags);
    SetWindowPos(scroll_, nullptr, size, 0, kScrollWidth, size, kFlags);
    SetWindowPos(box_, nullptr, 0, 0, size + kScrollWidth + 2, size + 2, kFlags);
    SetWindowPos(status_, nullptr, 0, size + 2, size + kScrollWidth + 2, kStatusHeight, kFlags);
    const SIZE outer = OuterSize(size);
    SetWindowPos(hwnd_, nullptr, 0, 0, outer.cx, outer.cy, kFlags | SWP_NOMOVE);
    // The new frame at once, as the program draws it; the parts the moves uncovered paint
    // when the loop finds the queue empty.
    HDC dc = GetDC(display_);
    Present(dc);
    ReleaseDC(display_, dc);
}

LRESULT CALLBACK SameWorkWindow::DisplayProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<SameWorkWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        self = static_cast<SameWorkWindow*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (msg == WM_ERASEBKGND) return 1;
    if (msg == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        if (self) self->Present(dc);
        EndPaint(hwnd, &paint);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK SameWorkWindow::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<SameWorkWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        self = static_cast<SameWorkWindow*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (self && msg == WM_KEYDOWN && (wp == VK_NEXT || wp == VK_PRIOR)) {
        self->Step(wp == VK_NEXT ? 1 : -1);
        return 0;
    }
    if (self && msg == WM_COMMAND && lp == 0) {
        self->Resize(LOWORD(wp));
        return 0;
    }
    if (self && msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace tavolin::bench
