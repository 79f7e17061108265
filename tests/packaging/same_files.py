#!/usr/bin/env python3
"""Every way of getting Tavolin holds the same program files: the ones the install rule
(cmake/TavolinInstall.cmake) gives, byte for byte. The rule's components are installed here
afresh, as each packager installs them, and each package is read without being installed:

  the zip           its members, against the component windows (stripped);
  the installers    each one's File table and the files in it (msiinfo, msiextract), against
                    the component windows;
  the .deb          its data (dpkg-deb -x), against the components linux and deb installed
                    under /usr, stripped, with the changelog as the one file of its own;
  install.sh --exe  run by an ordinary user with a fresh HOME into a prefix of its own,
                    against the components linux and linux-doc (stripped) for that prefix,
                    with its record and the desktop cache as its own; it is given the
                    component windows' Tavolin.exe, as a user of the zip gives it.

The Linux packages keep each file's mode as the rule gives it; and Tavolin.exe is one program
in all of them.

    same_files.py --source DIR --build DIR --version VERSION --zip ZIP --msi MSI
                  --user-msi MSI --deb DEB
"""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import packaging_common as packaging  # noqa: E402  (snapshots, the ordinary user, the report)
import run_windows_packaging as windows  # noqa: E402  (the release's date)
import windows_installer  # noqa: E402  (msiinfo)

from packaging_common import expect  # noqa: E402

# The files a package adds to the install rule's, each for a reason of its own: the .deb's
# changelog, which Debian's policy asks of every package; install.sh's record of what it put
# where, and the desktop cache it refreshes (made where there was none: GIO finds entries
# only through it).
DEB_OWN = {"usr/share/doc/tavolin/changelog.gz"}
INSTALL_SH_OWN = {"lib/tavolin/installed", "share/applications/mimeinfo.cache"}
REBUILD = "build the release target again (cmake --build --preset mingw --target release)"


def digest(data):
    return hashlib.sha256(data).hexdigest()


def files(root, modes=True):
    """{path below root: (mode, SHA-256)} of every file and link below root; without modes,
    the digest alone."""
    found = {k: v[1:] for k, v in packaging.snapshot(root).items() if v[0] != "dir"}
    return found if modes else {k: v[-1] for k, v in found.items()}


def expect_same_files(rule, package, what, own=frozenset(), hint=REBUILD):
    """package holds exactly the rule's files with the same bytes (and modes, where given),
    and besides them only files of its own (own)."""
    print(f"  {what}: {len(package)} files; the rule gives {len(rule)}", flush=True)
    missing = sorted(set(rule) - set(package))
    extra = sorted(set(package) - set(rule) - set(own))
    differ = sorted(k for k in set(rule) & set(package) if rule[k] != package[k])
    expect(not (missing or extra or differ),
           f"{what} to hold the install rule's files, each as the rule installs it",
           f"missing {missing}, not the rule's {extra}, other bytes or mode {differ}"
           + (f" (after a change, {hint})" if hint else ""))


def install(args, epoch, component, prefix, **env):
    """The component installed into prefix as the packagers install it: stripped (which
    dates Tavolin.exe's header by the release's date), with env (DESTDIR, the entry's
    prefix)."""
    done = subprocess.run(["cmake", "--install", args.build, "--prefix", prefix,
                           "--component", component, "--strip"],
                          env=dict(os.environ, SOURCE_DATE_EPOCH=str(epoch), **env),
                          capture_output=True, text=True)
    expect(done.returncode == 0, f"cmake --install --component {component} to succeed",
           done.stderr[-500:])


def zip_files(path, version):
    """The zip's files below its one folder Tavolin-<version>/, by digest."""
    top = f"Tavolin-{version}/"
    found = {}
    with zipfile.ZipFile(path) as z:
        for entry in z.infolist():
            if entry.filename == top:
                continue
            expect(entry.filename.startswith(top) and not entry.is_dir(),
                   f"every member of the zip a file in {top}", entry.filename)
            found[entry.filename[len(top):]] = digest(z.read(entry))
    return found


def msi_table(msi, table):
    """The rows of one of the installer's tables as dictionaries (msiinfo export: the column
    names, their types, the table's name, then a row a line)."""
    lines = windows_installer.msiinfo("export", msi, table).splitlines()
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:]]


def msi_files(msi, tmp):
    """What the installer installs: its File table's long names and sizes, checked against
    the files msiextract takes from it, which must all go to one folder; by digest."""
    rows = msi_table(msi, "File")
    # A FileName is "SHORT|long name" where the long one is no 8.3 name.
    listed = {row["FileName"].split("|")[-1]: int(row["FileSize"]) for row in rows}
    expect(len(listed) == len(rows), f"one row of {os.path.basename(msi)}'s File table a name",
           rows)
    folder = os.path.join(tmp, os.path.basename(msi))
    done = subprocess.run(["msiextract", "-C", folder, msi], capture_output=True, text=True)
    expect(done.returncode == 0, f"msiextract {os.path.basename(msi)} to succeed",
           done.stderr[-300:])
    extracted = files(folder, modes=False)
    parents = {os.path.dirname(p) for p in extracted}
    expect(len(parents) == 1, f"{os.path.basename(msi)} to install its files in one folder",
           sorted(extracted))
    (parent,) = parents
    found = {os.path.relpath(p, parent): d for p, d in extracted.items()}
    sizes = {name: os.path.getsize(os.path.join(folder, parent, name)) for name in found}
    expect(sizes == listed, f"{os.path.basename(msi)}'s File table to list the files it holds",
           f"table {listed}, files {sizes}")
    return found


