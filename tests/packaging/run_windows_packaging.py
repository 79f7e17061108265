#!/usr/bin/env python3
"""How a Windows user gets Tavolin: the release zip and the installer, each used as a user
would, under Wine; and the program's icon, which both carry.

    run_windows_packaging.py --case zip --source DIR --exe Tavolin.exe --version VERSION
                             --zip Tavolin-VERSION-win64.zip [--msi Tavolin-VERSION-win64.msi]
                             --probe e2e_probe.exe
    run_windows_packaging.py --case icon --source DIR
    run_windows_packaging.py --case msi --source DIR --zip ... --msi ... --msi-version X.Y.Z
                             --probe e2e_probe.exe

The icon case checks that the program's icon file is the generator's, image by image. The
zip case unpacks the archive, reads its files and runs its Tavolin.exe in WINEPREFIX.
The msi case never touches WINEPREFIX: it works in a copy of it, where other programs keep
values beside Tavolin's, installs an older package built from the same source, then the
release's (an upgrade), tries the older one again (a downgrade, refused), installs the same
version built again and the release once more (each replacing the install), starts the
installed program from its Start menu shortcut, uninstalls, and compares the copy's file tree
and registry with what they were before.
"""

import argparse
import glob
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import types
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import e2e_harness as e2e  # noqa: E402  (the end-to-end suite's session, probe and checks)

from e2e_harness import Failure, expect  # noqa: E402

MINGW_COPYRIGHT = "/usr/share/doc/mingw-w64-x86-64-dev/copyright"
GCC_COPYRIGHT = "/usr/share/doc/gcc-mingw-w64-base/copyright"
RELEASE_FILES = ("Tavolin.exe", "README.txt", "LICENSE", "THIRD-PARTY-NOTICES.txt")
OPEN_WITH_TYPES = (".ico", ".cur", ".ani", ".bmp", ".exe", ".dll", ".scr", ".icl")
INSTALLED = ("Tavolin.exe", "README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt")
CLASSES = "HKLM\\Software\\Classes"
APPLICATION = CLASSES + "\\Applications\\Tavolin.exe"
UNINSTALL = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
INSTALLED_EXE = "C:\\Program Files\\Tavolin\\Tavolin.exe"
SHELL32 = "C:\\windows\\system32\\shell32.dll"


def e2e_session(args, wineprefix, exe, env):
    """The end-to-end suite's session (its probe) in wineprefix, on env's display."""
    saved = dict(os.environ)
    os.environ.update(env)
    os.environ["WINEPREFIX"] = wineprefix
    try:
        return e2e.Session(types.SimpleNamespace(
            case=args.case, exe=exe, marker=exe, probe=args.probe, artifacts=args.artifacts))
    finally:
        os.environ.clear()
        os.environ.update(saved)


def words(text):
    """Text with every run of blanks as one space: licence texts are compared by words."""
    return " ".join(text.split())


