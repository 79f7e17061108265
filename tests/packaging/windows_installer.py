"""The installers under Wine, as a user installs them: the msi case of
run_windows_packaging.py, for the package for all users (--scope perMachine) or the one for
the user alone (--scope perUser).

The case never touches WINEPREFIX: it works in a copy of it, where other programs keep values
beside Tavolin's. It reads the package's texts, installs an older package built from the same
source, then the release's with the README's command (an upgrade), tries the older one again
(a downgrade, refused), installs the same version built again and the release once more
(each replacing the install), starts the installed program from its Start menu shortcut,
uninstalls with the README's command, and compares the copy's file tree and registry with what
they were before.
"""

import glob
import os
import re
import struct
import subprocess
import time
import types
import zipfile

from packaging_common import Failure, e2e, e2e_session, expect

OPEN_WITH_TYPES = (".ico", ".cur", ".ani", ".bmp", ".exe", ".dll", ".scr", ".icl")
INSTALLED = ("Tavolin.exe", "README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt")
UNINSTALL = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
SHELL32 = "C:\\windows\\system32\\shell32.dll"
# The package's texts, as the user sees them: the summary (the file's properties), the
# shortcut's description and the refusal of a downgrade.
DESCRIPTION = "Tavolin アイコン ビューア"
COMMENTS = "ファイルの中のアイコンをすべて表示します。"
DOWNGRADE = "新しいバージョンの Tavolin が既にインストールされています。"
# A value another program keeps under the key that offers Tavolin.exe for screen savers.
OTHERS_VALUE = "OtherProgram"


