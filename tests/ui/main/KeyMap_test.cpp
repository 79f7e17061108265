#include "ui/main/KeyMap.h"

#include <gtest/gtest.h>

#include <string>

namespace tavolin {
namespace {

constexpr int kNone = 0;
constexpr int kShift = 1;
constexpr int kCtrl = 2;
constexpr int kAlt = 4;

struct KeyDownCase {
    const char* name;
    int keyCode;
    int shift;
    KeyCommand want;
};

const KeyDownCase kKeyDownCases[] = {
    {"Alt+Down", 0x28, kAlt, KeyCommand::NextIcon},
    {"Alt+Up", 0x26, kAlt, KeyCommand::PreviousIcon},
    {"Ctrl+O", 'O', kCtrl, KeyCommand::Open},
    {"Ctrl+S", 'S', kCtrl, KeyCommand::SaveAs},
    {"Ctrl+C", 'C', kCtrl, KeyCommand::Copy},
    {"Page Down", 0x22, kNone, KeyCommand::NextIcon},
    {"Page Up", 0x21, kNone, KeyCommand::PreviousIcon},
    // Paging ignores every modifier.
    {"Ctrl+Page Down", 0x22, kCtrl, KeyCommand::NextIcon},
    {"Shift+Page Down", 0x22, kShift, KeyCommand::NextIcon},
    {"Alt+Page Down", 0x22, kAlt, KeyCommand::NextIcon},
    {"Ctrl+Shift+Alt+Page Down", 0x22, kCtrl | kShift | kAlt, KeyCommand::NextIcon},
    {"Ctrl+Page Up", 0x21, kCtrl, KeyCommand::PreviousIcon},
    {"Shift+Page Up", 0x21, kShift, KeyCommand::PreviousIcon},
    {"Alt+Page Up", 0x21, kAlt, KeyCommand::PreviousIcon},
    // The modifier must be exactly the one the shortcut names.
    {"Ctrl+Shift+O", 'O', kCtrl | kShift, KeyCommand::None},
    {"Alt+O", 'O', kAlt, KeyCommand::None},
    {"O alone", 'O', kNone, KeyCommand::None},
    {"Ctrl+Alt+S", 'S', kCtrl | kAlt, KeyCommand::None},
    {"Shift+C", 'C', kShift, KeyCommand::None},
    {"Ctrl+Down", 0x28, kCtrl, KeyCommand::None},
    {"Down alone", 0x28, kNone, KeyCommand::None},
    {"Alt+Shift+Down", 0x28, kAlt | kShift, KeyCommand::None},
    {"Ctrl+Alt+Up", 0x26, kCtrl | kAlt, KeyCommand::None},
    // Lower-case letter codes are not virtual-key codes.
    {"Ctrl+0x6F (VK_DIVIDE, not O)", 'o', kCtrl, KeyCommand::None},
    {"Alt+C", 'C', kAlt, KeyCommand::None},
    // The keys that open the menu act on release, not here.
    {"Ctrl+M down", 'M', kCtrl, KeyCommand::None},
    {"Application key down", 0x5D, kNone, KeyCommand::None},
};

TEST(KeyMap, KeyDownRunsTheCommandOfItsShortcut) {
    for (const KeyDownCase& c : kKeyDownCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyDownCommand(c.keyCode, c.shift), c.want);
    }
}

struct KeyUpCase {
    const char* name;
    int keyCode;
    int shift;
    bool opens;
};

const KeyUpCase kKeyUpCases[] = {
    {"Application key", 0x5D, kNone, true},
    {"Shift+Application key", 0x5D, kShift, false},
    {"Ctrl+Application key", 0x5D, kCtrl, false},
    {"Alt+Application key", 0x5D, kAlt, false},
    {"Ctrl+M", 'M', kCtrl, true},
    {"M with Ctrl released first", 'M', kNone, false},
    {"Ctrl+Shift+M", 'M', kCtrl | kShift, false},
    {"Ctrl+Alt+M", 'M', kCtrl | kAlt, false},
    {"Alt+M", 'M', kAlt, false},
    {"Shift+M", 'M', kShift, false},
    {"Ctrl+N", 'N', kCtrl, false},
    {"Ctrl released (the Ctrl key itself)", 0x11, kNone, false},
    {"Shift+F10 (no trigger here)", 0x79, kShift, false},
};

TEST(KeyMap, KeyUpOpensThePopupOnlyForItsTwoKeys) {
    for (const KeyUpCase& c : kKeyUpCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyUpOpensPopup(c.keyCode, c.shift), c.opens);
    }
}

// Key preview asks the system for the modifiers only for the keys that depend on them; for
// every other key code each shift state must give the answer of no modifiers at all.
TEST(KeyMap, KeysThatDoNotDependOnTheModifiersAnswerAlikeForEveryShiftState) {
    int dependingDown = 0;
    int dependingUp = 0;
    for (int keyCode = 0; keyCode <= 0xFF; ++keyCode) {
        SCOPED_TRACE(keyCode);
        const bool down = KeyDependsOnShift(keyCode, true);
        const bool up = KeyDependsOnShift(keyCode, false);
        dependingDown += down;
        dependingUp += up;
        for (int shift = 1; shift <= (kShift | kCtrl | kAlt); ++shift) {
            if (!down) {
                EXPECT_EQ(KeyDownCommand(keyCode, shift), KeyDownCommand(keyCode, kNone));
            }
            if (!up) {
                EXPECT_EQ(KeyUpOpensPopup(keyCode, shift), KeyUpOpensPopup(keyCode, kNone));
            }
        }
    }
    // Alt+Down, Alt+Up and the three Ctrl letters; the Application key and M.
    EXPECT_EQ(dependingDown, 5);
    EXPECT_EQ(dependingUp, 2);
    EXPECT_FALSE(KeyDependsOnShift(0x22, true)) << "Page Down works with any modifier";
}

// The menu shows beside an item the keys that run its command (the menu reads the same
// table); the paging keys and the popup's keys are not shown.
TEST(KeyMap, TheMenuShowsTheShortcutThatRunsEachCommand) {
    const struct {
        KeyCommand command;
        const wchar_t* text;
        int keyCode;
        int shift;
    } shown[] = {
        {KeyCommand::Open, L"Ctrl+O", 'O', kCtrl},
        {KeyCommand::SaveAs, L"Ctrl+S", 'S', kCtrl},
        {KeyCommand::Copy, L"Ctrl+C", 'C', kCtrl},
        {KeyCommand::PreviousIcon, L"Alt+\u2191", 0x26, kAlt},
        {KeyCommand::NextIcon, L"Alt+\u2193", 0x28, kAlt},
    };
    for (const auto& c : shown) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(std::wstring(ShortcutText(c.command)), c.text);
        EXPECT_EQ(KeyDownCommand(c.keyCode, c.shift), c.command);
    }
    EXPECT_EQ(std::wstring(ShortcutText(KeyCommand::OpenPopup)), L"");
    EXPECT_EQ(std::wstring(ShortcutText(KeyCommand::None)), L"");
}

}  // namespace
}  // namespace tavolin