def copyright_licence(path, name):
    """The text of licence name in a machine-readable copyright file: the lines indented
    under the first "License: name" field that has them."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for i, line in enumerate(lines):
        if line.strip() == f"License: {name}":
            body = []
            for following in lines[i + 1:]:
                if not following[:1].isspace():
                    break
                body.append("" if following.strip() == "." else following)
            if body:
                return words("\n".join(body))
    raise Failure(f"the text of the licence {name} in {path}", "none")


def pe_sections(data):
    offset = struct.unpack_from("<I", data, 0x3C)[0]
    expect(data[offset:offset + 4] == b"PE\0\0", "a PE program", data[offset:offset + 4])
    machine, count = struct.unpack_from("<HH", data, offset + 4)
    optional = struct.unpack_from("<H", data, offset + 20)[0]
    table = offset + 24 + optional
    return machine, [data[table + 40 * i:table + 40 * i + 8].rstrip(b"\0") for i in range(count)]


# --- the program's icon

ICON_SIZES = (16, 20, 24, 32, 40, 48, 64, 128, 256)


def rgba(image):
    """The pixels of image (a file, or an entry as file[n]) as ImageMagick decodes them, every
    fully transparent pixel as (0, 0, 0, 0)."""
    raw = subprocess.run(["convert", image, "-depth", "8", "rgba:-"], capture_output=True,
                         check=True).stdout
    return bytes(b"".join(raw[i:i + 4] if raw[i + 3] else b"\0\0\0\0"
                          for i in range(0, len(raw), 4)))


def case_icon(args, tmp):
    """resources/Tavolin.ico is what the generator writes, and each of its images holds the
    same pixels as the generator's PNG at that size (the Linux icons, the installer's)."""
    generator = os.path.join(args.source, "resources", "make_icon.py")
    committed = os.path.join(args.source, "resources", "Tavolin.ico")
    fresh = os.path.join(tmp, "Tavolin.ico")
    subprocess.run([sys.executable, generator, fresh], check=True)
    with open(committed, "rb") as a, open(fresh, "rb") as b:
        expect(a.read() == b.read(), "resources/Tavolin.ico to be make_icon.py's output",
               "other bytes: run python3 resources/make_icon.py")
    with open(committed, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<H", data, 4)[0]
    sizes = [data[6 + 16 * i] or 256 for i in range(count)]
    expect(sorted(sizes) == sorted(ICON_SIZES), f"the icon at {ICON_SIZES} px", sizes)
    for index, size in enumerate(sizes):
        png = os.path.join(tmp, f"{size}.png")
        subprocess.run([sys.executable, generator, "--png", str(size), png], check=True)
        expect(rgba(f"{committed}[{index}]") == rgba(png),
               f"the icon's {size} px image to be the generator's PNG at {size} px",
               "other pixels")


# --- the zip

def case_zip(args, tmp):
    rebuild = "build the release target first (cmake --build --preset ... --target release)"
    expect(os.path.isfile(args.zip), f"the release archive {args.zip}", f"none: {rebuild}")
    expect(os.path.getmtime(args.zip) >= os.path.getmtime(args.exe),
           "a release archive made after the last build of Tavolin.exe", f"an older one: {rebuild}")
    top = f"Tavolin-{args.version}"
    folder = os.path.join(tmp, "unpacked")
    with zipfile.ZipFile(args.zip) as z:
        names = sorted(n for n in z.namelist() if n != top + "/")
        expect(names == sorted(f"{top}/{n}" for n in RELEASE_FILES),
               f"{', '.join(RELEASE_FILES)} in one folder {top}/", z.namelist())
        z.extractall(folder)
    unpacked = os.path.join(folder, top)

    def read(name):
        with open(os.path.join(unpacked, name), "rb") as f:
            return f.read()

    with open(os.path.join(args.source, "LICENSE"), "rb") as f:
        expect(read("LICENSE") == f.read(), "the archive's LICENSE to be the source tree's",
               "it differs")

    machine, sections = pe_sections(read("Tavolin.exe"))
    expect(machine == 0x8664, "a 64-bit program", hex(machine))
    # A stripped program keeps no debug sections (GNU ld names them through the string
    # table, /4 and the like, or .debug_*).
    debug = [s for s in sections if s.startswith(b"/") or s.startswith(b".debug")]
    expect(not debug, "a stripped Tavolin.exe", debug)

    readme = read("README.txt")
    expect(readme.startswith(b"\xef\xbb\xbf"), "README.txt in UTF-8 with a byte order mark",
           readme[:3])
    expect(b"\n" not in readme.replace(b"\r\n", b""), "README.txt with CR LF line ends",
           "bare LF")
    text = readme.decode("utf-8-sig")
    expect(args.version in text, f"README.txt naming version {args.version}", text[:80])
    expect(any("\u3040" <= c <= "\u30ff" for c in text) and "English" in text,
           "README.txt in Japanese and English", text[:200])
    for must in ("Tavolin.exe", "Ctrl+O", "Ctrl+S", "Ctrl+C", "Ctrl+M", "Page Down",
                 "Page Up", "Alt+F4", "MIT", "LICENSE", "THIRD-PARTY-NOTICES.txt", ".msi"):
        expect(must in text, f"README.txt telling of {must}", "it does not")
    # The developers' README is not what a Windows user reads.
    expect("scripts/" not in text and ".png" not in text and "cmake" not in text.lower(),
           "a user's README.txt, no build commands or images", "the developers' text")

    notices = words(read("THIRD-PARTY-NOTICES.txt").decode("utf-8"))
    for name, licence in (("the MinGW-w64 runtime's ZPL 2.1", "ZPL-2.1"),
                          ("winpthreads' expat licence", "expat"),
                          ("winpthreads' pthread.h licence", "BSD-3-clause-Lockless"),
                          ("gdtoa's Lucent licence", "Lucent")):
        expect(copyright_licence(MINGW_COPYRIGHT, licence) in notices,
               f"THIRD-PARTY-NOTICES.txt to hold {name} as {MINGW_COPYRIGHT} gives it",
               "it does not")
    expect("2011-2016 mingw-w64 project" in notices and "winpthreads" in notices,
           "the winpthreads copyright line", "none")
    with open(GCC_COPYRIGHT, encoding="utf-8") as f:
        gcc = f.read()
    exception = gcc[gcc.index("GCC RUNTIME LIBRARY EXCEPTION"):gcc.index("libquadmath/")]
    expect(words(exception) in notices,
           f"THIRD-PARTY-NOTICES.txt to hold the GCC Runtime Library Exception of {GCC_COPYRIGHT}",
           "it does not")

    check_sums(args)

    exe = os.path.join(unpacked, "Tavolin.exe")
    s = e2e_session(args, os.environ["WINEPREFIX"], exe, dict(os.environ))
    try:
        s.step("icon file")
        icon = e2e.copy_fixture(s, os.path.join(e2e.NSIS_ICONS, "nsis-menu.ico"), "nsis-menu.ico")
        t = e2e.Tavolin(s, e2e.winpath(icon))
        w = s.main_window()
        e2e.expect_counted_status(s, w, icon, 1)
        s.keys(w, "alt+F4")
        expect(t.wait_exit("Alt+F4") == 0, "exit status 0", t.proc.returncode)
    except Failure:
        s.screenshot(s.step_name)
        raise
    finally:
        s.close()


def check_sums(args):
    path = os.path.join(os.path.dirname(args.zip), "SHA256SUMS")
    expect(os.path.isfile(path), "SHA256SUMS beside the archive", "none")
    with open(path, encoding="ascii") as f:
        lines = f.read().splitlines()
    listed = {}
    for line in lines:
        match = re.fullmatch(r"([0-9a-f]{64})  ([^/\\]+)", line)
        expect(match, "lines of a SHA-256 sum, two blanks and a file name", line)
        listed[match.group(2)] = match.group(1)
    files = [args.zip] + ([args.msi] if args.msi else [])
    for file in files:
        with open(file, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        name = os.path.basename(file)
        expect(listed.get(name) == digest, f"SHA256SUMS to give {name}'s sum {digest}",
               listed.get(name))
    expect(len(listed) == len(files), f"SHA256SUMS listing {len(files)} files", sorted(listed))


# --- the installer

def unescape(text):
    """A string of a Wine registry file, between its quotes."""
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "r": "\r", "t": "\t", "0": "\0"}.get(
        m.group(1), m.group(1)), text)


def registry_file(path):
    """A Wine registry file as {key in lower case: {value name: data}}; the name "" is the
    default value. The times Wine keeps of each key are left out."""
    keys = {}
    current = None
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        lines = f.read().splitlines()
    pending = ""
    for line in lines:
        if pending:
            line, pending = pending + line.lstrip(), ""
        if line.endswith("\\") and not line.endswith("\\\\"):
            pending = line[:-1]
            continue
        header = re.fullmatch(r"\[(.*)\](?: \d+)?", line)
        if header:
            current = keys.setdefault(header.group(1).replace("\\\\", "\\").lower(), {})
        elif current is not None and line and not line.startswith(("#", ";")):
            if line.startswith("@="):
                name, data = "", line[2:]
            else:
                match = re.fullmatch(r'"((?:[^"\\]|\\.)*)"=(.*)', line)
                if not match:
                    continue
                name, data = unescape(match.group(1)), match.group(2)
            if data.startswith('"') and data.endswith('"'):
                data = unescape(data[1:-1])
            current[name.lower()] = data
    return keys


def tree(root):
    """Every path below root but the registry files, with its kind, size and time."""
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            if rel in ("system.reg", "user.reg", "userdef.reg"):
                continue
            info = os.lstat(path)
            kind = "link" if os.path.islink(path) else "dir" if os.path.isdir(path) else "file"
            found[rel] = (kind, info.st_size if kind == "file" else 0,
                          info.st_mtime_ns if kind == "file" else 0)
    return found


class PrefixCopy:
    """A copy of the test run's prefix with a wineserver of its own, for the installer to
    change. Wine's menu builder is off: it would write desktop entries into the user's
    HOME for the Start menu shortcut."""

    def __init__(self, base, tmp, display):
        self.path = os.path.join(tmp, "prefix")
        subprocess.run(["cp", "-a", "--", base, self.path], check=True)
        self.env = dict(os.environ, WINEPREFIX=self.path, WINEARCH="win64", WINEDEBUG="-all",
                        DISPLAY=display, WINEDLLOVERRIDES="winemenubuilder.exe=d")
        self.env.pop("LC_ALL", None)  # the registry tool's texts stay English

    def start(self):
        # The services a first program starts would hold the pipes of later calls open.
        subprocess.run(["wineserver", "-p"], env=self.env, check=True)
        subprocess.run(["wine", "cmd", "/c", "exit"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def stop(self):
        """Ends the copy's wineserver, which writes the registry files."""
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=30)

    def wine(self, *arguments, timeout=60):
        return subprocess.run(["wine", *arguments], env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout)

    def msiexec(self, *arguments, succeed=True):
        started = time.monotonic()
        done = self.wine("msiexec", *arguments, "/qn", timeout=120)
        expect((done.returncode == 0) == succeed,
               f"msiexec {' '.join(arguments)} /qn to {'succeed' if succeed else 'fail'}",
               f"exit status {done.returncode} after {time.monotonic() - started:.1f} s")

    def machine(self):
        return registry_file(os.path.join(self.path, "system.reg"))

    def state(self):
        return tree(self.path), {
            name: registry_file(os.path.join(self.path, name))
            for name in ("system.reg", "user.reg", "userdef.reg")}

    def unix(self, windows_path):
        return os.path.join(self.path, "drive_c", *windows_path[3:].split("\\"))

    def shortcuts(self):
        """Every Tavolin.lnk in the Start menu's Programs folders, the common one and the
        user's (Wine's installer takes the user's even for a per-machine install)."""
        found = []
        for base in ("ProgramData/Microsoft/Windows/Start Menu/Programs",
                     "users/*/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"):
            found += glob.glob(os.path.join(self.path, "drive_c", base, "**", "Tavolin.lnk"),
                               recursive=True)
        return found