class Scope:
    """Where one of the two packages puts things in the prefix: the per-machine one in
    Program Files and HKLM, the per-user one in the user's programs folder and HKCU. Wine
    keeps the Apps & Features entries of both under HKLM, as its installer service's own."""

    def __init__(self, name, prefix, msi):
        self.name = name
        self.msi = msi
        if name == "perMachine":
            self.hive, root = "system.reg", "HKLM"
            self.exe = "C:\\Program Files\\Tavolin\\Tavolin.exe"
        else:
            (user,) = [u for u in os.listdir(os.path.join(prefix, "drive_c", "users"))
                       if u != "Public"]
            self.hive, root = "user.reg", "HKCU"
            self.exe = f"C:\\users\\{user}\\AppData\\Local\\Programs\\Tavolin\\Tavolin.exe"
        self.classes = root + "\\Software\\Classes"
        self.application = self.classes + "\\Applications\\Tavolin.exe"
        self.shared_key = self.classes + "\\.scr\\OpenWithList\\Tavolin.exe"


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

    def msiexec(self, *arguments, succeed=True, cwd=None, log=None):
        """msiexec with arguments (ending in /qn), in the Unix folder cwd, which Wine makes
        the program's current folder; with log, the installer's own log of it goes there
        and its last lines into a failure."""
        started = time.monotonic()
        logging = ["/l*v", e2e.winpath(log)] if log else []
        done = subprocess.run(["wine", "msiexec", *arguments, *logging], env=self.env, cwd=cwd,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        seen = f"exit status {done.returncode} after {time.monotonic() - started:.1f} s"
        if (done.returncode == 0) != succeed and log and os.path.isfile(log):
            with open(log, encoding="utf-8", errors="replace") as f:
                seen += "; the log ends:\n" + "".join(f.readlines()[-25:])
        expect((done.returncode == 0) == succeed,
               f"msiexec {' '.join(arguments)} to {'succeed' if succeed else 'fail'}", seen)

    def registry(self, hive="system.reg"):
        return registry_file(os.path.join(self.path, hive))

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



def key(path):
    """A key as registry_file names it: below its root, in lower case."""
    return path.split("\\", 1)[1].lower()


def products(machine):
    """(name, version, publisher) of each Apps & Features entry of Tavolin."""
    found = []
    prefix = key(UNINSTALL) + "\\"
    for name, values in machine.items():
        if name.startswith(prefix) and values.get("displayname") == "Tavolin":
            found.append((values.get("displayname"), values.get("displayversion"),
                          values.get("publisher")))
    return sorted(found)


def expect_one_entry(prefix, args, step):
    """One Apps & Features entry, Tavolin at the release's version; the registry is read from
    the prefix's files, which its wineserver writes when it ends."""
    prefix.stop()
    found = products(prefix.registry())
    expect(found == [("Tavolin", args.msi_version, "The Tavolin Authors")],
           f"one Apps & Features entry, Tavolin {args.msi_version}, after {step}", found)
    prefix.start()


def expect_others_kept(prefix, scope, step):
    values = prefix.registry(scope.hive).get(key(scope.shared_key))
    expect(values is not None and OTHERS_VALUE.lower() in values,
           f"another program's value {OTHERS_VALUE} under {scope.shared_key} kept by {step}",
           values if values is not None else "the whole key deleted")


def expect_registered(registry, before, scope):
    command = f'"{scope.exe}" "%1"'
    app = registry.get(key(scope.application), {})
    expect(app.get("friendlyappname") == "Tavolin", "the application's FriendlyAppName", app)
    opened = registry.get(key(scope.application + "\\shell\\open\\command"), {}).get("")
    expect(opened == command, f"the application's open command {command}", opened)
    supported = registry.get(key(scope.application + "\\SupportedTypes"), {})
    expect(sorted(supported) == sorted(OPEN_WITH_TYPES), f"SupportedTypes {OPEN_WITH_TYPES}",
           sorted(supported))
    progid = registry.get(key(scope.classes + "\\Tavolin.File\\shell\\open\\command"), {})
    expect(progid.get("") == command, f"Tavolin.File's open command {command}", progid)
    for kind in OPEN_WITH_TYPES:
        progids = registry.get(key(f"{scope.classes}\\{kind}\\OpenWithProgids"), {})
        expect("tavolin.file" in progids, f"{kind}'s OpenWithProgids to offer Tavolin.File",
               progids)
        listed = registry.get(key(f"{scope.classes}\\{kind}\\OpenWithList\\Tavolin.exe"), {})
        expect("" in listed, f"{kind}'s OpenWithList to offer Tavolin.exe", listed)
        # Offered, never taken over: the type opens with what it opened with before.
        was = before.get(key(f"{scope.classes}\\{kind}"), {}).get("")
        now = registry.get(key(f"{scope.classes}\\{kind}"), {}).get("")
        expect(now == was, f"{kind} to keep its default program {was!r}", now)


def expect_nothing_for_all_users(prefix):
    """What the per-user package must not need rights for: Program Files and HKLM's classes."""
    program_files = os.path.join(prefix.path, "drive_c", "Program Files", "Tavolin")
    expect(not os.path.exists(program_files), "nothing in C:\\Program Files", program_files)
    machine = prefix.registry()
    written = sorted(k for k in machine if k.startswith("software\\classes\\")
                     and ("tavolin" in k or "tavolin.file" in machine[k]))
    expect(not written, "nothing of Tavolin's under HKLM\\Software\\Classes", written[:5])


def package(args, tmp, scope, version):
    """The same installer at version (X.Y.Z), built the way the release target builds it;
    each build has a product code of its own, as every release does."""
    folder = os.path.join(tmp, f"source-{scope.name}-{version}")
    with zipfile.ZipFile(args.zip) as z:
        z.extractall(folder)
    (top,) = os.listdir(folder)
    msi = os.path.join(tmp, f"Tavolin-{scope.name}-{version}.msi")
    done = subprocess.run(
        ["cmake", f"-DSCOPE={scope.name}", f"-DVERSION={version}",
         f"-DSOURCE={os.path.join(folder, top)}",
         f"-DICON={os.path.join(args.source, 'resources', 'Tavolin.ico')}", f"-DOUTPUT={msi}",
         f"-DWIXL={args.wixl}", f"-DMSIBUILD={args.msibuild}", "-P",
         os.path.join(args.source, "packaging", "windows", "msi.cmake")],
        capture_output=True, text=True)
    expect(done.returncode == 0 and os.path.isfile(msi), f"msi.cmake to build the package {version}",
           done.stderr[-500:])
    return msi


def msiinfo(*arguments):
    done = subprocess.run(["msiinfo", *arguments], capture_output=True)
    expect(done.returncode == 0, f"msiinfo {' '.join(arguments)} to succeed", done.stderr[-300:])
    return done.stdout.decode("utf-8")


def expect_texts(scope):
    """The package's texts in Japanese, read back with the database's own code page; whether
    it asks for administrator rights (the summary's word count: 8 means it does not)."""
    summary = dict(line.split(": ", 1) for line in msiinfo("suminfo", scope.msi).splitlines()
                   if ": " in line)
    expect(summary.get("Subject") == DESCRIPTION and summary.get("Comments") == COMMENTS,
           f"the summary's subject {DESCRIPTION} and comments {COMMENTS}", summary)
    no_rights = int(summary.get("Source", "0").split()[0]) & 8 != 0
    expect(no_rights == (scope.name == "perUser"),
           "a package that asks for administrator rights only if it installs for all users",
           summary.get("Source"))
    refusal = msiinfo("export", scope.msi, "LaunchCondition")
    expect(f"NOT WIX_DOWNGRADE_DETECTED\t{DOWNGRADE}" in refusal,
           f"the downgrade refused with {DOWNGRADE}", refusal)


def shortcut_description(path):
    """The description a shortcut file (.lnk) holds, as Explorer shows it in a tooltip."""
    with open(path, "rb") as f:
        data = f.read()
    flags = struct.unpack_from("<I", data, 0x14)[0]
    offset = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    if flags & 0x2:  # HasLinkInfo
        offset += struct.unpack_from("<I", data, offset)[0]
    if not flags & 0x4:  # HasName
        return None
    count = struct.unpack_from("<H", data, offset)[0]
    if flags & 0x80:  # IsUnicode
        text = data[offset + 2:offset + 2 + 2 * count].decode("utf-16-le")
    else:
        text = data[offset + 2:offset + 2 + count].decode("cp932")
    # Wine's shortcut writer counts each string's terminating NUL in with it.
    return text[:-1] if text.endswith("\0") else text


def readme_commands(args, scope):
    """The lines of the README's Windows code block that name this scope's package, with the
    release's version put in: its install and its uninstall."""
    with open(os.path.join(args.source, "README.md"), encoding="utf-8") as f:
        text = f.read()
    section = text[text.index("### On Windows"):]
    block = section[section.index("```bat\n") + 7:]
    name = os.path.basename(scope.msi).replace(args.version, "<version>")
    lines = [line.split() for line in block[:block.index("```")].splitlines()
             if re.search(rf"\s{re.escape(name)}(\s|$)", line)]
    expect([line[:2] for line in lines] == [["msiexec", "/i"], ["msiexec", "/x"]],
           f"the README's install and uninstall of {name}", lines)
    return [[word.replace("<version>", args.version) for word in line[1:]] for line in lines]


def installed_processes(exe):
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                line = f.read().replace(b"\0", b" ").decode("utf-8", "replace")
        except OSError:
            continue
        if exe.lower() in line.lower():
            found.append(pid)
    return found


def add_others_values(prefix, scope):
    """Other programs' claims, which the install, the upgrade and the uninstall must leave as
    they are: one on a type, one under the very key that offers Tavolin.exe."""
    prefix.start()
    for where, name in ((f"{scope.classes}\\.ico\\OpenWithProgids", "Other.File"),
                        (scope.shared_key, OTHERS_VALUE)):
        done = prefix.wine("reg", "add", where, "/v", name, "/t", "REG_SZ", "/d", "", "/f")
        expect(done.returncode == 0, "reg add to succeed", done.stderr[-300:])
    prefix.stop()


def install_over(prefix, args, scope, older, same, install, tmp):
    """An older package, then the release over it with the README's command; the older one
    refused; the same version built again (a package of its own, as a rebuilt release is)
    and the release again, each replacing the install."""
    release = os.path.dirname(scope.msi)
    log = os.path.join(tmp, "msiexec.log")
    prefix.start()
    prefix.msiexec("/i", e2e.winpath(older), "/qn", log=log)
    prefix.msiexec(*install, cwd=release)
    prefix.stop()
    expect_others_kept(prefix, scope, "the upgrade")
    prefix.start()
    prefix.msiexec("/i", e2e.winpath(older), "/qn", succeed=False, log=log)
    expect_one_entry(prefix, args, "the upgrade and a refused downgrade")
    prefix.msiexec("/i", e2e.winpath(same), "/qn", log=log)
    expect_one_entry(prefix, args, "the same version built again installed over it")
    prefix.msiexec(*install, cwd=release)
    expect_one_entry(prefix, args, "the release installed over that again")
    prefix.stop()


def expect_installed(prefix, args, scope, before):
    """The release's files in the scope's folder, its registration, and one shortcut, whose
    path it returns."""
    folder = os.path.dirname(prefix.unix(scope.exe))
    expect(sorted(os.listdir(folder)) == sorted(INSTALLED), f"{INSTALLED} installed in "
           f"{os.path.dirname(scope.exe)}", sorted(os.listdir(folder)))
    # The zip and the installers hold the same files, from the same install.
    with zipfile.ZipFile(args.zip) as z:
        (top,) = {n.split("/")[0] for n in z.namelist()}
        for name in INSTALLED:
            with open(os.path.join(folder, name), "rb") as f:
                expect(f.read() == z.read(f"{top}/{name}"),
                       f"the installed {name} to be the zip's", "it differs")
    expect_registered(prefix.registry(scope.hive), before[scope.hive], scope)
    if scope.name == "perUser":
        expect_nothing_for_all_users(prefix)
    links = prefix.shortcuts()
    expect(len(links) == 1, "one Start menu shortcut Tavolin.lnk", links)
    expect(shortcut_description(links[0]) == DESCRIPTION,
           f"the shortcut's description {DESCRIPTION}", shortcut_description(links[0]))
    return links[0]


def start_from_shortcut(prefix, args, scope, link):
    """Started as a user starts it: the Start menu's shortcut, here with a file to open."""
    prefix.start()
    session = e2e_session(args, prefix.path, "start", prefix.env)
    try:
        session.step("installed program")
        tavolin = e2e.Tavolin(session, "/unix", link, SHELL32)
        w = session.main_window()
        e2e.expect_counted_status(session, w, SHELL32, 1)
        expect(installed_processes(scope.exe), f"the window to belong to {scope.exe}",
               "no such process")
        session.keys(w, "alt+F4")
        session.wait_gone(w["hwnd"], "Tavolin's window after Alt+F4")
        tavolin.wait_exit("start")
    except Failure:
        session.screenshot(session.step_name)
        raise
    finally:
        session.close()


def expect_others_programs_kept(prefix, scope, install, uninstall):
    """The user's programs folder is removed by the uninstall when the install made it, and
    kept with whatever else is in it otherwise."""
    folder = os.path.dirname(os.path.dirname(prefix.unix(scope.exe)))
    other = os.path.join(folder, "OtherProgram", "other.exe")
    os.makedirs(os.path.dirname(other))
    with open(other, "wb") as f:
        f.write(b"another program's")
    prefix.start()
    prefix.msiexec(*install, cwd=os.path.dirname(scope.msi))
    prefix.msiexec(*uninstall, cwd=os.path.dirname(scope.msi))
    prefix.stop()
    left = sorted(os.listdir(folder)) if os.path.isdir(folder) else "the folder removed"
    expect(left == ["OtherProgram"] and os.path.isfile(other),
           f"another program's folder in {os.path.dirname(os.path.dirname(scope.exe))} kept by "
           "the uninstall, and nothing of Tavolin's", left)


def case_msi(args, tmp):
    base = os.environ.get("WINEPREFIX")
    if not base:
        raise SystemExit("run_windows_packaging.py: the msi case needs WINEPREFIX to copy")
    for msi in (args.msi, args.user_msi):
        expect(msi and os.path.isfile(msi), f"the installer {msi}",
               "none: build the release target first")
    holder = types.SimpleNamespace(env=dict(os.environ), xvfb=None)
    if not holder.env.get("DISPLAY"):
        e2e.Session.start_xvfb(holder)
    prefix = PrefixCopy(base, tmp, holder.env["DISPLAY"])
    scope = Scope(args.scope, prefix.path, args.msi if args.scope == "perMachine" else args.user_msi)
    expect_texts(scope)
    install, uninstall = readme_commands(args, scope)
    older = package(args, tmp, scope, "0.1.0")
    same = package(args, tmp, scope, args.msi_version)
    try:
        add_others_values(prefix, scope)
        before = prefix.state()
        install_over(prefix, args, scope, older, same, install, tmp)
        link = expect_installed(prefix, args, scope, before[1])
        start_from_shortcut(prefix, args, scope, link)

        prefix.msiexec(*uninstall, cwd=os.path.dirname(scope.msi))
        prefix.stop()
        expect_others_kept(prefix, scope, "the uninstall")
        folder = os.path.dirname(prefix.unix(scope.exe))
        expect(not os.path.exists(folder), "the program's folder removed", sorted(os.listdir(folder))
               if os.path.isdir(folder) else folder)
        expect(not prefix.shortcuts(), "the shortcut removed", prefix.shortcuts())
        expect_same_state(before, prefix.state())
        if scope.name == "perUser":
            expect_others_programs_kept(prefix, scope, install, uninstall)
    finally:
        prefix.stop()
        if holder.xvfb:
            holder.xvfb.kill()
            holder.xvfb.wait()


# What Wine itself leaves in a prefix once any package has been installed and removed: the
# installer service's cache folders, C:\windows\Installer and (for a per-user package) the
# user's %APPDATA%\Microsoft\Installer, each empty, and the empty keys of its own records,
# all of which Windows always has; and the date the display driver stamps on the video
# adapter's key whenever a desktop starts.
WINE_OWN_FILES = re.compile(r"drive_c/(windows|users/[^/]+/AppData/Roaming/Microsoft)/Installer")
WINE_OWN_EMPTY_KEYS = re.compile(
    r"software\\(classes\\installer|microsoft\\installer"
    r"|microsoft\\windows\\currentversion\\installer)(\\.*)?")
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
    added = sorted(p for p in set(files_after) - set(files_before)
                   if not (WINE_OWN_FILES.fullmatch(p) and files_after[p][0] == "dir"))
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


