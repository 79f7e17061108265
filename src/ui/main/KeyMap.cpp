#include "ui/main/KeyMap.h"

#include <algorithm>
#include <iterator>

namespace tavolin {
namespace {

// The modifiers of a shortcut that works whatever is held.
constexpr int kAnyShift = -1;

// Every key the window acts on, once: the key, the modifiers that must be held (exactly
// those), whether it acts when pressed or when released, its command and the text the menu
// shows for it. No key appears twice for the same event, so a key runs one command at most.
struct KeyBinding {
    int keyCode;
    int shift;
    bool onRelease;
    KeyCommand command;
    const wchar_t* menuText;
};

constexpr KeyBinding kKeyBindings[] = {
    {kKeyDown, kAltMask, false, KeyCommand::NextIcon, L"Alt+\u2193"},
    {kKeyUp, kAltMask, false, KeyCommand::PreviousIcon, L"Alt+\u2191"},
    {'O', kCtrlMask, false, KeyCommand::Open, L"Ctrl+O"},
    {'S', kCtrlMask, false, KeyCommand::SaveAs, L"Ctrl+S"},
    {'C', kCtrlMask, false, KeyCommand::Copy, L"Ctrl+C"},
    {kKeyPageDown, kAnyShift, false, KeyCommand::NextIcon, L""},
    {kKeyPageUp, kAnyShift, false, KeyCommand::PreviousIcon, L""},
    // The popup opens when its key comes up, with the modifiers still held.
    {kKeyApps, 0, true, KeyCommand::OpenPopup, L""},
    {'M', kCtrlMask, true, KeyCommand::OpenPopup, L""},
};

// The command of a key event with the modifiers held; None when no binding matches.
KeyCommand CommandOf(int keyCode, int shift, bool onRelease) {
    const auto found = std::find_if(
        std::begin(kKeyBindings), std::end(kKeyBindings), [&](const KeyBinding& binding) {
            return binding.keyCode == keyCode && binding.onRelease == onRelease &&
                   (binding.shift == kAnyShift || binding.shift == shift);
        });
    return found == std::end(kKeyBindings) ? KeyCommand::None : found->command;
}

}  // namespace

KeyCommand KeyDownCommand(int keyCode, int shift) {
    return CommandOf(keyCode, shift, false);
}

bool KeyDependsOnShift(int keyCode, bool keyDown) {
    return std::any_of(std::begin(kKeyBindings), std::end(kKeyBindings),
                       [&](const KeyBinding& binding) {
                           return binding.keyCode == keyCode && binding.onRelease != keyDown &&
                                  binding.shift != kAnyShift;
                       });
}

bool KeyUpOpensPopup(int keyCode, int shift) {
    return CommandOf(keyCode, shift, true) == KeyCommand::OpenPopup;
}

const wchar_t* ShortcutText(KeyCommand command) {
    for (const KeyBinding& binding : kKeyBindings)
        if (binding.command == command && *binding.menuText) return binding.menuText;
    return L"";
}

}  // namespace tavolin
