// Which keys the main window acts on. The shift state is a bit set: 1 Shift, 2 Ctrl, 4 Alt;
// key codes are Win32 virtual-key codes (a letter's code is its upper-case ASCII letter).
#pragma once

namespace tavolin {

inline constexpr int kShiftMask = 1;
inline constexpr int kCtrlMask = 2;
inline constexpr int kAltMask = 4;

// The shift state of the modifiers held.
constexpr int ShiftState(bool shiftHeld, bool ctrlHeld, bool altHeld) {
    return (shiftHeld ? kShiftMask : 0) | (ctrlHeld ? kCtrlMask : 0) | (altHeld ? kAltMask : 0);
}

// Virtual-key codes the tables use, spelled out so this file needs no windows.h.
inline constexpr int kKeyPageUp = 0x21;    // VK_PRIOR
inline constexpr int kKeyPageDown = 0x22;  // VK_NEXT
inline constexpr int kKeyUp = 0x26;        // VK_UP
inline constexpr int kKeyDown = 0x28;      // VK_DOWN
inline constexpr int kKeyApps = 0x5D;      // VK_APPS, the Application key

// OpenPopup comes only from a key release; every other command from a key press.
enum class KeyCommand { None, NextIcon, PreviousIcon, Open, SaveAs, Copy, OpenPopup };

// The command a key press runs. Alt and Ctrl combinations need exactly that modifier;
// Page Down and Page Up work with any modifiers held.
KeyCommand KeyDownCommand(int keyCode, int shift);

// Whether what a key does depends on the modifiers held: false means KeyDownCommand (for a
// key press) or KeyUpOpensPopup (for a release) gives the same answer for every shift state,
// so the caller need not ask the system for it.
bool KeyDependsOnShift(int keyCode, bool keyDown);

// Whether a key release opens the popup menu: the Application key with no modifier, or M
// with Ctrl alone (acting on release, so Ctrl must still be held when M comes up).
bool KeyUpOpensPopup(int keyCode, int shift);

// The system's own close key, which the exit item shows and no handler of the window tests.
inline constexpr wchar_t kCloseKeyText[] = L"Alt+F4";

// The shortcut the menu shows beside the item of `command` ("Ctrl+O"); empty for a command
// whose keys the menu does not show.
const wchar_t* ShortcutText(KeyCommand command);

}  // namespace tavolin