def check_windows(args, tmp, epoch):
    """The zip and both installers against the component windows; its staged folder is
    where the user's Tavolin.exe is taken from for install.sh."""
    stage = os.path.join(tmp, "windows")
    install(args, epoch, "windows", stage)
    rule = files(stage, modes=False)
    expect("Tavolin.exe" in rule, "the component windows to install Tavolin.exe", sorted(rule))
    for path in (args.zip, args.msi, args.user_msi):
        expect(os.path.isfile(path), f"the release's {os.path.basename(path)}", f"none: {REBUILD}")
    expect_same_files(rule, zip_files(args.zip, args.version), f"the zip {args.zip}")
    for msi in (args.msi, args.user_msi):
        expect_same_files(rule, msi_files(msi, tmp), f"the installer {msi}")
    return stage


def check_deb(args, tmp, epoch):
    """The .deb's data against the components linux and deb under /usr."""
    rule_root = os.path.join(tmp, "deb-rule")
    for component in ("linux", "deb"):
        install(args, epoch, component, "/usr", DESTDIR=rule_root)
    expect(os.path.isfile(args.deb), f"the package {args.deb}", f"none: {REBUILD}")
    data = os.path.join(tmp, "deb-data")
    done = subprocess.run(["dpkg-deb", "-x", args.deb, data], capture_output=True, text=True)
    expect(done.returncode == 0, "dpkg-deb -x to unpack the package", done.stderr[-300:])
    rule = files(rule_root)
    expect_same_files(rule, files(data), f"the package {args.deb}", DEB_OWN)
    return rule


def check_install_sh(args, tmp, epoch, exe):
    """scripts/install.sh --exe exe --prefix P, by an ordinary user with a fresh HOME, against
    the components linux and linux-doc staged for P as install.sh stages them."""
    user = os.path.join(tmp, "user")
    home = os.path.join(user, "home")
    prefix = os.path.join(user, "prefix")
    os.makedirs(home)
    given = os.path.join(user, "release", "Tavolin.exe")
    shutil.copytree(os.path.dirname(exe), os.path.dirname(given))
    rule_root = os.path.join(tmp, "install-rule")
    for component in ("linux", "linux-doc"):
        install(args, epoch, component, rule_root, TAVOLIN_ENTRY_PREFIX=prefix)
    home_before = packaging.snapshot(home)
    env = {k: v for k, v in os.environ.items()
           if k not in ("WINEPREFIX", "TAVOLIN_WINEPREFIX", "XDG_DATA_HOME", "DISPLAY", "HOME",
                        "PATH", "PYTHONPATH", "XDG_RUNTIME_DIR", "TMPDIR")}
    env.update(HOME=home, PATH="/usr/local/bin:/usr/bin:/bin", TMPDIR=user, TAVOLIN_JOBS="4")
    command = ["bash", os.path.join(args.source, "scripts", "install.sh"), "--exe", given,
               "--prefix", prefix]
    done = subprocess.run(packaging.as_ordinary_user(command, user), env=env, cwd=user,
                          capture_output=True, text=True, stdin=subprocess.DEVNULL)
    expect(done.returncode == 0, "install.sh --exe --prefix to succeed as an ordinary user",
           f"status {done.returncode}: {(done.stdout + done.stderr)[-1500:]}")
    # install.sh installs the program it is given as it is, and it is given the stripped one.
    expect_same_files(files(rule_root), files(prefix), f"install.sh's prefix {prefix}",
                      INSTALL_SH_OWN, hint=None)
    packaging.expect_same_tree(home_before, packaging.snapshot(home),
                               "the fresh HOME after an install into another prefix")
    return files(prefix)


def case(args, tmp):
    epoch = windows.commit_time(args.source)
    stage = check_windows(args, tmp, epoch)
    exe = os.path.join(stage, "Tavolin.exe")
    deb = check_deb(args, tmp, epoch)
    installed = check_install_sh(args, tmp, epoch, exe)
    # One program everywhere: the components linux and windows install the same build,
    # stripped alike.
    with open(exe, "rb") as f:
        program = digest(f.read())
    seen = {"the component windows": program,
            "the .deb": deb["usr/lib/tavolin/Tavolin.exe"][-1],
            "install.sh's prefix": installed["lib/tavolin/Tavolin.exe"][-1]}
    expect(len(set(seen.values())) == 1, "one Tavolin.exe in every package", seen)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    for name in ("source", "build", "version", "zip", "msi", "user-msi", "deb"):
        parser.add_argument(f"--{name}", required=True)
    args = parser.parse_args()
    for name in ("source", "build", "zip", "msi", "user_msi", "deb"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    tmp = tempfile.mkdtemp(prefix="tavolin-same-files-")
    os.chmod(tmp, 0o755)  # the ordinary user's folder is inside
    try:
        return packaging.reported("same files", lambda: case(args, tmp))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
