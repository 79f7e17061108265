// The step's reference: the least a Win32 program does to show what a step through the icons
// changes on the screen, built the way the main window is (a bordered box holding the display
// and a classic scroll bar, a status STATIC in the same font under it). Page Down and Page Up
// move its position by one; each does exactly the visible work of a step: the scroll bar
// redrawn by SetScrollInfo, the STATIC given the new "n/N", one SetDIBitsToDevice of a frame
// prepared beforehand. It reads no icon, keeps no cache and does no idle work. The status line
// is written after the frame or, as the program does, before it.
//
// A display size chosen (Resize, or a WM_COMMAND whose id is the new size) does the visible
// work of the program's display-size command: the display, the scroll bar, the box, the status
// line and the window take the new size, and the display shows a frame of that size prepared
// beforehand (its paint puts the kept frame up, as the program's does).
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace tavolin::bench {

class SameWorkWindow {
  public:
    // `count` positions, a display of `size` pixels square, at `left`, `top` on the screen.
    SameWorkWindow(int count, int size, HFONT font, int left, int top, bool statusFirst);
    ~SameWorkWindow();
    SameWorkWindow(const SameWorkWindow&) = delete;
    SameWorkWindow& operator=(const SameWorkWindow&) = delete;

    HWND Hwnd() const { return hwnd_; }
    HWND Status() const { return status_; }
    int Position() const { return position_; }
    void SetPosition(int position);
    // `size` pixels square: one of the sizes whose frames were prepared (96, 128, 160 and the
    // size given at creation); any other is ignored.
    void Resize(int size);

  private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK DisplayProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    void Step(int delta);
    void Present(HDC dc) const;
    const std::vector<std::uint32_t>* FrameFor(int size, int position) const;

    int count_;
    int size_;
    int position_ = 0;
    bool statusFirst_;
    HWND hwnd_ = nullptr;
    HWND box_ = nullptr;
    HWND display_ = nullptr;
    HWND scroll_ = nullptr;
    HWND status_ = nullptr;
    // Per prepared size, one frame for the even and one for the odd positions, so that every
    // step puts different pixels up.
    std::map<int, std::array<std::vector<std::uint32_t>, 2>> frames_;
    BITMAPINFO info_{};
};

}  // namespace tavolin::bench
