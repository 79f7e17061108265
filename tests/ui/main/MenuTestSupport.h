// Helpers shared by the tests of the popup menu and of the view commands: real key messages
// with a chosen modifier state, and watching for the popup menu window.
#pragma once

#include <windows.h>

#include <functional>

namespace tavolin::test {

inline constexpr int kShift = 1;
inline constexpr int kCtrl = 2;
inline constexpr int kAlt = 4;

// Sets the thread's key state (what GetKeyState answers while the keys below are handled)
// to exactly the modifiers of `shift`; 0 releases them all.
void HoldModifiers(int shift);

// Posts a key message with a plausible lParam to `target` (the window with the focus when
// null) and pumps it through the program's own dispatch, key preview included.
void SendKeyMessage(UINT message, int keyCode, HWND target = nullptr);

// What happened to popup menus while `body` ran: how many opened, where the first one stood
// (its window rectangle, read while it was open); each is closed at once with EndMenu, or
// handed to `inside` when given (which must end the menu itself).
struct PopupSeen {
    int opened = 0;
    RECT first{};
    bool stuck = false;  // a popup stayed open after its step and had to be closed
};
PopupSeen WatchPopups(const std::function<void()>& body,
                      const std::function<void(HWND)>& inside = nullptr);

}  // namespace tavolin::test