# A value another program keeps under the key that offers Tavolin.exe for screen savers.
SHARED_KEY = CLASSES + "\\.scr\\OpenWithList\\Tavolin.exe"
OTHERS_VALUE = "OtherProgram"


def expect_others_kept(machine, step):
    values = machine.get(key(SHARED_KEY), {})
    expect(OTHERS_VALUE.lower() in values,
           f"another program's value {OTHERS_VALUE} under {SHARED_KEY} kept by {step}",
           values if key(SHARED_KEY) in machine else "the whole key deleted")


def expect_one_entry(prefix, args, step):
    """One Apps & Features entry, Tavolin at the release's version; the registry is read from
    the prefix's files, which its wineserver writes when it ends."""
    prefix.stop()
    found = products(prefix.machine())
    expect(found == [("Tavolin", args.msi_version, "The Tavolin Authors")],
           f"one Apps & Features entry, Tavolin {args.msi_version}, after {step}", found)
    prefix.start()


def products(machine):
    """(name, version) of each Apps & Features entry of Tavolin."""
    found = []
    prefix = UNINSTALL.split("\\", 1)[1].lower() + "\\"
    for key, values in machine.items():
        if key.startswith(prefix) and values.get("displayname") == "Tavolin":
            found.append((values.get("displayname"), values.get("displayversion"),
                          values.get("publisher")))
    return sorted(found)


