#!/usr/bin/env python3
"""How people get Tavolin: scripts/install.sh and its launcher on a Linux desktop (the
Windows release is run_windows_packaging.py's). Each case works in throwaway folders (an
install prefix, a HOME) and judges the results by the files left behind and by what
Tavolin's windows show (read from outside with the end-to-end suite's e2e_probe).

    run_packaging.py --case install  --source DIR --exe Tavolin.exe
    run_packaging.py --case launcher --source DIR --exe Tavolin.exe --probe e2e_probe.exe

The launcher case makes a Wine prefix of its own on first use, as a user's first start
does, and also uses WINEPREFIX, a throwaway prefix, as one of the user's choice.
"""

import argparse
import hashlib
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import traceback
import types

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import e2e_harness as e2e  # noqa: E402  (the end-to-end suite's session, probe and checks)

from e2e_harness import Failure, expect  # noqa: E402

NSIS_ICONS = e2e.NSIS_ICONS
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


def snapshot(root):
    """Every path below root with its kind, mode and content, to tell two states apart."""
    seen = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            key = os.path.relpath(path, root)
            if stat.S_ISLNK(info.st_mode):
                seen[key] = ("link", os.readlink(path))
            elif stat.S_ISDIR(info.st_mode):
                seen[key] = ("dir", stat.S_IMODE(info.st_mode))
            else:
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
                seen[key] = ("file", stat.S_IMODE(info.st_mode), digest)
    return seen


def expect_same_tree(before, after, what):
    added = sorted(set(after) - set(before))
    removed = sorted(set(before) - set(after))
    changed = sorted(k for k in set(before) & set(after) if before[k] != after[k])
    expect(not (added or removed or changed), f"{what} exactly as before",
           f"added {added[:8]}, removed {removed[:8]}, changed {changed[:8]}")


class Run:
    """Runs install.sh and the launcher with a HOME and PATH of the case's own."""

    def __init__(self, args, tmp, fresh_home=False):
        self.source = args.source
        self.tmp = tmp
        self.home = os.path.join(tmp, "home")
        # A desktop user's HOME has these already; the launcher's prefix goes below them. A
        # fresh HOME has neither: the install and the launcher make them.
        os.makedirs(self.home if fresh_home else os.path.join(self.home, ".local", "share"))
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("WINEPREFIX", "TAVOLIN_WINEPREFIX", "XDG_DATA_HOME")}
        self.env["HOME"] = self.home
        self.exe = args.exe

    def install(self, *arguments, check=True, env=None):
        result = subprocess.run(["bash", os.path.join(self.source, "scripts", "install.sh"),
                                 *arguments], env=env or self.env, capture_output=True, text=True)
        if check and result.returncode != 0:
            raise Failure(f"install.sh {' '.join(arguments)} to succeed",
                          f"status {result.returncode}: {result.stderr.strip()[-600:]}")
        return result


def as_ordinary_user(command, tmp):
    """command as it is, or, for root, run as nobody with tmp (which it works in) theirs."""
    if os.geteuid() != 0:
        return command
    import pwd
    user = pwd.getpwnam("nobody")
    for folder, dirs, files in os.walk(tmp):
        for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
            os.lchown(name, user.pw_uid, user.pw_gid)
    return ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups",
            "--"] + command


def pixels(image):
    return subprocess.run(["convert", image, "-depth", "8", "rgba:-"], check=True,
                          capture_output=True).stdout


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


