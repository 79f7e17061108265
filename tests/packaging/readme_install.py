#!/usr/bin/env python3
"""The README's Linux install commands, run as written, as a new user runs them: from a clean
clone (of the source tree's commit, with its uncommitted changes), as an ordinary user (nobody, when the test runs
as root) with a fresh HOME and a PATH without the prefix's bin. Between them Tavolin is started
through its desktop entry (gtk-launch) and through the launcher, each opening a file that is
judged from outside (1/N in the status); after the last one HOME is exactly as before.

    readme_install.py --source DIR --exe Tavolin.exe --probe e2e_probe.exe [--artifacts DIR]

The exe is the clone's Tavolin.exe, for the README's --exe line; the command with no option
builds its own.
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
import packaging_common as packaging  # noqa: E402  (its runs, launches and checks)
from installed_checks import check_installed  # noqa: E402

from packaging_common import Failure, expect, e2e, snapshot, expect_same_tree  # noqa: E402

ICON = os.path.join(packaging.NSIS_ICONS, "orange-install.ico")


def readme_commands(source, holding):
    """The lines of the code block under "On a Linux desktop" that holds the given text."""
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        text = f.read()
    section = text[text.index("### On a Linux desktop"):]
    section = section[:section.index("\n### ", 1)]
    blocks = [b.split("```")[0] for b in section.split("```sh\n")[1:]]
    block = next(b for b in blocks if holding in b)
    return [line for line in block.splitlines() if line.strip()]


def clean_clone(source, clone):
    """A clone of the source tree at its commit (its own copy of every object: no link to the
    source's files), with the tracked files as they are now, uncommitted changes included."""
    head = subprocess.run(["git", "-C", source, "rev-parse", "HEAD"], check=True,
                          capture_output=True, text=True).stdout.strip()
    subprocess.run(["git", "clone", "--quiet", "--no-hardlinks", "--no-checkout", source, clone],
                   check=True)
    subprocess.run(["git", "-C", clone, "checkout", "--quiet", "--detach", head], check=True)
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z"], check=True,
                            capture_output=True).stdout.decode("utf-8").split("\0")
    for name in filter(None, listed):
        path = os.path.join(source, name)
        if os.path.isfile(path):
            os.makedirs(os.path.dirname(os.path.join(clone, name)), exist_ok=True)
            shutil.copy2(path, os.path.join(clone, name))


def in_clean_clone(args):
    """The case again in a clean clone, as an ordinary user."""
    tmp = tempfile.mkdtemp(prefix="tavolin-readme-")
    os.chmod(tmp, 0o755)
    clone = os.path.join(tmp, "clone")
    clean_clone(args.source, clone)
    shutil.copyfile(args.exe, os.path.join(clone, "Tavolin.exe"))
    shutil.copyfile(ICON, os.path.join(clone, "some.ico"))
    probe = os.path.join(tmp, "e2e_probe.exe")
    shutil.copyfile(args.probe, probe)
    home = os.path.join(tmp, "home")
    os.makedirs(home)
    env = {k: v for k, v in os.environ.items()
           if k not in ("WINEPREFIX", "TAVOLIN_WINEPREFIX", "XDG_DATA_HOME", "DISPLAY", "HOME",
                        "PATH", "PYTHONPATH", "XDG_RUNTIME_DIR")}
    env.update(HOME=home, PATH="/usr/local/bin:/usr/bin:/bin", TAVOLIN_JOBS="4")
    command = [sys.executable, os.path.abspath(__file__), "--as-user", "--source", clone,
               "--exe", os.path.join(clone, "Tavolin.exe"), "--probe", probe, "--tmp", tmp]
    command = packaging.as_ordinary_user(command, tmp)
    try:
        return subprocess.run(command, env=env, cwd=clone).returncode
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def opened(s, launched, what):
    """Tavolin's window shows the icon file at 1/N; Alt+F4 ends it and its starter."""
    s.step(what)
    w = s.main_window(timeout=150)  # the first start makes the Wine prefix
    e2e.expect_counted_status(s, w, ICON if "entry" in what else os.path.realpath("some.ico"), 1)
    s.keys(w, "alt+F4")
    s.wait_gone(w["hwnd"], "Alt+F4")
    if launched:
        expect(launched.wait("Alt+F4", timeout=30) == 0, f"{what}: exit status 0",
               launched.proc.returncode)