def key(path):
    return path.split("\\", 1)[1].lower()


def expect_registered(machine, before):
    command = f'"{INSTALLED_EXE}" "%1"'
    app = machine.get(key(APPLICATION), {})
    expect(app.get("friendlyappname") == "Tavolin", "the application's FriendlyAppName", app)
    opened = machine.get(key(APPLICATION + "\\shell\\open\\command"), {}).get("")
    expect(opened == command, f"the application's open command {command}", opened)
    supported = machine.get(key(APPLICATION + "\\SupportedTypes"), {})
    expect(sorted(supported) == sorted(OPEN_WITH_TYPES), f"SupportedTypes {OPEN_WITH_TYPES}",
           sorted(supported))
    progid = machine.get(key(CLASSES + "\\Tavolin.File\\shell\\open\\command"), {}).get("")
    expect(progid == command, f"Tavolin.File's open command {command}", progid)
    for kind in OPEN_WITH_TYPES:
        progids = machine.get(key(f"{CLASSES}\\{kind}\\OpenWithProgids"), {})
        expect("tavolin.file" in progids, f"{kind}'s OpenWithProgids to offer Tavolin.File",
               progids)
        expect(key(f"{CLASSES}\\{kind}\\OpenWithList\\Tavolin.exe") in machine,
               f"{kind}'s OpenWithList to offer Tavolin.exe", "no such key")
        # Offered, never taken over: the type opens with what it opened with before.
        was = before.get(key(f"{CLASSES}\\{kind}"), {}).get("")
        now = machine.get(key(f"{CLASSES}\\{kind}"), {}).get("")
        expect(now == was, f"{kind} to keep its default program {was!r}", now)


