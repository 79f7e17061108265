#!/usr/bin/env python3
"""How people get Tavolin: scripts/install.sh and its launcher on a Linux desktop (the
Windows release is run_windows_packaging.py's). Each case works in throwaway folders (an
install prefix, a HOME) and judges the results by the files left behind and by what Tavolin's windows show (read
from outside with the end-to-end suite's e2e_probe).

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
ICON_SIZES = (16, 32, 48)
# The kinds of file the desktop entry offers Tavolin for: icon, cursor, animated cursor,
# bitmap, Windows program and library.
ENTRY_TYPES = ("image/vnd.microsoft.icon", "image/x-win-bitmap", "application/x-navi-animation",
               "image/bmp", "application/x-ms-dos-executable")
INSTALLED = ["bin/tavolin", "lib/tavolin/Tavolin.exe", "lib/tavolin/installed",
             "share/applications/tavolin.desktop"] + [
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

    def __init__(self, args, tmp):
        self.source = args.source
        self.tmp = tmp
        self.home = os.path.join(tmp, "home")
        # A desktop user's HOME has these already; the launcher's prefix goes below them.
        os.makedirs(os.path.join(self.home, ".local", "share"))
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("WINEPREFIX", "TAVOLIN_WINEPREFIX", "XDG_DATA_HOME")}
        self.env["HOME"] = self.home

    def install(self, *arguments, check=True, env=None):
        result = subprocess.run(["bash", os.path.join(self.source, "scripts", "install.sh"),
                                 *arguments], env=env or self.env, capture_output=True, text=True)
        if check and result.returncode != 0:
            raise Failure(f"install.sh {' '.join(arguments)} to succeed",
                          f"status {result.returncode}: {result.stderr.strip()[-600:]}")
        return result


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
    expect(entry.get("Name") == "Tavolin" and entry.get("Exec") == "tavolin %f"
           and entry.get("Icon") == "tavolin", "Name Tavolin, Exec tavolin %f, Icon tavolin", entry)
    comment = entry.get("Comment", "")
    expect(any("\u3040" <= c <= "\u9fff" for c in comment), "a Japanese comment", comment)
    types_ = entry.get("MimeType", "").split(";")
    expect(all(t in types_ for t in ENTRY_TYPES), f"the MIME types {ENTRY_TYPES}", types_)

    # The icon file's own images at 16 and 32 pixels, the same drawing at 48.
    icon = os.path.join(run.source, "resources", "Tavolin.ico")
    for n in ICON_SIZES:
        png = os.path.join(prefix, f"share/icons/hicolor/{n}x{n}/apps/tavolin.png")
        expect(png_size(png) == (n, n), f"a {n} by {n} PNG", png_size(png))
        if n in (32, 16):
            index = 0 if n == 32 else 1
            expect(pixels(png) == pixels(f"{icon}[{index}]"),
                   f"the {n} px PNG to hold the icon file's {n} px image", "other pixels")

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

    for kind in ("empty", "shared", "new"):
        step = f"{kind} prefix"
        prefix = os.path.join(tmp, kind)
        if kind == "empty":
            os.makedirs(prefix)
        elif kind == "shared":
            foreign_prefix(prefix)
        before = snapshot(prefix) if os.path.exists(prefix) else None
        run.install("--prefix", prefix, "--exe", args.exe)
        check_installed(run, prefix, args.exe)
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
              "does not exist")]
    for arguments, message in cases:
        before = snapshot(tmp)
        result = run.install(*arguments, check=False)
        expect(result.returncode != 0 and message in result.stderr,
               f"install.sh {' '.join(arguments[2:])} to refuse with '{message}'",
               f"status {result.returncode}: {result.stderr.strip()}")
        expect_same_tree(before, snapshot(tmp), "the folders after a refusal")

    prefix = os.path.join(tmp, "damaged")
    os.makedirs(prefix)
    run.install("--prefix", prefix, "--exe", args.exe)
    with open(os.path.join(prefix, "lib/tavolin/installed"), "a") as f:
        f.write("dir ../../home\n")
    before = snapshot(tmp)
    result = run.install("--prefix", prefix, "--uninstall", check=False)
    expect(result.returncode != 0 and "not removing anything" in result.stderr,
           "an uninstall to refuse a record naming a folder outside its own",
           f"status {result.returncode}: {result.stderr.strip()}")
    expect_same_tree(before, snapshot(tmp), "the folders after the refused uninstall")

    expect_same_tree(home_before, snapshot(run.home), "HOME")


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
    run = Run(args, tmp)
    xvfb = ensure_display(run.env)
    prefix = os.path.join(tmp, "prefix")
    os.makedirs(prefix)
    prefix_before, home_before = snapshot(prefix), snapshot(run.home)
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

        # The first start makes the prefix, then Tavolin reports the missing file itself.
        step = "missing file, first start"
        missing = os.path.join(tmp, "missing.ico")
        t = Launched(run, launcher, missing)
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
        result = run.install("--prefix", prefix, "--uninstall", "--purge", env=env)
        expect(os.path.isfile(os.path.join(others, "system.reg")) and "Left" in result.stderr,
               "--purge to leave a prefix alone that the launcher did not make", result.stderr)

        s.step("uninstall --purge")
        run.install("--prefix", prefix, "--uninstall", "--purge")
        expect_same_tree(prefix_before, snapshot(prefix), "the install prefix after --uninstall")
        expect_same_tree(home_before, snapshot(run.home), "HOME after --purge")
    except Failure:
        if session:
            session.screenshot(session.step_name)
        for t in launched:
            print(f"  launcher output ({' '.join(t.proc.args[1:])}):\n{t.output().strip()[-1500:]}")
        raise
    finally:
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


CASES = {"install": case_install, "launcher": case_launcher}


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
    started = time.monotonic()
    try:
        CASES[args.case](args, tmp)
        print(f"PASS {args.case} ({time.monotonic() - started:.1f} s)")
        return 0
    except Failure as failure:
        print(f"FAIL {args.case}:\n  expected: {failure.expected}\n  seen:     {failure.seen}")
        traceback.print_exc(limit=3)
        return 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
