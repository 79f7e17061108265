#!/usr/bin/env python3
"""The Debian package as the README gives it, on this machine, as root: its commands run as
written in a clean clone (the package built there; `sudo` left out, root needs none), lintian
on the package, an upgrade from an older package, `tavolin FILE` run by an ordinary user
(nobody) with a fresh HOME and judged from outside (1/N in the status, the Wine prefix in
that HOME), and `apt purge`, after which no file of the package is left and the desktop's
cache no longer offers it.

    run_deb.py --source DIR --probe e2e_probe.exe

It installs into the machine's /usr, so it runs only as root and stops at once when a
package named tavolin is installed already.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import readme_install as readme  # noqa: E402  (the README's blocks, the clean clone)
import packaging_common as packaging  # noqa: E402
from installed_checks import desktop_entry  # noqa: E402

from packaging_common import Failure, expect, e2e  # noqa: E402

SKIPPED = 77
ICON = os.path.join(packaging.NSIS_ICONS, "orange-install.ico")
DESKTOP_CACHE = "/usr/share/applications/mimeinfo.cache"
ICON_CACHE = "/usr/share/icons/hicolor/icon-theme.cache"


def run(command, cwd, what):
    """command run to its end; apt's question "Do you want to continue?" answered yes, as the
    user who typed the README's line would."""
    started = time.monotonic()
    result = subprocess.run(command, cwd=cwd, capture_output=True, text=True, input="y\n",
                            env=dict(os.environ, DEBIAN_FRONTEND="noninteractive",
                                     CMAKE_BUILD_PARALLEL_LEVEL="4"))
    print(f"$ {' '.join(command) if isinstance(command, list) else command}\n"
          f"  status {result.returncode} in {time.monotonic() - started:.0f} s", flush=True)
    expect(result.returncode == 0, what, f"status {result.returncode}: "
           f"{(result.stdout + result.stderr)[-2000:]}")
    return result


def installed_version():
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status} ${Version}", "tavolin"],
                            capture_output=True, text=True)
    words = result.stdout.split()
    return words[-1] if result.returncode == 0 and "installed" in words[:3] else None


def package_files():
    listed = subprocess.run(["dpkg", "-L", "tavolin"], check=True, capture_output=True,
                            text=True).stdout.splitlines()
    return sorted(p for p in listed if p.startswith("/") and not os.path.isdir(p))


def offered_in_cache():
    with open(DESKTOP_CACHE, encoding="utf-8") if os.path.exists(DESKTOP_CACHE) else open(os.devnull) as f:
        return any("tavolin.desktop" in line for line in f)


def in_icon_cache():
    if not os.path.exists(ICON_CACHE):
        return None
    with open(ICON_CACHE, "rb") as f:
        return b"tavolin" in f.read()


def check_installed(version, deb):
    expect(installed_version() == version, f"tavolin {version} installed", installed_version())
    verify = subprocess.run(["dpkg", "--verify", "tavolin"], capture_output=True, text=True)
    expect(verify.returncode == 0 and not verify.stdout.strip(),
           "every file of the package as the package has it (dpkg --verify)", verify.stdout)
    contents = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], check=True,
                              capture_output=True).stdout
    listed = subprocess.run(["tar", "-t"], input=contents, check=True,
                            capture_output=True).stdout.decode().splitlines()
    files = sorted(p[1:] for p in listed if not p.endswith("/"))
    expect(package_files() == files, "dpkg to list exactly the package's files", package_files())
    for path in ("/usr/bin/tavolin", "/usr/lib/tavolin/Tavolin.exe",
                 "/usr/share/applications/tavolin.desktop", "/usr/share/doc/tavolin/copyright",
                 "/usr/share/doc/tavolin/changelog.gz", "/usr/share/man/man1/tavolin.1.gz",
                 "/usr/share/icons/hicolor/48x48/apps/tavolin.png"):
        expect(path in files, f"{path} in the package", files)
    entry = desktop_entry("/usr/share/applications/tavolin.desktop")
    expect(entry.get("Exec") == "/usr/bin/tavolin %f", "the entry starting /usr/bin/tavolin",
           entry.get("Exec"))
    expect(offered_in_cache(), "dpkg's trigger to offer the entry in the desktop cache",
           DESKTOP_CACHE)
    expect(in_icon_cache() in (None, True), "dpkg's trigger to add the icon to the icon cache",
           ICON_CACHE)