def package(args, tmp, version):
    """The same installer at version (X.Y.Z), built the way the release target builds it;
    each build has a product code of its own, as every release does."""
    folder = os.path.join(tmp, f"source-{version}")
    with zipfile.ZipFile(args.zip) as z:
        z.extractall(folder)
    (top,) = os.listdir(folder)
    shutil.copyfile(os.path.join(args.source, "resources", "Tavolin.ico"),
                    os.path.join(folder, "Tavolin.ico"))
    major, minor, patch = version.split(".")
    msi = os.path.join(tmp, f"Tavolin-{version}.msi")
    done = subprocess.run(
        [args.wixl, "-a", "x64", "-D", f"Version={version}",
         "-D", f"NextVersion={major}.{minor}.{int(patch) + 1}", "-D", f"SourceDir={top}",
         "-D", "IconFile=Tavolin.ico", "-o", msi,
         os.path.join(args.source, "packaging", "windows", "Tavolin.wxs")],
        cwd=folder, capture_output=True, text=True)
    expect(done.returncode == 0 and os.path.isfile(msi), f"wixl to build the package {version}",
           done.stderr[-500:])
    return msi


def installed_processes():
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                line = f.read().replace(b"\0", b" ").decode("utf-8", "replace")
        except OSError:
            continue
        if INSTALLED_EXE.lower() in line.lower():
            found.append(pid)
    return found


def case_msi(args, tmp):
    base = os.environ.get("WINEPREFIX")
    if not base:
        raise SystemExit("run_windows_packaging.py: the msi case needs WINEPREFIX to copy")
    expect(os.path.isfile(args.msi), f"the installer {args.msi}",
           "none: build the release target first")
    holder = types.SimpleNamespace(env=dict(os.environ), xvfb=None)
    if not holder.env.get("DISPLAY"):
        e2e.Session.start_xvfb(holder)
    prefix = PrefixCopy(base, tmp, holder.env["DISPLAY"])
    older = package(args, tmp, "0.1.0")
    # The same version built again: a package of its own, as a rebuilt release is.
    same = package(args, tmp, args.msi_version)
    session = None
    try:
        # Other programs' claims, which the install, the upgrade and the uninstall must leave
        # as they are: one on a type, one under the very key that offers Tavolin.exe.
        prefix.start()
        for where, name in ((f"{CLASSES}\\.ico\\OpenWithProgids", "Other.File"),
                            (SHARED_KEY, OTHERS_VALUE)):
            done = prefix.wine("reg", "add", where, "/v", name, "/t", "REG_SZ", "/d", "", "/f")
            expect(done.returncode == 0, "reg add to succeed", done.stderr[-300:])
        prefix.stop()
        before_files, before_registry = prefix.state()
        before = before_registry["system.reg"]

        prefix.start()
        prefix.msiexec("/i", e2e.winpath(older))
        prefix.msiexec("/i", e2e.winpath(args.msi))
        prefix.stop()
        expect_others_kept(prefix.machine(), "the upgrade")
        prefix.start()
        # An older package does not go over a newer install.
        prefix.msiexec("/i", e2e.winpath(older), succeed=False)
        expect_one_entry(prefix, args, "the upgrade and a refused downgrade")
        # The same version again replaces the install, both ways round.
        prefix.msiexec("/i", e2e.winpath(same))
        expect_one_entry(prefix, args, "the same version built again installed over it")
        prefix.msiexec("/i", e2e.winpath(args.msi))
        expect_one_entry(prefix, args, "the release installed over that again")
        prefix.stop()
        machine = prefix.machine()
        folder = os.path.dirname(prefix.unix(INSTALLED_EXE))
        expect(sorted(os.listdir(folder)) == sorted(INSTALLED), f"{INSTALLED} installed",
               sorted(os.listdir(folder)))
        with zipfile.ZipFile(args.zip) as z:
            (exe,) = [n for n in z.namelist() if n.endswith("/Tavolin.exe")]
            with open(prefix.unix(INSTALLED_EXE), "rb") as f:
                expect(f.read() == z.read(exe), "the installed Tavolin.exe to be the release's",
                       "it differs")
        expect_registered(machine, before)
        links = prefix.shortcuts()
        expect(len(links) == 1, "one Start menu shortcut Tavolin.lnk", links)

        # Started as a user starts it: the Start menu's shortcut, here with a file to open.
        prefix.start()
        session = e2e_session(args, prefix.path, "start", prefix.env)
        session.step("installed program")
        tavolin = e2e.Tavolin(session, "/unix", links[0], SHELL32)
        w = session.main_window()
        e2e.expect_counted_status(session, w, SHELL32, 1)
        expect(installed_processes(), f"the window to belong to {INSTALLED_EXE}",
               "no such process")
        session.keys(w, "alt+F4")
        session.wait_gone(w["hwnd"], "Tavolin's window after Alt+F4")
        tavolin.wait_exit("start")
        session.close()
        session = None

        prefix.msiexec("/x", e2e.winpath(args.msi))
        prefix.stop()
        expect_others_kept(prefix.machine(), "the uninstall")
        expect(not os.path.exists(folder), "the program's folder removed", sorted(os.listdir(folder))
               if os.path.isdir(folder) else folder)
        expect(not prefix.shortcuts(), "the shortcut removed", prefix.shortcuts())
        after_files, after_registry = prefix.state()
        expect_same_state((before_files, before_registry), (after_files, after_registry))
    except Failure:
        if session:
            session.screenshot(session.step_name)
        raise
    finally:
        if session:
            session.close()
        prefix.stop()
        if holder.xvfb:
            holder.xvfb.kill()
            holder.xvfb.wait()