def case_install(args, tmp):
    run = Run(args, tmp)
    home_before = snapshot(run.home)

    # An empty prefix, one that other programs use, one the install makes, and one whose path
    # holds the characters a desktop entry's Exec must quote.
    for kind in ("empty", "shared", "new", "odd"):
        step = f"{kind} prefix"
        prefix = os.path.join(tmp, kind)
        if kind == "empty":
            os.makedirs(prefix)
        elif kind == "shared":
            foreign_prefix(prefix)
        elif kind == "odd":
            prefix = os.path.join(tmp, 'odd "name" $HOME `x` \\ ; (1)', "prefix")
            os.makedirs(os.path.dirname(prefix))
        before = snapshot(prefix) if os.path.exists(prefix) else None
        run.install("--prefix", prefix, "--exe", args.exe)
        check_installed(run, prefix, args.exe)
        icons = os.path.join(prefix, "share", "icons")
        if kind != "shared":
            # No icon cache where there was none: it would hide the icons added after it.
            cache = os.path.join(icons, "hicolor", "icon-theme.cache")
            expect(not os.path.exists(cache), f"no icon cache made in the {step}", cache)
            other = os.path.join(icons, "hicolor", "48x48", "apps", "other-program.png")
            shutil.copyfile(os.path.join(prefix, "share/icons/hicolor/48x48/apps/tavolin.png"), other)
            found = icon_lookup(icons, "other-program", 48)
            expect(found == other, f"another program's icon added after the install to be found "
                   f"in the {step}", found)
            os.remove(other)
        installed = snapshot(prefix)
        run.install("--prefix", prefix, "--exe", args.exe)
        expect_same_tree(installed, snapshot(prefix), f"the {step} after installing again")
        run.install("--prefix", prefix, "--uninstall")
        if before is None:
            expect(not os.path.exists(prefix), f"the {step} made by the install to be gone",
                   sorted(snapshot(prefix)) if os.path.isdir(prefix) else "a file")
        else:
            expect_same_tree(before, snapshot(prefix), f"the {step} after --uninstall")

    # Refusals change nothing: a file the install did not put there, a record that names
    # something else, an uninstall with nothing installed, a prefix under a missing folder.
    prefix = os.path.join(tmp, "refusals")
    os.makedirs(os.path.join(prefix, "bin"))
    with open(os.path.join(prefix, "bin", "tavolin"), "w") as f:
        f.write("someone else's\n")
    cases = [(("--prefix", prefix, "--exe", args.exe), "exists"),
             (("--prefix", prefix, "--uninstall"), "no Tavolin installed"),
             (("--prefix", os.path.join(tmp, "missing", "deeper"), "--exe", args.exe),
              "does not exist"),
             # The prefix exactly as given or not at all: "p2\n" is not p2.
             (("--prefix", os.path.join(tmp, "p2\n"), "--exe", args.exe), "$'"),
             (("--prefix", os.path.join(tmp, "p3\r"), "--exe", args.exe), "$'")]
    for arguments, message in cases:
        before = snapshot(tmp)
        result = run.install(*arguments, check=False)
        expect(result.returncode != 0 and message in result.stderr,
               f"install.sh {' '.join(arguments[2:])} to refuse with '{message}'",
               f"status {result.returncode}: {result.stderr.strip()}")
        expect_same_tree(before, snapshot(tmp), "the folders after a refusal")

    # A record edited to name what the install did not make.
    for n, line in enumerate(("dir ../../home", "dir /etc", "dir share\r", "link ../x /tmp")):
        prefix = os.path.join(tmp, f"damaged-{n}")
        os.makedirs(prefix)
        run.install("--prefix", prefix, "--exe", args.exe)
        with open(os.path.join(prefix, "lib/tavolin/installed"), "a") as f:
            f.write(line + "\n")
        before = snapshot(tmp)
        result = run.install("--prefix", prefix, "--uninstall", check=False)
        expect(result.returncode != 0 and "not removing anything" in result.stderr,
               f"an uninstall to refuse a record naming {line!r}",
               f"status {result.returncode}: {result.stderr.strip()}")
        expect_same_tree(before, snapshot(tmp), "the folders after the refused uninstall")
        shutil.rmtree(prefix)

    earlier_install(run, tmp, args.exe)
    purge_what_was_checked(run, tmp)
    failing_winepath(run, tmp, args.exe)
    symlinked_folders(run, tmp, args.exe)
    user_folder_as_wine_prefix(run, tmp)
    expect_same_tree(home_before, snapshot(run.home), "HOME")


def earlier_install(run, tmp, exe):
    """An install by the install.sh before the install rule: its record names no files, and it
    put the icon at 20 and 40 pixels too. Installing again replaces it, the uninstall then
    leaves the prefix as it was."""
    prefix = os.path.join(tmp, "earlier")
    os.makedirs(prefix)
    before = snapshot(prefix)
    run.install("--prefix", prefix, "--exe", exe)
    record = os.path.join(prefix, "lib/tavolin/installed")
    with open(record) as f:
        lines = [line for line in f if not line.startswith("file ")]
    with open(record, "w") as f:
        f.writelines(line for line in lines if "share/doc" not in line and "share/man" not in line)
    shutil.rmtree(os.path.join(prefix, "share/doc"))
    shutil.rmtree(os.path.join(prefix, "share/man"))
    for n in (20, 40):
        os.makedirs(os.path.join(prefix, f"share/icons/hicolor/{n}x{n}/apps"))
        shutil.copyfile(os.path.join(prefix, "share/icons/hicolor/16x16/apps/tavolin.png"),
                        os.path.join(prefix, f"share/icons/hicolor/{n}x{n}/apps/tavolin.png"))
    with open(record, "a") as f:
        f.write("dir share/icons/hicolor/20x20\ndir share/icons/hicolor/20x20/apps\n"
                "dir share/icons/hicolor/40x40\ndir share/icons/hicolor/40x40/apps\n")
    run.install("--prefix", prefix, "--exe", exe)
    check_installed(run, prefix, exe)
    expect(not os.path.exists(os.path.join(prefix, "share/icons/hicolor/20x20")),
           "the earlier install's 20 px icon gone", sorted(snapshot(prefix)))
    run.install("--prefix", prefix, "--uninstall")
    expect_same_tree(before, snapshot(prefix), "the prefix of an earlier install after --uninstall")
    shutil.rmtree(prefix)


