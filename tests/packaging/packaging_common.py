"""What the packaging cases share: snapshots of folders, install.sh run with a HOME of the
case's own, an ordinary user, the end-to-end suite's session in a prefix of the case's, the
launcher started as a desktop starts it, and a case's report."""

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


def ensure_display(env):
    holder = types.SimpleNamespace(env=env, xvfb=None)
    if not env.get("DISPLAY"):
        e2e.Session.start_xvfb(holder)
    return holder.xvfb


def e2e_session(args, wineprefix, exe, env):
    """The end-to-end suite's session (its probe) in wineprefix, with env (the display, and
    whatever else its Wine is to take) over the test's own environment."""
    saved = dict(os.environ)
    os.environ.update(env)
    os.environ["WINEPREFIX"] = wineprefix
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


def case_parser(doc, cases):
    """The arguments every packaging script takes: the case, the source tree, the program, the
    probe and the folder a failure's screenshots go to."""
    parser = argparse.ArgumentParser(description=doc,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--case", required=True, choices=sorted(cases))
    parser.add_argument("--source", required=True)
    parser.add_argument("--exe")
    parser.add_argument("--probe")
    parser.add_argument("--artifacts", default=os.path.join(os.getcwd(), "packaging-artifacts"))
    return parser


def run_case(args, cases):
    """The case args.case names, in a throwaway folder of its own, reported as a status."""
    tmp = tempfile.mkdtemp(prefix=f"tavolin-{args.case}-")
    try:
        return reported(args.case, lambda: cases[args.case](args, tmp))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
