"""The launcher case: PREFIX/bin/tavolin in a fresh HOME started as a user and a desktop
start it, without Wine, on its first start (which makes its Wine prefix), with relative,
long and odd paths, from the desktop entry and in a prefix of the user's choice; then
--uninstall --purge leaves HOME as it was."""

import os
import shutil
import subprocess
import time

from packaging_common import (NSIS_ICONS, Failure, Launched, Run, e2e, e2e_session,
                              end_launches, ensure_display, expect, expect_same_tree, snapshot)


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
        session = e2e_session(args, wineprefix, args.exe, {"DISPLAY": run.env["DISPLAY"]})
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
        session = e2e_session(args, others, args.exe, {"DISPLAY": run.env["DISPLAY"]})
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


def no_wine_path(tmp):
    """A PATH with what the launcher needs to start, but no Wine."""
    folder = os.path.join(tmp, "no-wine-bin")
    os.makedirs(folder)
    for tool in ("bash", "dirname", "readlink", "cat"):
        os.symlink(shutil.which(tool), os.path.join(folder, tool))
    return folder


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