def made_by_launcher(path):
    """A Wine prefix as the launcher leaves it, in the files --purge looks at."""
    for name in ("drive_c", "dosdevices"):
        os.makedirs(os.path.join(path, name))
    for name, text in (("system.reg", ""), ("user.reg", ""),
                       (".tavolin-prefix", "tavolin-prefix\ncomplete\n")):
        with open(os.path.join(path, name), "w") as f:
            f.write(text)


def stand_in(folder, name, script):
    """A program of that name, first on a PATH, that runs script (sh) instead."""
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + script + "\n")
    os.chmod(path, 0o755)
    return folder


def purge_what_was_checked(run, tmp):
    """--purge removes the prefix it checked and nothing else: not what a link put in its
    place after the checks points to (a stand-in wineserver swaps the prefix for a link to the
    user's documents when asked to end it), not a prefix reached through a linked folder; a
    link inside the prefix (Wine's drive letters) is removed, never followed."""
    documents = os.path.join(run.home, "documents-of-mine")
    os.makedirs(os.path.join(documents, "letters"))
    with open(os.path.join(documents, "letters", "one.txt"), "w") as f:
        f.write("mine\n")
    wineprefix = os.path.join(tmp, "purged", "wine")
    nothing = os.path.join(tmp, "nothing-installed")
    os.makedirs(nothing)
    mine = snapshot(documents)

    def purge(**env):
        return run.install("--prefix", nothing, "--uninstall", "--purge",
                           env=dict(run.env, TAVOLIN_WINEPREFIX=wineprefix, **env))

    swap = stand_in(os.path.join(tmp, "swapping-bin"), "wineserver",
                    f'[ "$1" = -k ] && mv "$WINEPREFIX" "$WINEPREFIX.moved" && '
                    f'ln -s "{documents}" "$WINEPREFIX"')
    made_by_launcher(wineprefix)
    before = snapshot(documents)
    result = purge(PATH=swap + ":" + run.env["PATH"])
    expect_same_tree(before, snapshot(documents),
                     "the folder a link put in the prefix's place after the checks points to")
    expect("Left" in result.stderr and "Removed the Wine prefix" not in result.stdout
           and os.path.islink(wineprefix) and os.path.isdir(wineprefix + ".moved"),
           "--purge to leave the swapped prefix alone, saying so, and put the link back",
           result.stdout + result.stderr + str(sorted(os.listdir(os.path.dirname(wineprefix)))))
    os.remove(wineprefix)
    shutil.rmtree(wineprefix + ".moved")

    real = os.path.join(tmp, "real-folder")
    made_by_launcher(os.path.join(real, "wine"))
    os.symlink(real, os.path.dirname(wineprefix) + "-link")
    linked = os.path.join(os.path.dirname(wineprefix) + "-link", "wine")
    before = snapshot(real)
    result = run.install("--prefix", nothing, "--uninstall", "--purge",
                         env=dict(run.env, TAVOLIN_WINEPREFIX=linked))
    expect("Left" in result.stderr and os.path.dirname(linked) in result.stderr
           and "symbolic link" in result.stderr, "--purge to refuse a prefix reached through a "
           "linked folder, naming the link", result.stdout + result.stderr)
    expect_same_tree(before, snapshot(real), "the prefix reached through a link after --purge")

    made_by_launcher(wineprefix)
    os.symlink(documents, os.path.join(wineprefix, "dosdevices", "z:"))
    quiet = stand_in(os.path.join(tmp, "quiet-bin"), "wineserver", "exit 0")
    result = purge(PATH=quiet + ":" + run.env["PATH"])
    expect(f"Removed the Wine prefix {wineprefix}" in result.stdout and not os.path.lexists(wineprefix)
           and os.listdir(os.path.dirname(wineprefix)) == [],
           "--purge to remove the prefix it checked, and nothing beside it",
           result.stdout + result.stderr)
    expect_same_tree(before, snapshot(real), "the real folder")
    expect_same_tree(mine, snapshot(documents), "the folder a link inside the prefix points to")
    for path in (documents, real, os.path.dirname(linked), os.path.dirname(wineprefix), nothing):
        if os.path.islink(path):
            os.remove(path)
        else:
            shutil.rmtree(path)