def user_opens(args, tmp, command, clone):
    """The README's `tavolin FILE` as nobody, with a fresh HOME and PATH=/usr/bin:/bin."""
    home = os.path.join(tmp, "home")
    os.makedirs(home)
    probe = os.path.join(tmp, "e2e_probe.exe")
    shutil.copyfile(args.probe, probe)
    env = {k: v for k, v in os.environ.items()
           if k not in ("WINEPREFIX", "TAVOLIN_WINEPREFIX", "XDG_DATA_HOME", "DISPLAY", "HOME",
                        "PATH", "PYTHONPATH", "XDG_RUNTIME_DIR")}
    env.update(HOME=home, PATH="/usr/bin:/bin")
    user = packaging.as_ordinary_user(
        [sys.executable, os.path.abspath(__file__), "--as-user", "--probe", probe, "--tmp", tmp,
         "--command", command, "--source", clone], tmp)
    result = subprocess.run(user, env=env, cwd=clone, stdin=subprocess.DEVNULL)
    expect(result.returncode == 0, f"{command} as an ordinary user to open the file",
           f"status {result.returncode}")


def as_user(args):
    """The user's part: the command opens clone/some.ico; Tavolin's window says 1/N."""
    tmp, home = args.tmp, os.environ["HOME"]
    os.environ["XDG_CACHE_HOME"] = os.path.join(tmp, "checks-cache")
    holder = packaging.Run(types_args(args), os.path.join(tmp, "user-run"), fresh_home=True)
    holder.home, holder.env = home, {k: v for k, v in os.environ.items() if k != "XDG_CACHE_HOME"}
    xvfb = packaging.ensure_display(holder.env)
    wineprefix = os.path.join(home, ".local", "share", "tavolin", "wine")
    session, launched = None, []
    try:
        t = packaging.Launched(holder, "bash", "-c", args.command, cwd=args.source)
        launched.append(t)
        end = time.monotonic() + 150
        while not os.path.isfile(os.path.join(wineprefix, "system.reg")):
            expect(time.monotonic() < end and t.proc.poll() is None,
                   "the launcher to make its Wine prefix in the user's HOME", t.output())
            time.sleep(0.5)
        session = packaging.e2e_session(args, wineprefix, "/usr/lib/tavolin/Tavolin.exe",
                                         {"DISPLAY": holder.env["DISPLAY"]})
        session.step("tavolin FILE")
        w = session.main_window(timeout=150)
        e2e.expect_counted_status(session, w, os.path.join(args.source, "some.ico"), 1)
        session.keys(w, "alt+F4")
        expect(t.wait("Alt+F4", timeout=30) == 0, "exit status 0 after Alt+F4", t.output())
        print("PASS the user's part")
        return 0
    except Failure as failure:
        print(f"FAIL the user's part:\n  expected: {failure.expected}\n  seen:     {failure.seen}")
        for t in launched:
            print(f"  launcher output:\n{t.output().strip()[-1500:]}")
        return 1
    finally:
        packaging.end_launches(holder, session, launched, wineprefix, xvfb)


def types_args(args):
    import types
    return types.SimpleNamespace(source=args.source, exe="/usr/lib/tavolin/Tavolin.exe")


def same_files_as_install_rule(clone, tmp, deb):
    """The package holds the install rule's files (components linux and deb under /usr), byte
    for byte, and besides them only the changelog that dpkg-deb's step writes."""
    build = os.path.join(clone, "build", "deb")
    epoch = subprocess.run(["git", "-C", clone, "log", "-1", "--format=%ct"], check=True,
                           capture_output=True, text=True).stdout.strip()
    rule = os.path.join(tmp, "install-rule")
    for component in ("linux", "deb"):
        subprocess.run(["cmake", "--install", build, "--prefix", "/usr", "--strip", "--component",
                        component], check=True, capture_output=True,
                       env=dict(os.environ, DESTDIR=rule, SOURCE_DATE_EPOCH=epoch))
    unpacked = os.path.join(tmp, "unpacked")
    subprocess.run(["dpkg-deb", "-x", deb, unpacked], check=True)
    from_rule = packaging.snapshot(rule)
    from_deb = packaging.snapshot(unpacked)
    from_deb.pop("usr/share/doc/tavolin/changelog.gz", None)
    packaging.expect_same_tree(from_rule, from_deb, "the package's files against the install rule's")
    shutil.rmtree(rule)
    shutil.rmtree(unpacked)


