"""The program at 96, 120, 144 and 192 dpi, set as a user sets it (the LogPixels value of
the prefix's user) and read from outside: the window's sizes, the texts against their
controls, and the icon's pixels in the display."""

import os
import struct

from e2e_harness import (
    Failure, Tavolin, child, display_box, expect, open_popup_by_key, size, winpath,
)

# dpi: the display (96 px at 96 dpi), the scroll bar (255 twips), the status line (240
# twips), the system's large icon there.
SIZES = {96: (96, 17, 16, 32), 120: (120, 21, 20, 40), 144: (144, 26, 24, 48),
         192: (192, 34, 32, 64)}

# A push button draws its 3D edge and a gap inside its rectangle; the text must clear them.
BUTTON_EDGE = (3, 2)

# Where the dpi the case found is kept while it runs, so that a run cut short (a timeout)
# still gets it back: e2e.dpi_restore puts it back after the case, passed or not.
def saved_dpi_path(s):
    return os.path.join(s.artifacts, "dpi-case-saved-logpixels")


def icon_image(size):
    """size x size, 32 bpp, opaque colours that differ from pixel to pixel and from size to
    size, with a transparent diagonal pattern: straight BGRA rows, top-down, and the AND
    mask rows (1 = transparent)."""
    rows, mask = [], []
    for y in range(size):
        row, bits = bytearray(), []
        for x in range(size):
            clear = (x + 2 * y) % 7 == 0
            r, g, b = (x * 37 + size * 5) & 255, (y * 53 + size * 11) & 255, ((x ^ y) * 29 + size) & 255
            row += bytes((b, g, r, 0 if clear else 255))
            bits.append(1 if clear else 0)
        rows.append(bytes(row))
        mask.append(bits)
    return rows, mask


