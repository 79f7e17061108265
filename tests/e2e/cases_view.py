"""Start-up, stepping through the icons, the scroll bar, the popup menu and the view keys."""

import os

from e2e_harness import (
    FILE_NOT_FOUND, MAIN_CLASS, NSIS_ICONS, Tavolin, changed_pixels, child, close_popups,
    copy_fixture, dismiss, display_box, expect, expect_counted_status, expect_message,
    keyboard_popup_point, open_popup_by_key, size, start_on_orange, winpath,
)


def case_startup(s):
    s.step("many-icons")
    shell32 = "C:\\windows\\system32\\shell32.dll"
    t = Tavolin(s, shell32)
    w = s.main_window()
    expect(w["title"] == "Tavolin", "the caption 'Tavolin'", repr(w["title"]))
    count = expect_counted_status(s, w, shell32, 1)
    expect(count > 100, "shell32.dll to hold many icons", count)
    s.keys(w, "alt+F4")
    expect(t.wait_exit("Alt+F4") == 0, "exit status 0", t.proc.returncode)

    s.step("missing-file")
    missing = winpath(os.path.join(s.tmp, "missing.ico"))  # in a folder that exists
    t = Tavolin(s, missing)
    not_found = s.probe.ask("errtext", FILE_NOT_FOUND)
    box, text = expect_message(s, lambda text: text.strip() == not_found.strip()
                               and text.strip() != "", "critical", "a missing file")
    expect(not any(w["class"] == MAIN_CLASS for w in s.windows()),
           "no main window while the start-up error is shown", s.window_list())
    dismiss(s, box)
    status = t.wait_exit("the start-up message was closed")
    expect(status not in (0, 3, 5), "a failure exit status, not 0 and not a crash", status)
    expect(not any(w["class"] == MAIN_CLASS for w in s.windows()), "no main window afterwards",
           s.window_list())

    s.step("quoted-path-with-blanks")
    path = copy_fixture(s, os.path.join(NSIS_ICONS, "orange-install.ico"),
                        "dir with blanks/icon file.ico")
    # Wine encloses an argument with blanks in double quotes, as a shell link would; the
    # blanks just inside the quotes are trimmed by the program.
    t = Tavolin(s, " " + winpath(path) + " ")
    w = s.main_window()
    s.wait_status("1/1", "for a quoted path with blanks")
    s.keys(w, "alt+F4")
    t.wait_exit("Alt+F4")


def case_navigation(s):
    user32 = "C:\\windows\\system32\\user32.dll"
    t = Tavolin(s, user32)
    w = s.main_window()
    s.step("first")
    count = expect_counted_status(s, w, user32, 1)
    expect(count >= 3, "user32.dll with at least 3 icons", count)
    box = display_box(w)
    first = s.screen(box["rect"])
    s.step("page-down-to-last")
    for i in range(2, count + 1):
        s.keys(w, "Next")
        s.wait_status(f"{i}/{count}", "after Page Down")
        if i == 2:
            expect(s.screen(box["rect"]).rows != first.rows, "another icon drawn at 2/N",
                   "the same pixels as at 1/N")
    s.step("end-does-nothing")
    # Keys are handled in order: if the key at the end had moved, the one after it would
    # not land where it does.
    s.keys(w, "Next", "alt+Down", "alt+Up")
    s.wait_status(f"{count - 1}/{count}", "after Page Down, Alt+Down at the end, then Alt+Up")
    s.keys(w, "alt+Down")
    s.wait_status(f"{count}/{count}", "after Alt+Down")
    s.step("page-up-to-first")
    for i in range(count - 1, 0, -1):
        s.keys(w, "Prior" if i % 2 else "alt+Up")
        s.wait_status(f"{i}/{count}", "after Page Up / Alt+Up")
    s.step("start-does-nothing")
    s.keys(w, "Prior", "alt+Up", "alt+Down")
    s.wait_status(f"2/{count}", "after Page Up, Alt+Up at the start, then Alt+Down")
    s.step("page-down-with-modifiers")
    s.keys(w, "ctrl+Next")
    s.wait_status(f"3/{count}", "after Ctrl+Page Down")
    s.keys(w, "shift+Prior")
    s.wait_status(f"2/{count}", "after Shift+Page Up")
    s.keys(w, "alt+F4")
    t.wait_exit("Alt+F4")