def older_package(clone, tmp):
    """The same files as version 0.1, to upgrade from."""
    older = os.path.join(tmp, "tavolin_0.1_amd64.deb")
    run(["cmake", f"-DBUILD={os.path.join(clone, 'build', 'deb')}", f"-DSOURCE={clone}",
         "-DVERSION=0.1", "-DMAINTAINER=Tavolin tests <tests@localhost>",
         f"-DDPKG_DEB={shutil.which('dpkg-deb')}", f"-DOUTPUT={older}", "-P",
         os.path.join(clone, "cmake", "TavolinDebBuild.cmake")], clone, "an older package")
    return older


def case(args, tmp):
    clone = os.path.join(tmp, "clone")
    readme.clean_clone(args.source, clone)
    shutil.copyfile(ICON, os.path.join(clone, "some.ico"))
    commands = [line.split("  #")[0].strip()
                for line in readme.readme_commands(clone, "apt install")]
    expect(len(commands) == 4 and "apt install" in commands[1] and "apt purge" in commands[3],
           "the README's package block: build, apt install, tavolin FILE, apt purge", commands)
    as_root = [c[len("sudo "):] if c.startswith("sudo ") else c for c in commands]

    run(["bash", "-c", as_root[0]], clone, "the README's build of the package")
    debs = [os.path.join(clone, "build", "deb", n) for n in os.listdir(os.path.join(clone, "build", "deb"))
            if n.endswith(".deb")]
    expect(len(debs) == 1 and os.path.basename(debs[0]) == f"tavolin_{args.version}_amd64.deb",
           f"one package, tavolin_{args.version}_amd64.deb", debs)
    lint = subprocess.run(["lintian", "--fail-on", "error,warning", "-I", "-E", "--pedantic", debs[0]],
                          capture_output=True, text=True)
    tags = [line for line in lint.stdout.splitlines() if line[:2] in ("E:", "W:", "I:", "P:", "X:")]
    print(f"$ lintian {os.path.basename(debs[0])}: status {lint.returncode}, tags {tags}")
    expect(lint.returncode == 0 and not any(t[:2] in ("E:", "W:") for t in tags),
           "lintian to report no error and no warning", lint.stdout + lint.stderr)

    same_files_as_install_rule(clone, tmp, debs[0])

    older = older_package(clone, tmp)
    run(["apt", "install", "-y", f"./{os.path.basename(older)}"], tmp, "apt install of version 0.1")
    check_installed("0.1", older)
    old_files = package_files()

    run(["bash", "-c", as_root[1]], clone, "the README's apt install (an upgrade from 0.1)")
    check_installed(args.version, debs[0])
    files = package_files()
    expect(sorted(set(old_files) - set(files)) == [], "no file of 0.1 left over", old_files)

    user_opens(args, os.path.join(tmp, "user"), commands[2], clone)

    run(["bash", "-c", as_root[3]], clone, "the README's apt purge")
    expect(installed_version() is None, "tavolin no longer installed", installed_version())
    left = [p for p in files + ["/usr/lib/tavolin", "/usr/share/doc/tavolin"] if os.path.lexists(p)]
    expect(not left, "no file of the package left after apt purge", left)
    expect(not offered_in_cache(), "the desktop cache no longer offering Tavolin", DESKTOP_CACHE)
    expect(in_icon_cache() in (None, False), "the icon cache without Tavolin's icon", ICON_CACHE)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--source", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--version")
    parser.add_argument("--as-user", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--tmp", help=argparse.SUPPRESS)
    parser.add_argument("--command", help=argparse.SUPPRESS)
    args = parser.parse_args()
    args.case, args.artifacts = "deb", os.path.join(args.tmp or tempfile.gettempdir(), "artifacts")
    if args.as_user:
        return as_user(args)
    if os.geteuid() != 0:
        print("run_deb.py: SKIPPED: the package is installed with apt, which needs root")
        return SKIPPED
    if installed_version():
        print(f"run_deb.py: a package tavolin {installed_version()} is installed on this machine "
              "already: not replacing it (apt purge tavolin first)")
        return 1
    tmp = tempfile.mkdtemp(prefix="tavolin-deb-")
    os.chmod(tmp, 0o755)
    try:
        return packaging.reported("deb", lambda: case(args, tmp))
    finally:
        if installed_version():
            subprocess.run(["apt", "purge", "-y", "tavolin"], capture_output=True,
                           env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
