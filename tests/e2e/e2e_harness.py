"""What every end-to-end case uses: the probe inside Wine, Tavolin started as a process of its
own, a session that drives it with X input and keeps screenshots, and the checks and steps
the cases share. The cases live in the cases_*.py files; run_e2e.py runs them."""

import json
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time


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

    START_LINE = "tavolin-test: process started"
    START_BOUND = 1.0  # seconds: a later end is the probe's own, never started again

    def __init__(self, session, exe):
        # On a loaded machine Wine now and then ends a process before it begins, with status 1
        # and no output. Only such a start, told by the missing start line, is made again (up
        # to twice), and each new start is said on stderr and in $TAVOLIN_RETRY_LOG, which
        # scripts/test.sh prints when the run ends.
        for attempt in range(3):
            started = time.monotonic()
            self.proc = subprocess.Popen(
                session.wine_command(exe, "serve"), stdin=subprocess.PIPE,
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=session.env)
            self.buffer = b""
            try:
                first = self.read_line(30, "its start line")
            except Failure:
                elapsed = time.monotonic() - started
                if self.proc.poll() is None:
                    self.proc.kill()
                    self.proc.wait()
                    raise
                status = self.proc.returncode
                if attempt == 2 or status != 1 or elapsed >= self.START_BOUND or self.buffer:
                    raise
                self.note_retry(exe, status, elapsed)
                continue
            if first != self.START_LINE:
                raise Failure(f"the start line {self.START_LINE!r}", repr(first))
            return

    @staticmethod
    def note_retry(exe, status, elapsed):
        note = (f"started again: {os.path.basename(exe)} serve, Wine ended it with status "
                f"{status} after {int(elapsed * 1000)} ms, before its start line")
        print(f"e2e: {note}", file=sys.stderr, flush=True)
        log = os.environ.get("TAVOLIN_RETRY_LOG")
        if log:
            with open(log, "a", encoding="utf-8") as f:
                f.write(note + "\n")

    def ask(self, *args, timeout=15):
        self.proc.stdin.write(("\t".join(str(a) for a in args) + "\n").encode("utf-8"))
        self.proc.stdin.flush()
        return self.read_line(timeout, f"an answer of e2e_probe to {args[0]}")

    def read_line(self, timeout, what):
        end = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = end - time.monotonic()
            if left <= 0 or self.proc.poll() is not None:
                raise Failure(what, "none in time")
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                if not chunk:
                    raise Failure(what, "its end")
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

    # The first start of a freshly built program on a busy machine has been seen to take over
    # ten seconds under Wine; waiting longer costs nothing when the window comes at once.
    def main_window(self, timeout=30):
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


def start_on_orange(s):
    """Tavolin started on a copy of nsis's orange-install.ico, its one icon shown:
    (the process, its main window, the copy's path)."""
    path = copy_fixture(s, os.path.join(NSIS_ICONS, "orange-install.ico"), "orange.ico")
    t = Tavolin(s, winpath(path))
    w = s.main_window()
    s.wait_status("1/1", "at start")
    return t, w, path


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


def changed_pixels(a, b):
    return sum(1 for ra, rb in zip(a.rows, b.rows) for pa, pb in zip(ra, rb) if pa != pb)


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
