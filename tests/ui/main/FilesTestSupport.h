// What the tests of opening, saving and copying share: the live window with its status,
// history and display, and message boxes and dialogs expected or not expected.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "settings/clsTavolinSettings.h"
#include "support/ModalScript.h"
#include "ui/main/MainWindowFixture.h"
#include "ui/shared/FileDialogDriver.h"

namespace tavolin::test {

class FilesTest : public MainWindowFixture {
  protected:
    std::wstring Module(int count, const std::wstring& name) {
        return WriteIconModule(Temp(), name, DistinctColors(count));
    }
    std::wstring Status() { return TextOf(Window().lblStatus()); }
    std::vector<std::wstring> History() {
        std::vector<std::wstring> items;
        for (int i = 0; i < clsTavolinSettings::kHistorySlots; ++i)
            items.push_back(Settings().HistoryItem(i));
        return items;
    }
    Capture Display() { return PrintClient(Window().picDisp()); }

    // Runs `action` and then the messages it left in the queue (a drop shows its messages
    // from there), answering the one message box it shows; returns what the box showed
    // (empty when none appeared within the time).
    MessageBoxSeen RunExpectingMessage(const std::function<void()>& action) {
        MessageBoxSeen seen;
        ModalScript script;
        script.Then(L"#32770", [&](HWND box) {
            seen = ReadMessageBox(box);
            PressButton(box, IDOK);
        });
        script.Run([&] {
            action();
            PumpMessages();
        });
        ExpectScriptRan(script);
        return seen;
    }
    // Runs `action` and the messages it left in the queue, failing when they show any
    // window of their own.
    void RunExpectingNothing(const std::function<void()>& action) {
        ModalScript script;
        std::wstring shown;
        script.Then(L"#32770", [&](HWND box) {
            shown = ReadMessageBox(box).text;
            PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        });
        script.Run([&] {
            action();
            PumpMessages();
        });
        EXPECT_EQ(script.StepsRun(), 0)
            << "a dialog or message box appeared: " << testing::PrintToString(shown);
    }
    // Runs `command`, which opens the save dialog, typing `path` into it; returns what the
    // dialog showed.
    FileDialogSeen SaveThroughDialog(const std::function<void()>& command,
                                     const std::wstring& path) {
        FileDialogSeen seen;
        ModalScript script;
        script.Then(L"#32770", [&](HWND dialog) {
            seen = ReadFileDialog(dialog);
            EnterName(dialog, path);
        });
        script.Run(command);
        ExpectScriptRan(script);
        return seen;
    }
    // Runs `command` onto `path` as SaveThroughDialog does, agreeing to replace a file that is
    // there when `replace`, and answers the message box it shows; returns what the box showed.
    MessageBoxSeen SaveExpectingMessage(const std::function<void()>& command,
                                        const std::wstring& path, bool replace = false) {
        MessageBoxSeen seen;
        ModalScript script;
        script.Then(L"#32770", [&](HWND dialog) { EnterName(dialog, path); });
        if (replace) script.Then(L"#32770", [](HWND ask) { PressButton(ask, IDYES); });
        script.Then(L"#32770", [&](HWND box) {
            seen = ReadMessageBox(box);
            PressButton(box, IDOK);
        });
        script.Run(command);
        ExpectScriptRan(script);
        return seen;
    }
    void ExpectCriticalBox(const MessageBoxSeen& seen, const std::wstring& text) {
        EXPECT_EQ(seen.caption, L"Tavolin");
        EXPECT_EQ(seen.text, text);
        EXPECT_EQ(seen.icon, LoadIconW(nullptr, IDI_ERROR));
    }
};

}  // namespace tavolin::test
