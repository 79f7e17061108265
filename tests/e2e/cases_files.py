"""Opening and saving, copying, dropping, and hostile files."""

import json
import os
import struct
import subprocess
import sys

from e2e_harness import (
    Failure, Image, MAIN_CLASS, NSIS_ICONS, Tavolin, changed_pixels, child, close_popups,
    copy_fixture, dismiss, display_box, expect, expect_counted_status, expect_message, fixture_dir,
    open_popup_by_key, read_message_box, start_on_orange, use_file_dialog, winpath,
)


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
    t, w, _ = start_on_orange(s)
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
    t, w, good = start_on_orange(s)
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