def run_case(args):
    tmp = args.tmp
    home = os.environ["HOME"]
    expect(not os.path.exists(os.path.join(home, ".local")), "a fresh HOME", os.listdir(home))
    expect(os.getuid() != 0, "an ordinary user", os.getuid())
    run = packaging.Run(args, os.path.join(tmp, "run"), fresh_home=True)
    run.home = home
    run.env = dict(os.environ)
    # GTK in this process (the checks' icon lookups) keeps its cache out of the HOME judged.
    os.environ["XDG_CACHE_HOME"] = os.path.join(tmp, "checks-cache")
    xvfb = packaging.ensure_display(run.env)
    home_before = snapshot(home)
    local = os.path.join(home, ".local")
    wineprefix = os.path.join(local, "share", "tavolin", "wine")
    session, launched = None, []
    commands = readme_commands(args.source, "./scripts/install.sh")
    expect(len(commands) == 6, "six install commands in the README", commands)
    # The two uninstall lines are alternatives, each run after an install: the one without an
    # option, the entry and the launcher, the other prefix, the purge; then --exe, --uninstall.
    order = ["./scripts/install.sh ", "/bin/tavolin", "--prefix", "--purge", "--exe",
             "--uninstall "]
    ordered = [next(c for c in commands if key in c.split("#")[0] + " ") for key in order]
    expect(sorted(ordered) == sorted(commands), "each README line run once", ordered)
    try:
        for line in ordered:
            command = line.split("#")[0].strip()
            print(f"$ {command}", flush=True)
            if "/bin/tavolin" in command:
                t = packaging.Launched(run, "bash", "-c", command, cwd=args.source)
                launched.append(t)
                opened(session, t, "the README's launcher line")
                continue
            if "--purge" in command and session:
                session.close()  # its probe runs in the prefix that --purge removes
                session = None
            started = time.monotonic()
            result = subprocess.run(["bash", "-c", command], cwd=args.source, env=run.env,
                                    capture_output=True, text=True, stdin=subprocess.DEVNULL)
            print(f"  status {result.returncode} in {time.monotonic() - started:.0f} s", flush=True)
            expect(result.returncode == 0, f"{command} to succeed",
                   f"status {result.returncode}: {(result.stdout + result.stderr)[-1500:]}")
            if "--prefix" in command:
                prefix = os.path.join(home, "tavolin")
                check_installed(run, prefix, os.path.join(prefix, "lib/tavolin/Tavolin.exe"))
                run.install("--prefix", prefix, "--uninstall")
            elif "--uninstall" in command:
                expect_same_tree(home_before, snapshot(home), f"HOME after {command}")
            elif "--exe" in command:
                check_installed(run, local, args.exe)
            else:
                check_installed(run, local, os.path.join(local, "lib/tavolin/Tavolin.exe"))
                # The desktop starts the entry with a PATH that lacks ~/.local/bin; its own
                # caches are kept out of the HOME whose state is judged.
                env = dict(run.env, PATH="/usr/bin:/bin",
                           XDG_CACHE_HOME=os.path.join(tmp, "desktop-cache"))
                with open(os.path.join(tmp, "gtk-launch.log"), "wb") as log:
                    status = subprocess.run(["gtk-launch", "tavolin", ICON], env=env, stdout=log,
                                            stderr=log, stdin=subprocess.DEVNULL, timeout=30)
                expect(status.returncode == 0, "gtk-launch to start the entry", status.returncode)
                end = time.monotonic() + 150
                while not os.path.isfile(os.path.join(wineprefix, "system.reg")):
                    expect(time.monotonic() < end, "the launcher to make its Wine prefix", wineprefix)
                    time.sleep(0.5)
                session = packaging.e2e_session(args, wineprefix, args.exe,
                                                {"DISPLAY": run.env["DISPLAY"]})
                opened(session, None, "the desktop entry")
        expect(not os.path.exists(wineprefix), "--purge to remove the launcher's prefix", wineprefix)
        expect_same_tree(home_before, snapshot(home), "HOME after the README's commands")
    except Failure:
        print("  HOME holds:", sorted(snapshot(home))[:30])
        for t in launched:
            print(f"  launcher output:\n{t.output().strip()[-1500:]}")
        raise
    finally:
        packaging.end_launches(run, session, launched, wineprefix, xvfb)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--source", required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--artifacts", default=os.path.join(os.getcwd(), "packaging-artifacts"))
    parser.add_argument("--as-user", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--tmp", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if not args.as_user:
        return in_clean_clone(args)
    args.case = "readme"
    args.artifacts = os.path.join(args.tmp, "artifacts")
    return packaging.reported("readme", lambda: run_case(args))


if __name__ == "__main__":
    sys.exit(main())
