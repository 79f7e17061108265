#!/usr/bin/env python3
"""Tavolin end to end: the built Tavolin.exe started as a process of its own under Wine and
used as a person would, with X keys and clicks (xdotool), judged by what its windows show
(read by e2e_probe from inside Wine), by screenshots, by files and by the clipboard.

    run_e2e.py --case CASE --exe Tavolin.exe --probe e2e_probe.exe --marker about_marker.exe
               [--artifacts DIR]

Needs WINEPREFIX (a throwaway prefix, never ~/.wine) and, ideally, DISPLAY with no window
manager; without DISPLAY it starts a private Xvfb of its own. A failed step prints what was
expected and what was seen and leaves a screenshot DIR/<case>-<step>.png.
"""

import argparse
import json
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import traceback

CLOSE_BUTTON = 20  # WM_NCHITTEST's HTCLOSE
FILE_NOT_FOUND = 2
MAIN_CLASS = "TavolinMainWindow"
MSINFO_KEY = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"
PARK = (1010, 750)  # where the pointer waits while the keyboard works: over nothing


class Failure(Exception):
    def __init__(self, expected, seen):
        super().__init__(f"expected {expected}; seen {seen}")
        self.expected = expected
        self.seen = seen


def winpath(path):
    """The Wine drive Z: path of a Unix path."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Probe:
    """One e2e_probe process for the whole case, answering a command a line."""

    def __init__(self, session, exe):
        self.proc = subprocess.Popen(
            session.wine_command(exe, "serve"), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, env=session.env)
        self.buffer = b""

    def ask(self, *args, timeout=15):
        self.proc.stdin.write(("\t".join(str(a) for a in args) + "\n").encode("utf-8"))
        self.proc.stdin.flush()
        end = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = end - time.monotonic()
            if left <= 0 or self.proc.poll() is not None:
                raise Failure(f"an answer of e2e_probe to {args[0]}", "none in time")
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                if not chunk:
                    raise Failure(f"an answer of e2e_probe to {args[0]}", "its end")
                self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line.decode("utf-8"))

    def close(self):
        try:
            self.proc.stdin.write(b"quit\n")
            self.proc.stdin.close()
            self.proc.wait(timeout=5)
        except Exception:
            self.proc.kill()
            self.proc.wait()


class Tavolin:
    """One Tavolin.exe process started the way a person starts it: wine, the exe, a path."""

    def __init__(self, session, *arguments):
        self.session = session
        self.log_path = os.path.join(session.tmp, f"tavolin-{len(session.started)}.log")
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen(session.wine_command(session.exe, *arguments),
                                     stdout=self.log, stderr=subprocess.STDOUT, env=session.env)
        session.started.append(self)

    def running(self):
        return self.proc.poll() is None

    def wait_exit(self, what, timeout=10):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"Tavolin to end after {what} within {timeout} s", "it still runs")

    def stop(self):
        if self.running():
            self.proc.kill()
            self.proc.wait()
        self.log.close()

    def output(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")


class Session:
    def __init__(self, args):
        self.case = args.case
        self.exe = args.exe
        self.marker = args.marker
        self.artifacts = args.artifacts
        self.step_name = "start"
        self.started = []
        self.helpers = []  # other processes of ours, ended with the case
        self.xvfb = None
        self.tmp = tempfile.mkdtemp(prefix="tavolin-e2e-")
        self.env = dict(os.environ)
        self.env.setdefault("WINEARCH", "win64")
        self.env.setdefault("WINEDEBUG", "-all")
        # Wine takes code page 932 and Japanese texts from LC_ALL alone.
        self.env["LC_ALL"] = "ja_JP.UTF-8"
        if not self.env.get("WINEPREFIX"):
            raise SystemExit("run_e2e.py: WINEPREFIX must name a throwaway Wine prefix")
        if not self.env.get("DISPLAY"):
            self.start_xvfb()
        self.probe = Probe(self, args.probe)

    def start_xvfb(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read], [], [], 10)
            chunk = os.read(read, 16) if ready else b""
            if not chunk:
                raise SystemExit("run_e2e.py: Xvfb did not start")
            number += chunk
        os.close(read)
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def wine_command(self, exe, *arguments):
        return ["wine", exe, *arguments]

    def close(self):
        for t in self.started:
            t.stop()
        for p in self.helpers:
            if p.poll() is None:
                p.kill()
                p.wait()
        self.probe.close()
        if self.xvfb:
            self.xvfb.kill()
            self.xvfb.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)

    # --- what is seen

    def step(self, name):
        self.step_name = name

    def windows(self):
        return self.probe.ask("dump")["windows"]

    def poll(self, look, expected, timeout=10, describe=None):
        """Asks look() for (result, seen) until result is neither None nor False; gives
        back seen when result is True, else result. Fails after timeout seconds with what
        the last look saw."""
        end = time.monotonic() + timeout
        seen = None
        while True:
            result, seen = look()
            if result:
                return seen if result is True else result
            if time.monotonic() > end:
                raise Failure(expected, describe(seen) if describe else seen)
            time.sleep(0.03)

    def main_window(self, timeout=10):
        def look():
            found = [w for w in self.windows() if w["class"] == MAIN_CLASS]
            return (found[0] if found else None), [w["class"] + " " + w["title"] for w in found]
        return self.poll(look, "Tavolin's main window", timeout,
                         lambda s: f"visible windows {self.window_list()}")

    def window_list(self):
        return [(w["class"], w["title"]) for w in self.windows()]

    def window_titled(self, title, timeout=10, cls="#32770"):
        def look():
            found = [w for w in self.windows() if w["class"] == cls and w["title"] == title]
            return (found[0] if found else None), None
        return self.poll(look, f"a {cls} window titled {title!r}", timeout,
                         lambda s: f"visible windows {self.window_list()}")

    def wait_gone(self, hwnd, what, timeout=10):
        def look():
            return not any(w["hwnd"] == hwnd for w in self.windows()), None
        self.poll(look, f"{what} to close", timeout, lambda s: f"visible windows {self.window_list()}")

    def popups(self):
        return [w for w in self.windows() if w["class"] == "#32768"]

    def status(self, w=None):
        w = w or self.main_window()
        return child(w, "Static")["text"]

    def wait_status(self, text, what, timeout=8):
        def look():
            seen = self.status()
            return seen == text, seen
        self.poll(look, f"status {text!r} {what}", timeout, lambda s: f"status {s!r}")

    def screen(self, rect):
        """The screen's pixels in rect (left, top, right, bottom) as rows of (r, g, b)."""
        left, top, right, bottom = rect
        width, height = right - left, bottom - top
        data = subprocess.run(
            ["import", "-window", "root", "-crop", f"{width}x{height}+{left}+{top}", "-depth", "8",
             "ppm:-"], env=self.env, check=True, capture_output=True).stdout
        return Image.from_ppm(data)

    def screenshot(self, name):
        os.makedirs(self.artifacts, exist_ok=True)
        path = os.path.join(self.artifacts, f"{self.case}-{name}.png")
        subprocess.run(["import", "-window", "root", path], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path

    # --- what is done

    def xdo(self, *args):
        subprocess.run(["xdotool", *[str(a) for a in args]], env=self.env, check=True)

    def focus(self, w):
        """Gives the window's X window the keyboard (no window manager does it here); Wine
        sends the keys on to the Win32 foreground window, dialogs and menus included."""
        self.xdo("mousemove", *PARK)
        self.xdo("windowfocus", w["xid"])

    def keys(self, w, *names):
        self.focus(w)
        self.xdo("key", "--delay", "30", *names)

    def held(self, w, modifiers, key):
        """The key pressed and released while the modifiers are held down: xdotool's
        key ctrl+x lets go of Ctrl before the x, so a shortcut that acts on the key's
        release would never see Ctrl."""
        self.focus(w)
        args = []
        for m in modifiers:
            args += ["keydown", m]
        args += ["key", key]
        for m in reversed(modifiers):
            args += ["keyup", m]
        self.xdo(*args)

    def ctrl(self, w, letter):
        self.held(w, ["ctrl"], letter)

    def type_text(self, text):
        self.xdo("type", "--delay", "8", text)


def child(w, cls, **match):
    for c in w["children"]:
        if c["class"].lower() == cls.lower() and all(c[k] == v for k, v in match.items()):
            return c
    raise Failure(f"a {cls} child {match or ''} in {w['class']} {w['title']!r}",
                  [(c["class"], c["text"]) for c in w["children"]])


def display_box(w):
    """picDisp: the visible picture box that stands left of the scroll bar, flush with it."""
    bar = child(w, "ScrollBar")
    for c in w["children"]:
        if (c["class"] != "ScrollBar" and c["visible"] and c["rect"][2] == bar["rect"][0]
                and c["rect"][1] == bar["rect"][1] and c["rect"][3] == bar["rect"][3]):
            return c
    raise Failure("a display box flush left of the scroll bar",
                  [(c["class"], c["rect"]) for c in w["children"]])


def size(rect):
    return rect[2] - rect[0], rect[3] - rect[1]


class Image:
    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    @staticmethod
    def from_ppm(data):
        fields = []
        pos = 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            start = pos
            while not data[pos:pos + 1].isspace():
                pos += 1
            fields.append(data[start:pos])
        pos += 1
        width, height = int(fields[1]), int(fields[2])
        pixels = data[pos:pos + width * height * 3]
        rows = [[tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
                for y in range(height)]
        return Image(width, height, rows)

    @staticmethod
    def from_bmp(data):
        if data[:2] != b"BM":
            raise Failure("a BMP from the clipboard", f"{data[:16]!r}")
        offset = struct.unpack_from("<I", data, 10)[0]
        width, height, _, bits, compression = struct.unpack_from("<iiHHI", data, 18)
        if bits not in (24, 32) or compression not in (0, 3):
            raise Failure("a 24 or 32 bpp BMP", f"{bits} bpp, compression {compression}")
        step = bits // 8
        stride = (width * step + 3) & ~3
        rows = []
        for y in range(abs(height)):
            line = offset + (abs(height) - 1 - y if height > 0 else y) * stride
            rows.append([(data[line + x * step + 2], data[line + x * step + 1], data[line + x * step])
                         for x in range(width)])
        return Image(width, abs(height), rows)

    def at(self, x, y):
        return self.rows[y][x]

    def region(self, left, top, right, bottom):
        return [p for row in self.rows[top:bottom] for p in row[left:right]]

    def colours(self, left=0, top=0, right=None, bottom=None):
        return set(self.region(left, top, self.width if right is None else right,
                               self.height if bottom is None else bottom))


def redness(img):
    """How much of an image is the red of the critical-stop icon, and how much the yellow
    of the exclamation icon: the two icons a message box of this program can show."""
    red = yellow = 0
    for p in img.region(0, 0, img.width, img.height):
        r, g, b = p
        if r > 150 and g < 90 and b < 90:
            red += 1
        elif r > 180 and g > 150 and b < 90:
            yellow += 1
    return red, yellow


def read_message_box(s, title="Tavolin", timeout=10):
    """The message box's caption, text and icon kind ("critical" or "exclamation"),
    as read from outside."""
    box = s.window_titled(title, timeout)
    text = child(box, "Static", id=0xFFFF)["text"]
    icon = child(box, "Static", id=0x440)
    red, yellow = redness(s.screen(icon["rect"]))
    kind = "critical" if red > 40 and red > yellow else "exclamation" if yellow > 40 else "none"
    return box, text, kind


def expect(condition, expected, seen):
    if not condition:
        raise Failure(expected, seen)


def expect_message(s, text_check, kind, what):
    box, text, seen_kind = read_message_box(s)
    expect(text_check(text), f"the message box of {what}", f"text {text!r}")
    expect(seen_kind == kind, f"the {kind} icon in the message box of {what}", seen_kind)
    return box, text


def dismiss(s, box):
    s.keys(box, "Return")
    s.wait_gone(box["hwnd"], "the message box after Return")


def fixture_dir(s):
    return os.path.join(s.env["WINEPREFIX"], "drive_c", "windows")


NSIS_ICONS = "/usr/share/nsis/Contrib/Graphics/Icons"


def copy_fixture(s, source, name):
    path = os.path.join(s.tmp, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    shutil.copyfile(source, path)
    return path


def expect_counted_status(s, w, path, index):
    count = s.probe.ask("iconcount", winpath(path) if path.startswith("/") else path)
    expect(count > 0, f"the system to count icons in {path}", count)
    s.wait_status(f"{index}/{count}", f"for {path}")
    bar = child(s.main_window(), "ScrollBar")
    expect(bar["enabled"] and bar["scroll"]["max"] == count - 1 and bar["scroll"]["min"] == 0,
           f"the scroll bar enabled with the range 0 to {count - 1}",
           f"enabled {bar['enabled']}, {bar['scroll']}")
    return count


def open_popup_by_key(s, w):
    before = {p["hwnd"] for p in s.popups()}
    s.keys(w, "Menu")
    return s.poll(lambda: (next((p for p in s.popups() if p["hwnd"] not in before), None), None),
                  "the popup menu after the Application key", 5,
                  lambda _: f"visible windows {s.window_list()}")


def close_popups(s, w):
    s.keys(w, "Escape")
    s.poll(lambda: (not s.popups(), None), "no popup menu after Escape", 5,
           lambda _: f"{len(s.popups())} popup(s)")


def keyboard_popup_point(w):
    """One pixel up and left of the client area's centre, in screen pixels."""
    left, top, right, bottom = w["client"]
    return left + (right - left) // 2 - 1, top + (bottom - top) // 2 - 1


# --- the cases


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


def changed_pixels(a, b):
    return sum(1 for ra, rb in zip(a.rows, b.rows) for pa, pb in zip(ra, rb) if pa != pb)


def case_view_keys(s):
    path = copy_fixture(s, os.path.join(NSIS_ICONS, "orange-install.ico"), "orange.ico")
    t = Tavolin(s, winpath(path))
    w = s.main_window()
    s.wait_status("1/1", "at start")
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

    def unstretched():
        img = s.screen(box["rect"])
        return img.colours(32, 0) == {(0, 0, 0)} and img.colours(0, 32) == {(0, 0, 0)}, img
    img = s.poll(unstretched, "only black right of and below the 32 px icon without stretch", 5,
                 lambda img: f"{len(img.colours(32, 0))} colours right of it")
    expect(len(img.colours(0, 0, 32, 32)) > 4, "the icon in the top-left 32 by 32",
           f"{len(img.colours(0, 0, 32, 32))} colours")

    s.step("small-icons")
    # ファイル(&F), アイコンサイズ(&Z), 小(&S).
    open_popup_by_key(s, w)
    s.keys(w, "f", "z", "s")

    def small():
        img = s.screen(box["rect"])
        return img.colours(16, 0) == {(0, 0, 0)} and img.colours(0, 16) == {(0, 0, 0)}, img
    img = s.poll(small, "only black outside the top-left 16 by 16 with small icons", 5,
                 lambda img: f"{len(img.colours(16, 0, 32, 32))} colours in 16..32")
    expect(len(img.colours(0, 0, 16, 16)) > 4, "the small icon in the top-left 16 by 16",
           f"{len(img.colours(0, 0, 16, 16))} colours")

    s.step("size-96-again")
    open_popup_by_key(s, w)
    s.keys(w, "v", "z", "Return")  # the first size, 96x96
    s.poll(lambda: (size(display_box(s.main_window())["rect"]) == (96, 96), None),
           "the display back to 96 by 96", 5, lambda _: size(display_box(s.main_window())["rect"]))
    s.keys(w, "alt+F4")
    t.wait_exit("Alt+F4")


def use_file_dialog(s, title, path):
    """Types a path into the open or save dialog's name box, as a person would, and presses
    Enter; waits for the dialog to close."""
    dialog = s.window_titled(title)
    names = [c["text"] for c in dialog["children"] if c["class"] == "ComboBox"]
    s.focus(dialog)
    s.type_text(path)
    s.xdo("key", "Return")
    s.wait_gone(dialog["hwnd"], f"the dialog {title!r}")
    return dialog, names


def case_open_save(s):
    t = Tavolin(s)
    w = s.main_window()
    s.step("empty")
    s.wait_status("アイコンなし", "with no file")
    bar = child(w, "ScrollBar")
    expect(not bar["enabled"], "the scroll bar disabled with no icons", bar["enabled"])
    s.step("save-without-icons")
    s.ctrl(w, "s")
    open_popup_by_key(s, w)  # the popup answering shows that no dialog took the keys
    expect(not any(x["title"] == "名前を付けて保存" for x in s.windows()),
           "no save dialog with no icons", s.window_list())
    close_popups(s, w)

    s.step("open-by-menu")
    icon = copy_fixture(s, os.path.join(NSIS_ICONS, "orange-install.ico"), "orange.ico")
    open_popup_by_key(s, w)
    s.keys(w, "f", "o")  # ファイル(&F), 開く(&O)...
    dialog, _ = use_file_dialog(s, "開く", winpath(icon))
    s.wait_status("1/1", "after opening orange.ico through the dialog")
    w = s.main_window()
    expect(w["title"] == "Tavolin", "the caption still 'Tavolin'", repr(w["title"]))

    s.step("open-by-ctrl-o")
    regedit = "C:\\windows\\regedit.exe"
    s.ctrl(w, "o")
    use_file_dialog(s, "開く", regedit)
    count = expect_counted_status(s, w, regedit, 1)
    s.keys(w, "Next")
    s.wait_status(f"2/{count}", "after Page Down")
    shown = s.screen(display_box(w)["rect"])

    s.step("save-by-ctrl-s")
    saved = os.path.join(s.tmp, "saved.ico")
    s.ctrl(w, "s")
    use_file_dialog(s, "名前を付けて保存", winpath(saved))
    s.poll(lambda: (os.path.exists(saved) and os.path.getsize(saved) > 22, None),
           f"{saved} written", 5, lambda _: os.path.exists(saved))
    with open(saved, "rb") as f:
        data = f.read()
    reserved, kind, entries = struct.unpack_from("<HHH", data, 0)
    expect((reserved, kind) == (0, 1) and entries >= 1, "an icon file header (0, 1, n >= 1)",
           (reserved, kind, entries))
    expect(data[6] in (32, 0) and data[7] in (32, 0) and data[6] == data[7],
           "the saved image 32 by 32 (the large icon)", (data[6], data[7]))

    s.step("reopen-saved")
    open_popup_by_key(s, w)
    s.keys(w, "f", "o")
    use_file_dialog(s, "開く", winpath(saved))
    s.wait_status("1/1", "after opening the saved file")
    again = s.screen(display_box(s.main_window())["rect"])
    moved = changed_pixels(shown, again)
    expect(moved == 0, "the saved icon drawn exactly as the original was",
           f"{moved} of {shown.width * shown.height} pixels differ")
    s.keys(w, "alt+F4")
    t.wait_exit("Alt+F4")


def clipboard_bmp(s):
    def look():
        targets = subprocess.run(["xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"],
                                 env=s.env, capture_output=True, timeout=5).stdout.decode()
        return "image/bmp" in targets.split(), targets.split()
    s.poll(look, "image/bmp on the clipboard", 5)
    data = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/bmp", "-o"],
                          env=s.env, capture_output=True, timeout=5, check=True).stdout
    return Image.from_bmp(data)


def case_copy(s):
    path = copy_fixture(s, os.path.join(NSIS_ICONS, "orange-install.ico"), "orange.ico")
    t = Tavolin(s, winpath(path))
    w = s.main_window()
    s.wait_status("1/1", "at start")
    box = display_box(w)
    shown = s.screen(box["rect"])
    # Something else on the clipboard first, so the copy is seen to replace it.
    marker = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                              env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    marker.communicate(b"e2e marker text")
    s.step("ctrl-c-white")
    s.ctrl(w, "c")
    img = clipboard_bmp(s)
    expect((img.width, img.height) == (32, 32), "a 32 by 32 bitmap (the large icon's own size)",
           (img.width, img.height))
    expect(img.at(0, 0) == (255, 255, 255), "white, the background, in the transparent corner",
           img.at(0, 0))
    expect(len(img.colours()) > 4, "the icon's colours in the bitmap", len(img.colours()))
    expect(changed_pixels(shown, s.screen(box["rect"])) == 0, "the display unchanged by a copy",
           "changed pixels")
    s.step("ctrl-c-black-small")
    open_popup_by_key(s, w)
    s.keys(w, "v", "c", "Return")  # 背景色 > 黒
    open_popup_by_key(s, w)
    s.keys(w, "f", "z", "s")  # アイコンサイズ > 小
    s.poll(lambda: (s.screen(box["rect"]).at(95, 95) == (0, 0, 0), None),
           "the display redrawn with small icons over black", 5)
    s.ctrl(w, "c")

    def copied_small():
        img = clipboard_bmp(s)
        return (img.width, img.height) == (16, 16), img
    img = s.poll(copied_small, "a 16 by 16 bitmap after choosing small icons", 5,
                 lambda img: (img.width, img.height))
    expect(img.at(0, 0) == (0, 0, 0), "black, the new background, in the transparent corner",
           img.at(0, 0))
    s.keys(w, "alt+F4")
    t.wait_exit("Alt+F4")
    s.step("clipboard-after-exit")
    img = clipboard_bmp(s)
    expect((img.width, img.height) == (16, 16), "the copy still on the clipboard after exit",
           (img.width, img.height))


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
    path = copy_fixture(s, os.path.join(NSIS_ICONS, "orange-install.ico"), "orange.ico")
    t = Tavolin(s, winpath(path))
    w = s.main_window()
    s.wait_status("1/1", "at start")
    s.step("alt-f4")
    s.keys(w, "alt+F4")
    expect(t.wait_exit("Alt+F4") == 0, "exit status 0", t.proc.returncode)
    expect(not any(x["class"] == MAIN_CLASS for x in s.windows()), "no window left",
           s.window_list())


def hostile_files(s):
    regedit = os.path.join(fixture_dir(s), "regedit.exe")
    with open(regedit, "rb") as f:
        program = f.read()
    with open(os.path.join(NSIS_ICONS, "orange-install.ico"), "rb") as f:
        icon = f.read()
    entries = struct.unpack_from("<H", icon, 4)[0]
    files = {
        "truncated.exe": program[:len(program) // 2],
        # Every entry points past the end: Wine's own extraction faults on such a file.
        "cut-after-directory.ico": icon[:6 + 16 * entries + 8],
        "garbage.ico": bytes((i * 7919 + 13) % 251 for i in range(3000)),
        "empty.ico": b"",
    }
    paths = {}
    for name, data in files.items():
        paths[name] = os.path.join(s.tmp, name)
        with open(paths[name], "wb") as f:
            f.write(data)
    return paths


def case_hostile(s):
    paths = hostile_files(s)
    good = copy_fixture(s, os.path.join(NSIS_ICONS, "orange-install.ico"), "orange.ico")
    t = Tavolin(s, winpath(good))
    w = s.main_window()
    s.wait_status("1/1", "at start")
    outcomes = {}
    for name, path in paths.items():
        s.step(f"open-{name}")
        s.ctrl(w, "o")
        use_file_dialog(s, "開く", winpath(path))

        def look():
            windows = s.windows()
            box = [x for x in windows if x["class"] == "#32770" and x["title"] == "Tavolin"]
            if box:
                return "message", None
            main = [x for x in windows if x["class"] == MAIN_CLASS]
            status = child(main[0], "Static")["text"] if main else None
            return ("empty" if status == "アイコンなし" else None), status
        outcome = s.poll(look, f"a message or the empty window after opening {name}", 10,
                         lambda status: f"status {status!r}, windows {s.window_list()}")
        expect(t.running(), f"Tavolin running after opening {name}",
               f"ended with {t.proc.returncode}")
        if outcome == "message":
            box, text, kind = read_message_box(s)
            expect(text.strip() != "" and kind == "critical",
                   f"a clear critical message for {name}", f"{text!r}, icon {kind}")
            dismiss(s, box)
            s.wait_status("1/1", f"(the previous file kept) after the failed load of {name}")
            outcomes[name] = text.strip()
        else:
            outcomes[name] = "アイコンなし"
            bar = child(s.main_window(), "ScrollBar")
            expect(not bar["enabled"], "the scroll bar disabled in the empty window", bar)
        s.step(f"answers-after-{name}")
        open_popup_by_key(s, w)
        close_popups(s, w)
        # Back to a good file, so that the next hostile one starts from a loaded window.
        s.ctrl(w, "o")
        use_file_dialog(s, "開く", winpath(good))
        s.wait_status("1/1", "after reopening the good file")
    print("hostile outcomes: " + json.dumps(outcomes, ensure_ascii=False))
    s.keys(w, "alt+F4")
    t.wait_exit("Alt+F4")
    s.step("start-with-hostile")
    t = Tavolin(s, winpath(paths["cut-after-directory.ico"]))

    def look():
        windows = s.windows()
        if any(x["class"] == "#32770" and x["title"] == "Tavolin" for x in windows):
            return "message", None
        if any(x["class"] == MAIN_CLASS for x in windows):
            return "window", None
        return (None if t.running() else "ended"), s.window_list()
    outcome = s.poll(look, "a message or a window for a hostile file at start", 10)
    expect(outcome != "ended", "Tavolin alive at start with a hostile file",
           f"ended with {t.proc.returncode}")
    if outcome == "message":
        box, text, kind = read_message_box(s)
        expect(kind == "critical" and text.strip(), "a clear critical message", (text, kind))
        dismiss(s, box)
        status = t.wait_exit("the start-up message was closed")
        expect(status not in (0, 3, 5), "a failure exit status, not a crash", status)
    else:
        w = s.main_window()
        s.wait_status("アイコンなし", "for a hostile file at start")
        s.keys(w, "alt+F4")
        t.wait_exit("Alt+F4")


def xdnd_python():
    """A Python with python3-xlib for the drag source (Debian's, where pyenv's lacks it)."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        if subprocess.run([candidate, "-c", "import Xlib"], capture_output=True).returncode == 0:
            return candidate
    raise Failure("python3-xlib for the drag source (scripts/deps.sh installs it)", "none")


def start_drop(s, w, paths):
    """Drags the files from an X client of ours onto the display box and drops them; the
    answer (accepted at the last position, accepted at the end) comes when the program has
    handled the drop."""
    box = display_box(w)
    x, y = box["rect"][0] + 40, box["rect"][1] + 40
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xdnd_drop.py")
    drop = subprocess.Popen([xdnd_python(), script, str(w["xid"]), str(x), str(y), *paths],
                            env=s.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    s.helpers.append(drop)
    return drop


def drop_answer(drop, what):
    try:
        out, err = drop.communicate(timeout=15)
    except subprocess.TimeoutExpired:
        drop.kill()
        drop.communicate()
        raise Failure(f"the drop of {what} to finish", "no answer in 15 s")
    if drop.returncode != 0:
        raise Failure(f"the drop of {what} to finish", err.decode(errors="replace").strip()[-500:])
    return out.decode().strip()


def case_drop(s):
    t = Tavolin(s)
    w = s.main_window()
    s.wait_status("アイコンなし", "with no file")
    s.step("one-file")
    regedit = os.path.join(fixture_dir(s), "regedit.exe")
    drop = start_drop(s, w, [regedit])
    answer = drop_answer(drop, "one file")
    expect(answer == "(True, True)", "copy offered over the display and accepted at the drop",
           answer)
    expect_counted_status(s, w, "C:\\windows\\regedit.exe", 1)
    s.step("two-files")
    icon = copy_fixture(s, os.path.join(NSIS_ICONS, "orange-install.ico"), "orange.ico")
    drop = start_drop(s, w, [icon, regedit])
    box, _ = expect_message(s, lambda text: text == "Tavolinでは複数のファイルを扱うことはできません。",
                            "critical", "a drop of two files")
    dismiss(s, box)
    answer = drop_answer(drop, "two files")
    expect(answer == "(True, False)", "copy offered while dragging, refused at the drop", answer)
    count = s.probe.ask("iconcount", "C:\\windows\\regedit.exe")
    s.wait_status(f"1/{count}", "(nothing loaded) after the two-file drop")
    s.step("one-bad-file")
    bad = os.path.join(s.tmp, "cut.exe")
    with open(regedit, "rb") as f:
        program = f.read()
    with open(bad, "wb") as f:
        f.write(program[:len(program) // 2])
    drop = start_drop(s, w, [bad])
    box, _ = expect_message(s, lambda text: text.strip() != "", "critical", "a drop of a bad file")
    dismiss(s, box)
    answer = drop_answer(drop, "a bad file")
    expect(answer == "(True, False)", "the failed load refused at the drop", answer)
    s.wait_status(f"1/{count}", "(the previous file kept) after the failed drop")
    s.keys(w, "alt+F4")
    t.wait_exit("Alt+F4")


def crop_to(s, rects, path, margin=0):
    left = max(0, min(r[0] for r in rects) - margin)
    top = max(0, min(r[1] for r in rects) - margin)
    right = max(r[2] for r in rects) + margin
    bottom = max(r[3] for r in rects) + margin
    subprocess.run(["import", "-window", "root", "-crop",
                    f"{right - left}x{bottom - top}+{left}+{top}", "+repage", path],
                   env=s.env, check=True)
    print(f"wrote {path} ({right - left}x{bottom - top})")


def screenshots(s):
    """The README's pictures, from the real program: not a test, run by
    scripts/screenshots.sh with --artifacts pointing at docs/."""
    os.makedirs(s.artifacts, exist_ok=True)
    regedit = "C:\\windows\\regedit.exe"
    t = Tavolin(s, regedit)
    w = s.main_window()
    count = expect_counted_status(s, w, regedit, 1)
    s.step("main-window")
    open_popup_by_key(s, w)
    s.keys(w, "v", "z", "Down", "Return")  # 表示 > サイズ > 128x128
    s.poll(lambda: (size(display_box(s.main_window())["rect"]) == (128, 128), None),
           "the display at 128 by 128", 5)
    s.keys(w, "Next")
    s.wait_status(f"2/{count}", "after Page Down")
    w = s.main_window()
    crop_to(s, [w["rect"]], os.path.join(s.artifacts, "main-window.png"))
    s.step("popup-menu")
    open_popup_by_key(s, w)
    s.keys(w, "v", "z", "Down")  # 表示 > サイズ, the checked 128x128 highlighted
    s.poll(lambda: (len(s.popups()) == 3, None), "the popup with two submenus open", 5)
    time.sleep(0.2)  # the last submenu's paint after its window appears
    crop_to(s, [w["rect"]] + [p["rect"] for p in s.popups()],
            os.path.join(s.artifacts, "popup-menu.png"), margin=2)
    s.keys(w, "Escape", "Escape", "Escape")
    s.poll(lambda: (not s.popups(), None), "no popup", 5)
    s.step("about-box")
    open_popup_by_key(s, w)
    s.keys(w, "a")
    about = s.window_titled("Tavolin のバージョン情報")
    time.sleep(0.2)  # its icon and labels paint after the window appears
    crop_to(s, [about["rect"]], os.path.join(s.artifacts, "about-box.png"))
    s.keys(about, "Escape")
    s.wait_gone(about["hwnd"], "the about box")
    s.keys(w, "alt+F4")
    t.wait_exit("Alt+F4")


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--case", required=True, choices=sorted(CASES) + ["all", "screenshots"])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--marker", required=True)
    parser.add_argument("--artifacts", default=os.path.join(os.getcwd(), "e2e-artifacts"))
    args = parser.parse_args()
    names = sorted(CASES) if args.case == "all" else [args.case]
    failed = []
    for name in names:
        args.case = name
        s = Session(args)
        started = time.monotonic()
        try:
            (screenshots if name == "screenshots" else CASES[name])(s)
            print(f"PASS {name} ({time.monotonic() - started:.1f} s)")
        except Failure as failure:
            shot = s.screenshot(s.step_name)
            print(f"FAIL {name}, step {s.step_name}:\n  expected: {failure.expected}\n"
                  f"  seen:     {failure.seen}\n  screenshot: {shot}")
            for t in s.started:
                out = t.output().strip()
                if out:
                    print(f"  Tavolin output:\n{out[-2000:]}")
            traceback.print_exc(limit=3)
            failed.append(name)
        except Exception:
            shot = s.screenshot(s.step_name)
            print(f"ERROR {name}, step {s.step_name} (screenshot {shot}):")
            traceback.print_exc()
            failed.append(name)
        finally:
            s.close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
