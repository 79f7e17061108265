"""The README's pictures, rendered from the real program."""

import os
import subprocess
import time

from e2e_harness import (
    Tavolin, display_box, expect_counted_status, open_popup_by_key, size,
)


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
    s.step("file-menu")
    open_popup_by_key(s, w)
    # ファイル, its first item highlighted, then down to すべてのサイズを保存.
    s.keys(w, "f", "Down", "Down", "Down")
    s.poll(lambda: (len(s.popups()) == 2, None), "the popup with the File submenu open", 5)
    time.sleep(0.2)  # the submenu's paint after its window appears
    crop_to(s, [w["rect"]] + [p["rect"] for p in s.popups()],
            os.path.join(s.artifacts, "file-menu.png"), margin=2)
    s.keys(w, "Escape", "Escape")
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
    # The same windows on screens of higher density (192 dpi unless TAVOLIN_SCREENSHOT_DPIS
    # names others), as a user of such a screen sees them.
    saved = s.probe.ask("logpixels")
    try:
        for dpi in os.environ.get("TAVOLIN_SCREENSHOT_DPIS", "192").split():
            at_dpi(s, regedit, count, int(dpi))
    finally:
        s.probe.ask("logpixels", "-" if saved is None else saved)


def at_dpi(s, regedit, count, dpi):
    s.step(f"{dpi}-dpi")
    s.probe.ask("logpixels", dpi)
    t = Tavolin(s, regedit)
    w = s.main_window()
    expect_counted_status(s, w, regedit, 1)
    open_popup_by_key(s, w)
    s.keys(w, "v", "z", "Down", "Return")  # 表示 > サイズ > 128x128
    side = 128 * dpi // 96
    s.poll(lambda: (size(display_box(s.main_window())["rect"]) == (side, side), None),
           f"the display at {side} by {side}", 5)
    s.keys(w, "Next")
    s.wait_status(f"2/{count}", "after Page Down")
    crop_to(s, [s.main_window()["rect"]], os.path.join(s.artifacts, f"main-window-{dpi}dpi.png"))
    open_popup_by_key(s, w)
    s.keys(w, "a")
    about = s.window_titled("Tavolin のバージョン情報")
    time.sleep(0.2)
    crop_to(s, [about["rect"]], os.path.join(s.artifacts, f"about-box-{dpi}dpi.png"))
    s.keys(about, "Escape")
    s.wait_gone(about["hwnd"], "the about box")
    s.keys(w, "alt+F4")
    t.wait_exit("Alt+F4")
