// The step's reference: the least a Win32 program does to show what a step through the icons
// changes on the screen, built the way the main window is (a bordered box holding the display
// and a classic scroll bar, a status STATIC in the same font under it). Page Down and Page Up
// move its position by one; each does exactly the visible work of a step: the scroll bar
// redrawn by SetScrollInfo, the STATIC given the new "n/N", one SetDIBitsToDevice of a frame
// prepared beforehand. It reads no icon, keeps no cache and does no idle work. The status line
// is written after the frame or, as the program does, before it.
#pragma once

#include <windows.h>

#include <cstdint>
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

  private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    void Step(int delta);

    int count_;
    int size_;
    int position_ = 0;
    bool statusFirst_;
    HWND hwnd_ = nullptr;
    HWND box_ = nullptr;
    HWND display_ = nullptr;
    HWND scroll_ = nullptr;
    HWND status_ = nullptr;
    std::vector<std::uint32_t> frames_[2];
    BITMAPINFO info_{};
};

}  // namespace tavolin::bench