def case_scrollbar(s):
    shell32 = "C:\\windows\\system32\\shell32.dll"
    t = Tavolin(s, shell32)
    w = s.main_window()
    count = expect_counted_status(s, w, shell32, 1)
    bar = child(w, "ScrollBar")
    left, top, right, bottom = bar["rect"]
    x = (left + right) // 2
    arrow = right - left  # the arrow buttons are square
    middle = (top + bottom) // 2

    def position():
        text = s.status()
        return (int(text.split("/")[0]) if "/" in text else 0), text

    s.step("drag-down")
    grip = top + arrow + 3  # inside the thumb, which stands at the top of the trough
    s.xdo("mousemove", x, grip, "mousedown", "1")
    try:
        for y in range(grip + 4, middle + 1, 4):
            s.xdo("mousemove", x, y)
        s.poll(lambda: (1 < position()[0] < count, position()[1]),
               "the status to follow the thumb while it is dragged (between 1 and N)", 5,
               lambda seen: f"status {seen!r}")
        for y in range(middle, bottom + 40, 8):
            s.xdo("mousemove", x, y)
        s.wait_status(f"{count}/{count}", "with the thumb dragged to the bottom, still held")
    finally:
        s.xdo("mouseup", "1")
    s.wait_status(f"{count}/{count}", "after the thumb is let go at the bottom")
    pos = child(s.main_window(), "ScrollBar")["scroll"]["pos"]
    expect(pos == count - 1, f"the scroll position {count - 1}", pos)

    s.step("drag-up")
    grip = bottom - arrow - 3  # the thumb now stands at the bottom of the trough
    s.xdo("mousemove", x, grip, "mousedown", "1")
    try:
        for y in range(grip - 4, middle - 1, -4):
            s.xdo("mousemove", x, y)
        s.poll(lambda: (1 < position()[0] < count, position()[1]),
               "the status to follow the thumb up (between 1 and N)", 5,
               lambda seen: f"status {seen!r}")
    finally:
        s.xdo("mouseup", "1")
    s.step("released-in-middle")
    bar = child(s.main_window(), "ScrollBar")
    expect(s.status() == f"{bar['scroll']['pos'] + 1}/{count}" and 0 < bar["scroll"]["pos"] < count - 1,
           "the status to show the scroll position after the thumb is let go in the middle",
           f"status {s.status()!r}, scroll {bar['scroll']}")
    middle_pos = bar["scroll"]["pos"]

    s.step("click-in-trough")
    s.xdo("mousemove", x, top + arrow + 2, "click", "1")
    s.wait_status(f"{middle_pos}/{count}", "after a click in the trough above the thumb (one page)")
    s.keys(w, "alt+F4")
    t.wait_exit("Alt+F4")


def case_popup(s):
    user32 = "C:\\windows\\system32\\user32.dll"
    t = Tavolin(s, user32)
    w = s.main_window()
    count = expect_counted_status(s, w, user32, 1)
    box = display_box(w)
    s.step("right-button")
    x, y = box["rect"][0] + 30, box["rect"][1] + 40
    s.xdo("mousemove", x, y, "click", "3")
    menu = s.poll(lambda: ((s.popups() or [None])[0], None), "the popup after a right click", 5,
                  lambda _: s.window_list())
    expect(menu["rect"][:2] == [x, y], f"the popup's top-left at the pointer {[x, y]}",
           menu["rect"][:2])
    close_popups(s, w)
    s.step("left-and-middle-button")
    s.xdo("mousemove", x, y, "click", "1", "click", "2")
    # An open popup would take the next key: Page Down reaching the window shows that none
    # opened.
    s.keys(w, "Next")
    s.wait_status(f"2/{count}", "after left and middle clicks, then Page Down", timeout=5)
    expect(not s.popups(), "no popup after the left and the middle button", s.window_list())
    s.step("application-key")
    menu = open_popup_by_key(s, w)
    expect(menu["rect"][:2] == list(keyboard_popup_point(w)),
           f"the popup at the client centre less one pixel {keyboard_popup_point(w)}",
           menu["rect"][:2])
    close_popups(s, w)
    s.step("ctrl-m")
    s.ctrl(w, "m")
    menu = s.poll(lambda: ((s.popups() or [None])[0], None), "the popup after Ctrl+M", 5,
                  lambda _: s.window_list())
    expect(menu["rect"][:2] == list(keyboard_popup_point(w)),
           f"the popup at the client centre less one pixel {keyboard_popup_point(w)}",
           menu["rect"][:2])
    close_popups(s, w)
    s.step("keys-that-must-not-open-it")
    s.keys(w, "ctrl+m")  # xdotool lets go of Ctrl before M: M is released alone
    s.held(w, ["ctrl", "shift"], "m")
    s.held(w, ["ctrl", "alt"], "m")
    s.held(w, ["alt"], "Menu")
    s.held(w, ["shift"], "Menu")
    s.held(w, ["ctrl"], "Menu")
    s.keys(w, "Next")
    s.wait_status(f"3/{count}", "after keys that open nothing, then Page Down", timeout=5)
    expect(not s.popups(), "no popup after those keys", s.window_list())
    s.keys(w, "alt+F4")
    t.wait_exit("Alt+F4")