def write_icon_file(path, sizes):
    """An .ico with one 32 bpp image of each size (none larger than 255)."""
    images = []
    for n in sizes:
        rows, mask = icon_image(n)
        stride = ((n + 31) // 32) * 4
        data = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
        data += b"".join(reversed(rows))
        for bits in reversed(mask):
            line = bytearray(stride)
            for x, bit in enumerate(bits):
                if bit:
                    line[x // 8] |= 0x80 >> (x % 8)
            data += bytes(line)
        images.append((n, data))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in images:
        out += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(data for _, data in images))


def text_problems(s, dpi, window, what):
    """Every control of `window` with a text whose extent, measured as the control lays it
    out, does not fit its rectangle; and controls that overlap or leave the inner area."""
    problems = []
    controls = [c for c in window["children"] if c["visible"]]
    for c in controls:
        if not c["text"]:
            continue
        need_w, need_h = s.probe.ask("textfit", c["hwnd"], dpi)
        w, h = size(c["rect"])
        edge_x, edge_y = BUTTON_EDGE if c["class"].lower() == "button" else (0, 0)
        if need_w + 2 * edge_x > w or need_h + 2 * edge_y > h:
            problems.append(f"{what}: {c['text']!r} needs {need_w}x{need_h} (+{2 * edge_x}x"
                            f"{2 * edge_y}) in {w}x{h}")
    left, top, right, bottom = window["client"]
    for i, a in enumerate(controls):
        r = a["rect"]
        if a["class"] != "TavolinPictureBox" and not (
                r[0] >= left and r[1] >= top and r[2] <= right and r[3] <= bottom):
            problems.append(f"{what}: {a['class']} {a['text']!r} {r} outside {window['client']}")
        for b in controls[i + 1:]:
            q = b["rect"]
            nested = a["class"] == "TavolinPictureBox" or b["class"] == "TavolinPictureBox"
            if not nested and r[0] < q[2] and q[0] < r[2] and r[1] < q[3] and q[1] < r[3]:
                problems.append(f"{what}: {a['text']!r} {r} overlaps {b['text']!r} {q}")
    return problems


def layout_problems(w, dpi):
    display, scroll, status, _ = SIZES[dpi]
    disp = display_box(w)
    bar = child(w, "ScrollBar")
    line = child(w, "Static")
    d = disp["rect"]
    box = next(c for c in w["children"] if c["class"] == "TavolinPictureBox" and c["visible"]
               and c["rect"][0] < d[0] and c["rect"][1] < d[1] and c["rect"][2] > d[2])
    border = d[0] - box["rect"][0]
    seen = {"display": size(disp["rect"]), "scroll bar width": size(bar["rect"])[0],
            "status line height": size(line["rect"])[1], "inner": size(w["client"])}
    wanted = {"display": (display, display), "scroll bar width": scroll,
              "status line height": status,
              "inner": (display + scroll + 2 * border, display + 2 * border + status)}
    return seen, [f"{k}: {seen[k]} where {wanted[k]} was wanted" for k in wanted
                  if seen[k] != wanted[k]]


def icon_problems(s, w, path, dpi):
    """The display's pixels against the system's own image of the icon at its large size
    there, each pixel repeated factor x factor times."""
    display, _, _, icon = SIZES[dpi]
    factor = display // icon
    if factor * icon != display:
        return icon, factor, [f"display {display} is no whole multiple of the icon's {icon}"]
    shown = size(display_box(w)["rect"])
    if shown != (display, display):
        return icon, factor, [f"the display is {shown}, so the icon cannot show at {factor}x"]
    hexes = s.probe.ask("iconpixels", winpath(path), icon)
    want = [[tuple(int(hexes[i:i + 6][k:k + 2], 16) for k in (0, 2, 4))
             for i in range((y * icon) * 6, ((y + 1) * icon) * 6, 6)] for y in range(icon)]
    shot = s.screen(display_box(w)["rect"])
    wrong = 0
    for y in range(display):
        for x in range(display):
            if shot.at(x, y) != want[y // factor][x // factor]:
                wrong += 1
    return icon, factor, ([f"{wrong} of {display * display} display pixels differ from the "
                           f"{icon} px icon's, each repeated {factor}x{factor}"] if wrong else [])


def about_problems(s, w, dpi):
    open_popup_by_key(s, w)
    s.keys(w, "a")
    about = s.window_titled("Tavolin のバージョン情報")
    problems = text_problems(s, dpi, about, "about box")
    s.keys(about, "Escape")
    s.wait_gone(about["hwnd"], "the about box")
    return size(about["client"]), problems


def run_at(s, dpi, path):
    s.step(f"dpi-{dpi}")
    s.probe.ask("logpixels", dpi)
    t = Tavolin(s)
    w = s.main_window()
    s.wait_status("アイコンなし", "without a file")
    w = s.main_window()
    seen, problems = layout_problems(w, dpi)
    problems += text_problems(s, dpi, w, "main window")
    about, found = about_problems(s, w, dpi)
    problems += found
    s.keys(w, "alt+F4")
    t.wait_exit("Alt+F4")

    t = Tavolin(s, winpath(path))
    w = s.main_window()
    s.wait_status("1/1", "for the icon file")
    icon, factor, found = icon_problems(s, s.main_window(), path, dpi)
    problems += found
    s.keys(w, "alt+F4")
    t.wait_exit("Alt+F4")
    print(f"  {dpi} dpi: inner {seen['inner']}, display {seen['display']}, scroll bar "
          f"{seen['scroll bar width']}, status line {seen['status line height']}, icon {icon}, "
          f"factor {factor}, about box {about}, {len(problems)} problem(s)")
    for p in problems:
        print(f"    {p}")
    return problems


def case_dpi(s):
    path = os.path.join(s.tmp, "sizes.ico")
    write_icon_file(path, [16, 20, 24, 32, 40, 48, 64])
    saved = s.probe.ask("logpixels")
    os.makedirs(s.artifacts, exist_ok=True)
    with open(saved_dpi_path(s), "w") as f:
        f.write("-" if saved is None else str(saved))
    problems = []
    try:
        for dpi in sorted(SIZES):
            problems += run_at(s, dpi, path)
    finally:
        restore_dpi(s)
    expect(not problems, "every size as designed at its dpi and every text whole",
           "\n    " + "\n    ".join(problems))


def restore_dpi(s):
    path = saved_dpi_path(s)
    if os.path.exists(path):
        with open(path) as f:
            s.probe.ask("logpixels", f.read().strip())
        os.remove(path)


def case_dpi_restore(s):
    """Not a check: gives the prefix back the dpi that the dpi case found."""
    restore_dpi(s)
