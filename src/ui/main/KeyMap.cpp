#include "ui/main/KeyMap.h"

namespace tavolin {

KeyCommand KeyDownCommand(int keyCode, int shift) {
    KeyCommand command = KeyCommand::None;
    if (shift == kAltMask) {
        if (keyCode == kKeyDown) {
            command = KeyCommand::NextIcon;
        } else if (keyCode == kKeyUp) {
            command = KeyCommand::PreviousIcon;
        }
    } else if (shift == kCtrlMask) {
        if (keyCode == 'O') {
            command = KeyCommand::Open;
        } else if (keyCode == 'S') {
            command = KeyCommand::SaveAs;
        } else if (keyCode == 'C') {
            command = KeyCommand::Copy;
        }
    }
    // Paging ignores the modifiers. No key of the two tests above is a paging key, so at most
    // one command comes out.
    if (keyCode == kKeyPageDown) {
        command = KeyCommand::NextIcon;
    } else if (keyCode == kKeyPageUp) {
        command = KeyCommand::PreviousIcon;
    }
    return command;
}

bool KeyDependsOnShift(int keyCode, bool keyDown) {
    if (keyDown)
        return keyCode == kKeyDown || keyCode == kKeyUp || keyCode == 'O' || keyCode == 'S' ||
               keyCode == 'C';
    return keyCode == kKeyApps || keyCode == 'M';
}

bool KeyUpOpensPopup(int keyCode, int shift) {
    if (keyCode == kKeyApps && shift == 0) return true;
    if (keyCode == 'M' && shift == kCtrlMask) return true;
    return false;
}

}  // namespace tavolin