def expect_icon_only_in_corner(s, box, side, what):
    """Waits until the display is black right of and below its top-left side by side, the
    icon drawn at its own size over the black background, and expects the icon there."""
    def drawn():
        img = s.screen(box["rect"])
        return img.colours(side, 0) == {(0, 0, 0)} and img.colours(0, side) == {(0, 0, 0)}, img
    img = s.poll(drawn, f"only black outside the top-left {side} by {side} {what}", 5,
                 lambda img: f"{len(img.colours(side, 0))} colours right of it")
    expect(len(img.colours(0, 0, side, side)) > 4, f"the icon in the top-left {side} by {side}",
           f"{len(img.colours(0, 0, side, side))} colours")


def case_view_keys(s):
    t, w, _ = start_on_orange(s)
    s.step("default-size")
    box = display_box(w)
    expect(size(box["rect"]) == (96, 96), "the display 96 by 96 at start", size(box["rect"]))
    white = s.screen(box["rect"])
    # The fixture's corner pixel is transparent: the background shows there.
    expect(white.at(0, 0) == (255, 255, 255), "white, the default background, in the corner",
           white.at(0, 0))

    s.step("size-160")
    # Application key, 表示(&V), サイズ(&Z), then down to the third size: 160x160.
    open_popup_by_key(s, w)
    s.keys(w, "v", "z", "Down", "Down", "Return")

    def grown():
        now = s.main_window()
        return size(display_box(now)["rect"]) == (160, 160), now
    s.poll(grown, "the display 160 by 160 after 表示 > サイズ > 160x160", 5,
           lambda now: size(display_box(now)["rect"]))
    now = s.main_window()
    expect(size(now["client"]) == (size(w["client"])[0] + 64, size(w["client"])[1] + 64),
           f"the client area 64 px larger each way than {size(w['client'])}", size(now["client"]))
    expect(now["rect"][:2] == w["rect"][:2], f"the window's top-left kept at {w['rect'][:2]}",
           now["rect"][:2])
    w = now
    box = display_box(w)
    big = s.screen(box["rect"])
    expect(len(big.colours(0, 0, 160, 160)) > 4, "the icon stretched over the 160 px display",
           f"{len(big.colours())} colours")

    s.step("background-black")
    # 表示(&V), 背景色(&C): the first colour, 黒.
    open_popup_by_key(s, w)
    s.keys(w, "v", "c", "Return")

    def blackened():
        img = s.screen(box["rect"])
        return img.at(0, 0) == (0, 0, 0), img
    black = s.poll(blackened, "black in the transparent corner after 背景色 > 黒", 5,
                   lambda img: img.at(0, 0))
    moved = changed_pixels(big, black)
    expect(0 < moved < 160 * 160, "some pixels (the transparent ones) to change, not all",
           f"{moved} of {160 * 160} changed")

    s.step("stretch-off")
    # 表示(&V), サイズ(&Z), 表示領域に合わせる(&S): the icon at its own 32 px.
    open_popup_by_key(s, w)
    s.keys(w, "v", "z", "s")

    expect_icon_only_in_corner(s, box, 32, "without stretch")

    s.step("small-icons")
    # ファイル(&F), アイコンサイズ(&Z), 小(&S).
    open_popup_by_key(s, w)
    s.keys(w, "f", "z", "s")

    expect_icon_only_in_corner(s, box, 16, "with small icons")

    s.step("size-96-again")
    open_popup_by_key(s, w)
    s.keys(w, "v", "z", "Return")  # the first size, 96x96
    s.poll(lambda: (size(display_box(s.main_window())["rect"]) == (96, 96), None),
           "the display back to 96 by 96", 5, lambda _: size(display_box(s.main_window())["rect"]))
    s.keys(w, "alt+F4")
    t.wait_exit("Alt+F4")