def failing_winepath(run, tmp, exe):
    """A winepath that fails (Wine broken in the prefix): one message naming the file, status
    1, within a second, and no process of the launcher's left running."""
    import signal
    prefix = os.path.join(tmp, "winepath-install")
    os.makedirs(prefix)
    run.install("--prefix", prefix, "--exe", exe)
    wineprefix = os.path.join(tmp, "winepath-prefix")
    made_by_launcher(wineprefix)
    failing = stand_in(os.path.join(tmp, "failing-bin"), "winepath", "exit 3")
    icon = os.path.join(tmp, "some folder", "an icon.ico")
    os.makedirs(os.path.dirname(icon))
    shutil.copyfile(os.path.join(NSIS_ICONS, "orange-install.ico"), icon)
    env = dict(run.env, TAVOLIN_WINEPREFIX=wineprefix, DISPLAY=run.env.get("DISPLAY") or ":99",
               PATH=failing + ":" + run.env["PATH"])
    started = time.monotonic()
    launcher = subprocess.Popen([os.path.join(prefix, "bin", "tavolin"), icon], env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        _, err = launcher.communicate(timeout=5)
        took = time.monotonic() - started
    except subprocess.TimeoutExpired:
        err, took = "", None
    group_left = True
    try:
        os.killpg(launcher.pid, 0)
    except ProcessLookupError:
        group_left = False
    while True:  # the launcher's process group, ended whatever it did
        try:
            os.killpg(launcher.pid, signal.SIGKILL)
            launcher.poll()  # a killed leader not waited for would stay in the group
            time.sleep(0.05)
        except ProcessLookupError:
            break
    launcher.wait()
    expect(took is not None and took < 1, "the launcher to end within a second when winepath fails",
           f"{took} s" if took else "still running after 5 s")
    expect(not group_left, "no process of the launcher's left running", "some were")
    told = [line for line in err.splitlines() if line.startswith("tavolin:")]
    named = subprocess.run(["bash", "-c", 'printf %q "$1"', "_", icon], capture_output=True,
                           text=True).stdout
    expect(launcher.returncode == 1 and len(told) == 1 and named in told[0] and "winepath" in told[0],
           f"status 1 and one message naming {named} and winepath",
           f"status {launcher.returncode}: {err!r}")
    run.install("--prefix", prefix, "--uninstall")
    shutil.rmtree(prefix)
    shutil.rmtree(wineprefix)


def symlinked_folders(run, tmp, exe):
    """A folder of the install replaced by a link to a folder elsewhere, holding files of the
    same names and others' files: the uninstall refuses and removes nothing, here or there.
    A link that was there at the install (a user's own layout) is gone through, and only
    Tavolin's files are taken from where it points."""
    for folder in ("bin", "share/applications", "lib/tavolin", "share", "share/icons/hicolor"):
        prefix = os.path.join(tmp, "linked")
        elsewhere = os.path.join(tmp, "elsewhere")
        os.makedirs(prefix)
        run.install("--prefix", prefix, "--exe", exe)
        os.makedirs(os.path.dirname(os.path.join(elsewhere, folder)), exist_ok=True)
        shutil.move(os.path.join(prefix, folder), os.path.join(elsewhere, folder))
        os.symlink(os.path.join(elsewhere, folder), os.path.join(prefix, folder))
        with open(os.path.join(elsewhere, folder, "someone-else.txt"), "w") as f:
            f.write("not Tavolin's\n")
        before = snapshot(tmp)
        result = run.install("--prefix", prefix, "--uninstall", check=False)
        expect(result.returncode != 0 and "symbolic link" in result.stderr
               and "not removing anything" in result.stderr,
               f"an uninstall through a symlinked {folder} to refuse, naming the link",
               f"status {result.returncode}: {result.stderr.strip()}")
        expect_same_tree(before, snapshot(tmp),
                         f"the prefix and the folder {folder} points to after the refusal")
        shutil.rmtree(prefix)
        shutil.rmtree(elsewhere)

    prefix = os.path.join(tmp, "own-layout")
    share = os.path.join(tmp, "data", "share")
    foreign_prefix(os.path.join(tmp, "data"))
    os.makedirs(prefix)
    os.symlink(share, os.path.join(prefix, "share"))
    before, before_data = snapshot(prefix), snapshot(os.path.join(tmp, "data"))
    run.install("--prefix", prefix, "--exe", exe)
    expect(os.path.isfile(os.path.join(share, "applications", "tavolin.desktop")),
           "the entry installed where the user's share link points", sorted(snapshot(share)))
    run.install("--prefix", prefix, "--uninstall")
    expect_same_tree(before, snapshot(prefix), "a prefix with its own share link after --uninstall")
    after_data = snapshot(os.path.join(tmp, "data"))
    # The caches there were refreshed without Tavolin: the same entries, so compare the rest.
    for tree in (before_data, after_data):
        for key in [k for k in tree if k.endswith(".cache")]:
            tree[key] = "a cache"
    expect_same_tree(before_data, after_data, "the folder the share link points to")
    shutil.rmtree(prefix)
    shutil.rmtree(os.path.join(tmp, "data"))


def launcher_result(run, launcher, env, *arguments):
    """The status and stderr of a launcher start that should end at once, refusing."""
    try:
        result = subprocess.run([launcher, *arguments], env=env, capture_output=True, text=True,
                                stdin=subprocess.DEVNULL, timeout=60)
    except subprocess.TimeoutExpired as e:
        return None, f"still running after 60 s: {e.stderr}"
    return result.returncode, result.stderr


def launcher_usage(launcher, env):
    out = subprocess.run([launcher, "--help"], env=env, capture_output=True, text=True).stdout
    expect("tavolin [--] [FILE]" in out and "--help" in out and "--  " in out,
           "the usage text to show -- and --help", out)
    status, err = launcher_result(None, launcher, env, "-leading-dash.ico")
    expect(status == 2 and "tavolin -- -leading-dash.ico" in err,
           "a name with a leading - taken as an option, and the usage to say how to open it",
           f"status {status}: {err}")


def user_folder_as_wine_prefix(run, tmp):
    """TAVOLIN_WINEPREFIX naming a folder of the user's: the launcher refuses it by name
    (before Wine runs) and --purge leaves it byte for byte, as it does a folder that an
    earlier launcher marked as its prefix although it held the user's files."""
    prefix = os.path.join(tmp, "launcher-install")
    os.makedirs(prefix)
    run.install("--prefix", prefix, "--exe", run.exe)
    launcher = os.path.join(prefix, "bin", "tavolin")
    env = dict(run.env, DISPLAY=run.env.get("DISPLAY") or ":99")

    documents = os.path.join(run.home, "documents")
    os.makedirs(os.path.join(documents, ".ssh"))
    with open(os.path.join(documents, ".ssh", "id_rsa"), "w") as f:
        f.write("-----BEGIN OPENSSH PRIVATE KEY-----\n")
    with open(os.path.join(documents, "notes.txt"), "w") as f:
        f.write("my notes\n")
    marked = os.path.join(run.home, "marked")
    for name in ("drive_c", "dosdevices", os.path.join(".ssh")):
        os.makedirs(os.path.join(marked, name))
    for name in ("system.reg", "user.reg", ".tavolin-prefix", "notes.txt"):
        with open(os.path.join(marked, name), "w") as f:
            f.write("")
    for folder, refused in ((documents, True), (os.path.join(run.home, "file.txt"), True),
                            (marked, False)):
        if folder.endswith(".txt"):
            with open(folder, "w") as f:
                f.write("a file\n")
        before = snapshot(run.home)
        if refused:
            status, err = launcher_result(run, launcher, dict(env, TAVOLIN_WINEPREFIX=folder),
                                          os.path.join(NSIS_ICONS, "orange-install.ico"))
            expect(status not in (0, None) and folder in err and "new or empty folder" in err,
                   f"the launcher to refuse {folder} as its Wine prefix, naming it",
                   f"status {status}: {err}")
            expect_same_tree(before, snapshot(run.home), f"HOME after the launcher refused {folder}")
        result = run.install("--prefix", prefix, "--uninstall", "--purge",
                             env=dict(run.env, TAVOLIN_WINEPREFIX=folder))
        expect("Left" in result.stderr and folder in result.stderr and "Removed the Wine" not in result.stdout,
               f"--purge to leave {folder} alone, saying so", result.stdout + result.stderr)
        expect_same_tree(before, snapshot(run.home), f"{folder} after --purge")
        run.install("--prefix", prefix, "--exe", run.exe)
    os.remove(os.path.join(run.home, "file.txt"))
    shutil.rmtree(documents)
    shutil.rmtree(marked)

    launcher_usage(launcher, env)

    # A prefix named with a line break is refused by name, not made without it.
    for name in ("wine\n", "wine\r"):
        status, err = launcher_result(run, launcher, dict(env, TAVOLIN_WINEPREFIX=os.path.join(tmp, name)),
                                      os.path.join(NSIS_ICONS, "orange-install.ico"))
        expect(status not in (0, None) and "$'" in err and not os.path.exists(os.path.join(tmp, name.strip())),
               f"the launcher to refuse the prefix {name!r} by name", f"status {status}: {err}")
    run.install("--prefix", prefix, "--uninstall")
    shutil.rmtree(prefix)


def no_wine_path(tmp):
    """A PATH with what the launcher needs to start, but no Wine."""
    folder = os.path.join(tmp, "no-wine-bin")
    os.makedirs(folder)
    for tool in ("bash", "dirname", "readlink", "cat"):
        os.symlink(shutil.which(tool), os.path.join(folder, tool))
    return folder


def ensure_display(env):
    holder = types.SimpleNamespace(env=env, xvfb=None)
    if not env.get("DISPLAY"):
        e2e.Session.start_xvfb(holder)
    return holder.xvfb


def e2e_session(args, wineprefix, exe, env):
    """The end-to-end suite's session (its probe) on the launcher's prefix and display."""
    saved = dict(os.environ)
    os.environ["WINEPREFIX"] = wineprefix
    os.environ["DISPLAY"] = env["DISPLAY"]
    try:
        return e2e.Session(types.SimpleNamespace(
            case=args.case, exe=exe, marker=exe, probe=args.probe, artifacts=args.artifacts))
    finally:
        os.environ.clear()
        os.environ.update(saved)


class Launched:
    """PREFIX/bin/tavolin started as a desktop does, its output in a file of its own (the
    Wine services it may start must not hold a pipe of the test run open)."""

    def __init__(self, run, launcher, *arguments, cwd=None, env=None):
        self.log_path = os.path.join(run.tmp, f"launcher-{time.monotonic_ns()}.log")
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen([launcher, *arguments], cwd=cwd, env=env or run.env,
                                     stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=subprocess.STDOUT)

    def wait(self, what, timeout=20):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the launcher to end after {what} within {timeout} s", "it still runs")

    def output(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.log.close()


def case_launcher(args, tmp):
    # A prefix that someone else made, for TAVOLIN_WINEPREFIX: the test run's own.
    others = os.environ.get("WINEPREFIX")
    if not others:
        raise SystemExit("run_packaging.py: the launcher case needs WINEPREFIX, a throwaway prefix")
    run = Run(args, tmp, fresh_home=True)
    xvfb = ensure_display(run.env)
    # Installed in a fresh HOME's ~/.local, which the install makes, as a new user does.
    prefix = os.path.join(run.home, ".local")
    home_before = snapshot(run.home)
    run.install("--prefix", prefix, "--exe", args.exe)
    launcher = os.path.join(prefix, "bin", "tavolin")
    wineprefix = os.path.join(run.home, ".local", "share", "tavolin", "wine")
    session, launched = None, []
    try:
        env = dict(run.env, PATH=no_wine_path(tmp))
        t = Launched(run, launcher, os.path.join(NSIS_ICONS, "orange-install.ico"), env=env)
        launched.append(t)
        status = t.wait("a start without Wine")
        expect(status == 127 and "Wine is not installed" in t.output(),
               "exit status 127 and a message that Wine is missing",
               f"status {status}: {t.output().strip()}")
        expect(not os.path.exists(wineprefix), "no Wine prefix made without Wine", wineprefix)

        # The first start makes the prefix, saying so in a desktop notification too (here a
        # notify-send that notes what it was asked), then Tavolin reports the missing file.
        step = "missing file, first start"
        missing = os.path.join(tmp, "missing.ico")
        notes = os.path.join(tmp, "notifications")
        os.makedirs(os.path.join(tmp, "notify-bin"))
        notify = os.path.join(tmp, "notify-bin", "notify-send")
        with open(notify, "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$*" >> {notes}\n')
        os.chmod(notify, 0o755)
        t = Launched(run, launcher, missing,
                     env=dict(run.env, PATH=os.path.dirname(notify) + ":" + run.env["PATH"]))
        launched.append(t)
        end = time.monotonic() + 150
        while not os.path.exists(os.path.join(wineprefix, ".tavolin-prefix")):
            expect(time.monotonic() < end and t.proc.poll() is None,
                   "the launcher to make its Wine prefix", f"launcher output {t.output()!r}")
            time.sleep(0.2)
        session = e2e_session(args, wineprefix, args.exe, run.env)
        s = session
        s.step(step)
        not_found = s.probe.ask("errtext", e2e.FILE_NOT_FOUND)
        box, _ = e2e.expect_message(s, lambda text: text.strip() == not_found.strip() != "",
                                    "critical", "a missing file")
        e2e.dismiss(s, box)
        through_launcher = t.wait("the start-up message was closed")
        expect("making its Wine prefix" in t.output(), "the launcher to say it makes the prefix",
               t.output())
        with open(notes) if os.path.exists(notes) else open(os.devnull) as f:
            told = f.read()
        expect("making its Wine prefix" in told, "a desktop notification that it makes the prefix",
               repr(told))

        s.step("missing file, Tavolin.exe itself")
        direct = e2e.Tavolin(s, e2e.winpath(missing))
        box, _ = e2e.expect_message(s, lambda text: text.strip() == not_found.strip(),
                                    "critical", "a missing file")
        e2e.dismiss(s, box)
        own = direct.wait_exit("the start-up message was closed")
        expect(through_launcher == own and own not in (0, 3, 5),
               f"the launcher to end with Tavolin's own failure status {own}", through_launcher)

        # A relative path with blanks and Japanese names, from the folder it is relative to.
        s.step("icon file by a relative path")
        folder = os.path.join(tmp, "アイコン フォルダ")
        os.makedirs(folder)
        shutil.copyfile(os.path.join(NSIS_ICONS, "orange-install.ico"),
                        os.path.join(folder, "オレンジ install.ico"))
        t = Launched(run, launcher, os.path.join("アイコン フォルダ", "オレンジ install.ico"), cwd=tmp)
        launched.append(t)
        w = s.main_window(timeout=20)
        e2e.expect_counted_status(s, w, os.path.join(folder, "オレンジ install.ico"), 1)
        s.keys(w, "alt+F4")
        status = t.wait("Alt+F4")
        expect(status == 0, "exit status 0 after Alt+F4", status)
        expect("making" not in t.output(), "the prefix made only once", t.output())

        # A file inside the prefix: winepath gives its C: name.
        s.step("many icons")
        shell32 = os.path.join(wineprefix, "drive_c", "windows", "system32", "shell32.dll")
        t = Launched(run, launcher, shell32)
        launched.append(t)
        w = s.main_window(timeout=20)
        count = e2e.expect_counted_status(s, w, "C:\\windows\\system32\\shell32.dll", 1)
        expect(count > 100, "shell32.dll to hold many icons", count)
        s.keys(w, "alt+F4")
        expect(t.wait("Alt+F4") == 0, "exit status 0 after Alt+F4", t.proc.returncode)

        exact_paths(s, run, launcher, tmp, launched)
        desktop_start(s, run, prefix)
        session.close()
        session = None

        # TAVOLIN_WINEPREFIX naming a prefix the launcher did not make: Tavolin runs in it as
        # it is, and --purge leaves it alone.
        session = e2e_session(args, others, args.exe, run.env)
        s = session
        s.step("TAVOLIN_WINEPREFIX")
        env = dict(run.env, TAVOLIN_WINEPREFIX=others)
        icon = os.path.join(NSIS_ICONS, "nsis3-install.ico")
        t = Launched(run, launcher, icon, env=env)
        launched.append(t)
        w = s.main_window(timeout=20)
        e2e.expect_counted_status(s, w, icon, 1)
        s.keys(w, "alt+F4")
        expect(t.wait("Alt+F4") == 0, "exit status 0 after Alt+F4", t.proc.returncode)
        expect("making" not in t.output(), "no prefix made over one that exists", t.output())
        session.close()
        session = None

        s.step("uninstall --purge")
        result = run.install("--prefix", prefix, "--uninstall", "--purge")
        expect(f"Removed the Wine prefix {wineprefix}" in result.stdout,
               "--purge to say which prefix it removed", result.stdout)
        expect_same_tree(home_before, snapshot(run.home),
                         "the fresh HOME after --uninstall --purge (the folders made for Tavolin gone)")
        result = run.install("--prefix", prefix, "--uninstall", "--purge", env=env)
        expect(os.path.isfile(os.path.join(others, "system.reg")) and "Left" in result.stderr,
               "--purge to leave a prefix alone that the launcher did not make", result.stderr)
    except Failure:
        if session:
            session.screenshot(session.step_name)
        for t in launched:
            print(f"  launcher output ({' '.join(t.proc.args[1:])}):\n{t.output().strip()[-1500:]}")
        raise
    finally:
        end_launches(run, session, launched, wineprefix, xvfb)


def end_launches(run, session, launched, wineprefix, xvfb):
    """Ends what a case started: the session, the launchers, the prefix's Wine, the display."""
    if session:
        session.close()
    for t in launched:
        t.stop()
    if os.path.isdir(wineprefix):
        subprocess.run(["wineserver", "-k"], env=dict(run.env, WINEPREFIX=wineprefix),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if xvfb:
        xvfb.kill()
        xvfb.wait()


def launched_argument(t):
    """The path Tavolin.exe was handed, read from its process: the launcher execs Wine."""
    with open(f"/proc/{t.proc.pid}/cmdline", "rb") as f:
        argv = f.read().split(b"\0")
    return argv[1].decode("utf-8") if len(argv) > 1 else None


def unix_path(s, windows):
    result = subprocess.run(["winepath", "-u", windows], env=s.env, capture_output=True)
    return result.stdout.decode("utf-8")[:-1]


def exact_paths(s, run, launcher, tmp, launched):
    """The launcher hands Tavolin a Windows path that names exactly the file given, or
    refuses by name: a path longer than winepath's 260 characters, names that Windows does
    not allow (Wine's short name stands in), a line break, a backslash, a leading dash."""
    folder = os.path.join(tmp, "exact")
    long_folder = os.path.join(folder, "l" * 120, "m" * 120)
    os.makedirs(long_folder)
    source = os.path.join(NSIS_ICONS, "orange-install.ico")
    longest = os.path.join(long_folder, "n" * (285 - len(long_folder) - 5) + ".ico")
    expect(len(longest) == 285, "a path of 285 characters", len(longest))
    opened = [("a path of 285 characters", longest, [longest]),
              ("a ? in the name", os.path.join(folder, "what? アイコン.ico"), None),
              ('a " in the name', os.path.join(folder, 'say "cheese".ico'), None),
              ("a name with a leading -", os.path.join(folder, "-dash.ico"), None)]
    for what, path, _ in opened:
        shutil.copyfile(source, path)
    # The same name without the line break is another file, which must not be opened.
    shutil.copyfile(os.path.join(NSIS_ICONS, "nsis-menu.ico"), os.path.join(folder, "newline.ico"))
    for name in ("newline.ico\n", "back\\slash.ico", "a:b.ico"):
        shutil.copyfile(source, os.path.join(folder, name))

    for what, path, _ in opened:
        s.step(what)
        arguments = ["--", os.path.basename(path)] if what.endswith("-") else [path]
        t = Launched(run, launcher, *arguments, cwd=folder)
        launched.append(t)
        w = s.main_window(timeout=20)
        given = launched_argument(t)
        expect(given and not any(c in given[2:] for c in '*?"<>|:')
               and os.path.realpath(unix_path(s, given)) == os.path.realpath(path),
               f"Tavolin handed a Windows path naming exactly the file with {what}",
               f"{given!r} for {path!r}")
        if len(path) >= 260:
            expect(given == "Z:" + path.replace("/", "\\"), "the long path handed whole", given)
        else:
            e2e.expect_counted_status(s, w, given, 1)
        s.keys(w, "alt+F4")
        expect(t.wait("Alt+F4") == 0, "exit status 0 after Alt+F4", t.proc.returncode)

    for what, name in (("a line break at the end", "newline.ico\n"),
                       ("a backslash", "back\\slash.ico"), ("a colon", "a:b.ico")):
        s.step(what)
        path = os.path.join(folder, name)
        t = Launched(run, launcher, path)
        launched.append(t)
        status = t.wait(f"a name with {what}")
        named = subprocess.run(["bash", "-c", 'printf %q "$1"', "_", path], capture_output=True,
                               text=True).stdout
        told = t.output().splitlines()
        expect(status == 1 and len(told) == 1 and told[0].startswith("tavolin: ")
               and named in told[0],
               f"the launcher to refuse a name with {what} in one message, naming it as {named}",
               f"status {status}: {t.output()}")
        expect(not s.windows() or not any(x["class"] != "#32770" and x["title"] == "Tavolin"
                                          for x in s.windows()),
               f"no Tavolin window for a name with {what}", s.window_list())


def desktop_start(s, run, prefix):
    """The installed entry started as a desktop starts it (gtk-launch, as GIO does) in a
    session whose PATH lacks PREFIX/bin."""
    s.step("desktop entry")
    icon = os.path.join(NSIS_ICONS, "nsis3-install.ico")
    # The desktop's own caches (GTK's) are kept out of the HOME whose state the case judges.
    env = dict(run.env, PATH="/usr/bin:/bin", XDG_DATA_HOME=os.path.join(prefix, "share"),
               XDG_CACHE_HOME=os.path.join(run.tmp, "desktop-cache"))
    # Its output in a file: the program it starts inherits it and outlives it.
    log_path = os.path.join(run.tmp, "gtk-launch.log")
    with open(log_path, "wb") as log:
        status = subprocess.run(["gtk-launch", "tavolin", icon], env=env, stdout=log, stderr=log,
                                stdin=subprocess.DEVNULL, timeout=30).returncode
    with open(log_path, "rb") as f:
        expect(status == 0, "gtk-launch to start the entry", f"status {status}: {f.read()!r}")
    w = s.main_window(timeout=20)
    e2e.expect_counted_status(s, w, icon, 1)
    s.keys(w, "alt+F4")
    s.wait_gone(w["hwnd"], "Alt+F4")


CASES = {"install": case_install, "launcher": case_launcher}


def reported(name, body):
    """body() run as a case: PASS or FAIL with what was expected and seen, as a status."""
    started = time.monotonic()
    try:
        body()
        print(f"PASS {name} ({time.monotonic() - started:.1f} s)")
        return 0
    except Failure as failure:
        print(f"FAIL {name}:\n  expected: {failure.expected}\n  seen:     {failure.seen}")
        traceback.print_exc(limit=3)
        return 1


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--source", required=True)
    parser.add_argument("--exe")
    parser.add_argument("--probe")
    parser.add_argument("--artifacts", default=os.path.join(os.getcwd(), "packaging-artifacts"))
    args = parser.parse_args()
    tmp = tempfile.mkdtemp(prefix=f"tavolin-{args.case}-")
    try:
        return reported(args.case, lambda: CASES[args.case](args, tmp))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
