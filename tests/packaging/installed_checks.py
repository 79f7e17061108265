"""What an install of scripts/install.sh puts in its prefix, checked from outside: the
files, the desktop entry as GIO takes it, the icons as GTK finds them, the desktop cache."""

import os
import shutil
import subprocess
import sys

from packaging_common import NSIS_ICONS, expect, snapshot

# The sizes the hicolor theme has folders for, of those Tavolin's icon is drawn at.
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
# The kinds of file the desktop entry offers Tavolin for: icon, cursor, animated cursor,
# bitmap, Windows program and library.
ENTRY_TYPES = ("image/vnd.microsoft.icon", "image/x-win-bitmap", "application/x-navi-animation",
               "image/bmp", "application/x-ms-dos-executable")
INSTALLED = ["bin/tavolin", "lib/tavolin/Tavolin.exe", "lib/tavolin/installed",
             "share/applications/tavolin.desktop", "share/doc/tavolin/LICENSE",
             "share/doc/tavolin/THIRD-PARTY-NOTICES.txt", "share/man/man1/tavolin.1.gz"] + [
                 f"share/icons/hicolor/{n}x{n}/apps/tavolin.png" for n in ICON_SIZES]


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    expect(head[:8] == b"\x89PNG\r\n\x1a\n", f"{path} to be a PNG file", head[:8])
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def desktop_entry(path):
    entry = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                entry[key] = value
    return entry


def generated_icon(run, size):
    """The generator's own PNG of the program's icon at size pixels."""
    path = os.path.join(run.tmp, f"generated-{size}.png")
    if not os.path.exists(path):
        subprocess.run([sys.executable, os.path.join(run.source, "resources", "make_icon.py"),
                        "--png", str(size), path], check=True)
    with open(path, "rb") as f:
        return f.read()


def registered_for(prefix, mime_type, home):
    """The entries GIO offers for mime_type with prefix's data folder added, run with a PATH
    that lacks prefix/bin (as a desktop session that began before the install has)."""
    env = {"HOME": home, "PATH": "/usr/bin:/bin", "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
           "XDG_DATA_DIRS": os.path.join(prefix, "share") + ":/usr/share"}
    result = subprocess.run(["gio", "mime", mime_type], env=env, capture_output=True, text=True)
    lines = result.stdout.splitlines()
    start = next((i for i, line in enumerate(lines) if line.startswith("Registered")), None)
    if start is None:
        return []
    entries = []
    for line in lines[start + 1:]:
        if not line.startswith("\t"):
            break
        entries.append(line.strip())
    return entries


def icon_lookup(icons, name, size):
    """The file GTK's icon theme lookup gives for name in the hicolor theme with icons (a
    share/icons folder) first, as a desktop's launcher or app grid asks for it."""
    import gi
    gi.require_version("Gtk", "3.0")
    from gi.repository import Gtk
    theme = Gtk.IconTheme.new()
    theme.set_search_path([icons, "/usr/share/icons"])
    theme.set_custom_theme("hicolor")
    info = theme.lookup_icon(name, size, 0)
    return info.get_filename() if info else None