# What Wine itself leaves in a prefix once any package has been installed and removed: the
# installer service's cache folder, C:\windows\Installer, and the empty keys of its own
# records, all of which Windows always has; and the date the display driver stamps on the
# video adapter's key whenever a desktop starts.
WINE_OWN_FILES = ("drive_c/windows/Installer",)
WINE_OWN_EMPTY_KEYS = re.compile(
    r"software\\(classes\\installer|microsoft\\windows\\currentversion\\installer)(\\.*)?")
WINE_OWN_VALUES = {
    "system\\currentcontrolset\\control\\class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\0000":
    {"driverdatedata", "driverdate"},
}


def wine_own(key, a, b):
    """Whether the difference of key between a and b is Wine's own."""
    if a is None and b == {} and WINE_OWN_EMPTY_KEYS.fullmatch(key):
        return True
    ignored = WINE_OWN_VALUES.get(key)
    if ignored is None or a is None or b is None:
        return False
    return all(a.get(n) == b.get(n) for n in set(a) | set(b) if n not in ignored)


def expect_same_state(before, after):
    files_before, registry_before = before
    files_after, registry_after = after
    added = sorted(set(files_after) - set(files_before) - set(WINE_OWN_FILES))
    removed = sorted(set(files_before) - set(files_after))
    changed = sorted(p for p in set(files_before) & set(files_after)
                     if files_before[p][:2] != files_after[p][:2])
    expect(not added and not removed and not changed,
           "the prefix's files as before the install", f"added {added[:10]}, removed "
           f"{removed[:10]}, changed {changed[:10]}")
    for name in registry_before:
        a, b = registry_before[name], registry_after[name]
        differ = sorted(k for k in set(a) | set(b)
                        if a.get(k) != b.get(k) and not wine_own(k, a.get(k), b.get(k)))
        expect(not differ, f"{name} as before the install",
               [(k, a.get(k), b.get(k)) for k in differ[:8]])


CASES = {"icon": case_icon, "zip": case_zip, "msi": case_msi}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--source", required=True)
    parser.add_argument("--exe")
    parser.add_argument("--probe")
    parser.add_argument("--zip")
    parser.add_argument("--msi")
    parser.add_argument("--version")
    parser.add_argument("--msi-version")
    parser.add_argument("--wixl", default="wixl")
    parser.add_argument("--artifacts", default=os.path.join(os.getcwd(), "packaging-artifacts"))
    args = parser.parse_args()
    for name in ("source", "exe", "probe", "zip", "msi", "artifacts"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    with tempfile.TemporaryDirectory(prefix=f"tavolin-{args.case}-") as tmp:
        started = time.monotonic()
        try:
            CASES[args.case](args, tmp)
        except Failure as failure:
            traceback.print_exc(limit=3)
            print(f"FAIL {args.case}:\n  expected: {failure.expected}\n  seen:     {failure.seen}")
            return 1
        print(f"PASS {args.case} ({time.monotonic() - started:.1f} s)")
        return 0


if __name__ == "__main__":
    sys.exit(main())
