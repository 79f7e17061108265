"""The about box and System Information, and the three ways out of the program."""

import os
import shutil

from e2e_harness import (
    CLOSE_BUTTON, MAIN_CLASS, MSINFO_KEY, Tavolin, child, close_popups, dismiss, expect,
    expect_message, open_popup_by_key, start_on_orange, winpath,
)


def case_about(s):
    marker_dir = os.path.join(s.tmp, "msinfo")
    os.makedirs(marker_dir)
    marker = os.path.join(marker_dir, "marker.exe")
    shutil.copyfile(s.marker, marker)
    log = marker + ".log"
    before = s.probe.ask("regget", MSINFO_KEY, "PATH")
    try:
        s.probe.ask("regset", MSINFO_KEY, "PATH", winpath(marker))
        t = Tavolin(s)
        w = s.main_window()
        s.step("open")
        open_popup_by_key(s, w)
        s.keys(w, "a")  # バージョン情報(&A)...
        about = s.window_titled("Tavolin のバージョン情報")
        texts = [c["text"] for c in about["children"] if c["class"] == "Static"]
        for wanted in ("Tavolin", "Version 1.07.0018"):
            expect(wanted in texts, f"the label {wanted!r}", texts)
        buttons = [c["text"] for c in about["children"] if c["class"] == "Button"]
        expect(buttons == ["OK", "システム情報(&S)..."], "the buttons OK and システム情報(&S)...",
               buttons)
        expect(not s.main_window()["enabled"], "the main window disabled under the about box",
               "enabled")
        s.step("system-information")
        button = child(about, "Button", text="システム情報(&S)...")
        r = button["rect"]
        s.xdo("mousemove", (r[0] + r[2]) // 2, (r[1] + r[3]) // 2, "click", "1")

        def started():
            if not os.path.exists(log):
                return False, "no log"
            text = open(log, "rb").read().decode("utf-16-le", "replace")
            return text.count("\n") >= 1, text
        line = s.poll(started, "the marker program started by System Information", 10)
        show, _, command = line.strip().partition("|")
        expect(show == "1", "the program shown normally (style 1)", show)
        expect("marker.exe" in command, "the marker's path in its command line", command)
        expect(s.window_titled("Tavolin のバージョン情報", 2)["hwnd"] == about["hwnd"],
               "the about box still open", s.window_list())

        s.step("system-information-missing")
        s.probe.ask("regset", MSINFO_KEY, "PATH", winpath(os.path.join(marker_dir, "gone.exe")))
        s.xdo("mousemove", (r[0] + r[2]) // 2, (r[1] + r[3]) // 2, "click", "1")
        box, text = expect_message(s, lambda text: text == "現時点ではシステム情報を使用できません。",
                                   "exclamation", "System Information not found")
        dismiss(s, box)

        s.step("close")
        s.keys(about, "Escape")
        s.wait_gone(about["hwnd"], "the about box")
        s.poll(lambda: (s.main_window()["enabled"], None), "the main window enabled again", 5)
        open_popup_by_key(s, w)
        close_popups(s, w)
        s.keys(w, "alt+F4")
        t.wait_exit("Alt+F4")
    finally:
        if before is None:
            s.probe.ask("regdel", MSINFO_KEY, "PATH")
        else:
            s.probe.ask("regset", MSINFO_KEY, "PATH", before)


def case_exit_menu(s):
    t = Tavolin(s)
    w = s.main_window()
    s.step("exit-item")
    open_popup_by_key(s, w)
    s.keys(w, "x")  # Tavolin の終了(&X)
    expect(t.wait_exit("the exit item") == 0, "exit status 0", t.proc.returncode)
    expect(not any(x["class"] == MAIN_CLASS for x in s.windows()), "no window left",
           s.window_list())


def case_exit_close_button(s):
    t = Tavolin(s)
    w = s.main_window()
    s.step("close-button")
    point = s.probe.ask("hitpoint", w["hwnd"], CLOSE_BUTTON)
    expect(point is not None, "a close button on the caption", point)
    s.xdo("mousemove", *point, "click", "1")
    expect(t.wait_exit("a click on the close button") == 0, "exit status 0", t.proc.returncode)
    expect(not any(x["class"] == MAIN_CLASS for x in s.windows()), "no window left",
           s.window_list())


def case_exit_alt_f4(s):
    t, w, _ = start_on_orange(s)
    s.step("alt-f4")
    s.keys(w, "alt+F4")
    expect(t.wait_exit("Alt+F4") == 0, "exit status 0", t.proc.returncode)
    expect(not any(x["class"] == MAIN_CLASS for x in s.windows()), "no window left",
           s.window_list())
