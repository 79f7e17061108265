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

import hashlib
import os
import re
import struct
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, HERE)
import packaging_common  # noqa: E402  (the session, the arguments, the report)
from packaging_common import Failure, e2e, e2e_session, expect  # noqa: E402

MINGW_COPYRIGHT = "/usr/share/doc/mingw-w64-x86-64-dev/copyright"
GCC_COPYRIGHT = "/usr/share/doc/gcc-mingw-w64-base/copyright"
RELEASE_FILES = ("Tavolin.exe", "README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt")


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
        licence = f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    expect(read("LICENSE.txt") == licence,
           "the archive's LICENSE.txt to be the source tree's LICENSE with CR LF line ends",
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
                 "Page Up", "Alt+F4", "MIT", "THIRD-PARTY-NOTICES.txt",
                 f"Tavolin-{args.version}-win64.msi", f"Tavolin-{args.version}-win64-user.msi",
                 # That the program keeps nothing anywhere, in both languages.
                 "レジストリにも、ファイルにも、何も書き込みません",
                 "writes nothing to the registry or to any file"):
        expect(must in text, f"README.txt telling of {must}", "it does not")
    expect(re.findall(r"\bLICENSE[\w.]*", text) == ["LICENSE.txt"] * 2,
           "README.txt naming the licence file LICENSE.txt, in each language",
           re.findall(r"\bLICENSE[\w.]*", text))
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
    expect("Jean-loup Gailly and Mark Adler" in notices and
           words("The origin of this software must not be misrepresented") in notices,
           "THIRD-PARTY-NOTICES.txt to hold zlib's copyright and licence", "it does not")

    check_sums(args)
    check_dates(args, zipfile.ZipFile(args.zip).infolist())
    check_made_again(args, tmp)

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


def commit_time(source):
    """The time the zip's entries carry: SOURCE_DATE_EPOCH's, or the last commit's."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    done = subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"],
                          capture_output=True, text=True, check=True)
    return int(done.stdout)


def check_dates(args, entries):
    """Every entry dated by the last commit, in UTC (a zip keeps local times; the release
    packs them with TZ=UTC), to the two seconds a zip's time is kept to."""
    stamp = time.gmtime(commit_time(args.source) // 2 * 2)[:6]
    dates = {e.filename: e.date_time for e in entries}
    expect(all(d == stamp for d in dates.values()),
           f"every entry of the zip dated {time.strftime('%Y-%m-%d %H:%M:%S', stamp + (0,) * 3)}"
           " UTC, the last commit's time", f"{dates} (after a commit, build the release again)")


def check_made_again(args, tmp):
    """The zip made again from the same commit, the way the release target makes it (the
    install rule's component windows, then cpack), holds the same bytes, though every file
    in it was written again."""
    again = os.path.join(tmp, "again")
    top = f"Tavolin-{args.version}"
    stage = os.path.join(again, "stage", top)
    done = subprocess.run(["cmake", f"-DBUILD={args.build}", f"-DPREFIX={stage}",
                           f"-DSOURCE_DIR={args.source}", "-P",
                           os.path.join(args.source, "packaging", "windows", "stage.cmake")],
                          capture_output=True, text=True)
    expect(done.returncode == 0, "stage.cmake to install the component windows again",
           done.stderr[-500:])
    config = os.path.join(args.build, "packaging", "windows", "CPackZip.cmake")
    done = subprocess.run([args.cpack, "--config", config, "-B", os.path.join(again, "out"),
                           "-D", f"CPACK_INSTALLED_DIRECTORIES={stage};{top}"],
                          env=dict(os.environ, TZ="UTC"), capture_output=True, text=True)
    made = os.path.join(again, "out", os.path.basename(args.zip))
    expect(done.returncode == 0 and os.path.isfile(made), "cpack to make the zip again",
           done.stdout[-500:] + done.stderr[-500:])
    with open(made, "rb") as a, open(args.zip, "rb") as b:
        expect(a.read() == b.read(), "the zip made again from the same commit to be "
               "byte-identical to the release's", "other bytes")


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
    files = [args.zip] + ([args.msi, args.user_msi] if args.msi else [])
    for file in files:
        with open(file, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        name = os.path.basename(file)
        expect(listed.get(name) == digest, f"SHA256SUMS to give {name}'s sum {digest}",
               listed.get(name))
    expect(len(listed) == len(files), f"SHA256SUMS listing {len(files)} files", sorted(listed))
    # As the README has it checked.
    done = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=os.path.dirname(path),
                          capture_output=True, text=True)
    expect(done.returncode == 0, "sha256sum -c SHA256SUMS to pass", done.stdout + done.stderr)


def case_msi(args, tmp):
    import windows_installer  # noqa: E402  (only this case needs it)
    windows_installer.case_msi(args, tmp)


CASES = {"icon": case_icon, "zip": case_zip, "msi": case_msi}


def main():
    parser = packaging_common.case_parser(__doc__, CASES)
    parser.add_argument("--zip")
    parser.add_argument("--msi")
    parser.add_argument("--user-msi")
    parser.add_argument("--scope", choices=("perMachine", "perUser"), default="perMachine")
    parser.add_argument("--build")
    parser.add_argument("--cpack", default="cpack")
    parser.add_argument("--msibuild", default="msibuild")
    parser.add_argument("--version")
    parser.add_argument("--msi-version")
    parser.add_argument("--wixl", default="wixl")
    args = parser.parse_args()
    for name in ("source", "exe", "probe", "zip", "msi", "user_msi", "build", "artifacts"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    return packaging_common.run_case(args, CASES)


if __name__ == "__main__":
    sys.exit(main())