def check_installed(run, prefix, exe):
    for path in INSTALLED:
        expect(os.path.isfile(os.path.join(prefix, path)), f"{path} installed",
               sorted(snapshot(prefix)))
    launcher = os.path.join(prefix, "bin", "tavolin")
    expect(os.access(launcher, os.X_OK), "an executable launcher", oct(os.stat(launcher).st_mode))
    with open(exe, "rb") as a, open(os.path.join(prefix, "lib/tavolin/Tavolin.exe"), "rb") as b:
        expect(a.read() == b.read(), "the installed Tavolin.exe to be the one given", "it differs")

    entry_path = os.path.join(prefix, "share/applications/tavolin.desktop")
    valid = subprocess.run(["desktop-file-validate", entry_path], capture_output=True, text=True)
    expect(valid.returncode == 0 and not valid.stdout.strip(),
           "desktop-file-validate to pass the entry", valid.stdout + valid.stderr)
    entry = desktop_entry(entry_path)
    expect(entry.get("Name") == "Tavolin" and entry.get("Icon") == "tavolin"
           and entry.get("StartupWMClass") == "tavolin.exe",
           "Name Tavolin, Icon tavolin, StartupWMClass tavolin.exe (the window's class)", entry)
    if not any(c in launcher for c in " \"'$`\\"):
        expect(entry.get("Exec") == f"{launcher} %f" and entry.get("TryExec") == launcher,
               f"Exec and TryExec naming the launcher by its full path {launcher}", entry)
    # GIO makes an entry of it only when it finds the program that Exec and TryExec name.
    import gi
    gi.require_version("Gio", "2.0")
    from gi.repository import Gio
    info = Gio.DesktopAppInfo.new_from_filename(entry_path)
    expect(info is not None, "GIO to take the entry (its TryExec and Exec program found)",
           f"refused: Exec={entry.get('Exec')}, TryExec={entry.get('TryExec')}")
    offered = registered_for(prefix, "image/vnd.microsoft.icon", run.home)
    expect("tavolin.desktop" in offered,
           "gio mime to offer Tavolin for icon files with a PATH that lacks PREFIX/bin", offered)
    comment = entry.get("Comment", "")
    expect(any("\u3040" <= c <= "\u9fff" for c in comment), "a Japanese comment", comment)
    types_ = entry.get("MimeType", "").split(";")
    expect(all(t in types_ for t in ENTRY_TYPES), f"the MIME types {ENTRY_TYPES}", types_)

    # The generator is the one source of the icon's pixels, at every size.
    for n in ICON_SIZES:
        png = os.path.join(prefix, f"share/icons/hicolor/{n}x{n}/apps/tavolin.png")
        expect(png_size(png) == (n, n), f"a {n} by {n} PNG", png_size(png))
        with open(png, "rb") as f:
            expect(f.read() == generated_icon(run, n),
                   f"the {n} px icon to be the generator's own at {n} px", "other bytes")
    found = icon_lookup(os.path.join(prefix, "share", "icons"), "tavolin", 48)
    expect(found == os.path.join(prefix, "share/icons/hicolor/48x48/apps/tavolin.png"),
           "GTK's lookup of Tavolin's icon at 48 px to find the installed one", found)

    cache = os.path.join(prefix, "share/applications/mimeinfo.cache")
    if shutil.which("update-desktop-database"):
        with open(cache, encoding="utf-8") as f:
            lines = f.read().splitlines()
        offers = [line for line in lines if line.startswith("image/vnd.microsoft.icon=")]
        expect(offers and "tavolin.desktop" in offers[0].split("=", 1)[1].split(";"),
               "the desktop cache to offer Tavolin for icon files", offers)


def foreign_prefix(path):
    """A prefix that other programs use already: their launcher, entry, icon and caches."""
    os.makedirs(os.path.join(path, "bin"))
    with open(os.path.join(path, "bin", "other"), "w") as f:
        f.write("#!/bin/sh\n")
    os.chmod(os.path.join(path, "bin", "other"), 0o755)
    apps = os.path.join(path, "share", "applications")
    os.makedirs(apps)
    with open(os.path.join(apps, "other.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\n"
                "MimeType=image/png;image/vnd.microsoft.icon;\n")
    icons = os.path.join(path, "share", "icons", "hicolor")
    os.makedirs(os.path.join(icons, "48x48", "apps"))
    shutil.copyfile(os.path.join(NSIS_ICONS, "orange-install.ico"),
                    os.path.join(icons, "48x48", "apps", "other.ico"))
    if shutil.which("update-desktop-database"):
        subprocess.run(["update-desktop-database", "-q", apps], check=True)
    if shutil.which("gtk-update-icon-cache"):
        subprocess.run(["gtk-update-icon-cache", "-q", "-t", "-f", icons], check=True)

