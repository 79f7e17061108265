"""--purge and the launcher's refusals that need no Wine: the prefix --purge checked and
nothing else, a winepath that fails, a folder of the user's named as the Wine prefix, the
usage text."""

import os
import shutil
import subprocess
import time

from packaging_common import NSIS_ICONS, expect, expect_same_tree, snapshot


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

