"""The install case's installs and uninstalls: prefixes of every kind, installing again,
the refusals that change nothing, an earlier install replaced, folders replaced by links."""

import os
import shutil

from installed_checks import check_installed, foreign_prefix, icon_lookup
from packaging_common import Run, expect, expect_same_tree, snapshot
from purge_cases import failing_winepath, purge_what_was_checked, user_folder_as_wine_prefix


def case_install(args, tmp):
    run = Run(args, tmp)
    home_before = snapshot(run.home)

    # An empty prefix, one that other programs use, one the install makes, and one whose path
    # holds the characters a desktop entry's Exec must quote.
    for kind in ("empty", "shared", "new", "odd"):
        step = f"{kind} prefix"
        prefix = os.path.join(tmp, kind)
        if kind == "empty":
            os.makedirs(prefix)
        elif kind == "shared":
            foreign_prefix(prefix)
        elif kind == "odd":
            prefix = os.path.join(tmp, 'odd "name" $HOME `x` \\ ; (1)', "prefix")
            os.makedirs(os.path.dirname(prefix))
        before = snapshot(prefix) if os.path.exists(prefix) else None
        run.install("--prefix", prefix, "--exe", args.exe)
        check_installed(run, prefix, args.exe)
        icons = os.path.join(prefix, "share", "icons")
        if kind != "shared":
            # No icon cache where there was none: it would hide the icons added after it.
            cache = os.path.join(icons, "hicolor", "icon-theme.cache")
            expect(not os.path.exists(cache), f"no icon cache made in the {step}", cache)
            other = os.path.join(icons, "hicolor", "48x48", "apps", "other-program.png")
            shutil.copyfile(os.path.join(prefix, "share/icons/hicolor/48x48/apps/tavolin.png"), other)
            found = icon_lookup(icons, "other-program", 48)
            expect(found == other, f"another program's icon added after the install to be found "
                   f"in the {step}", found)
            os.remove(other)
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
              "does not exist"),
             # The prefix exactly as given or not at all: "p2\n" is not p2.
             (("--prefix", os.path.join(tmp, "p2\n"), "--exe", args.exe), "$'"),
             (("--prefix", os.path.join(tmp, "p3\r"), "--exe", args.exe), "$'")]
    for arguments, message in cases:
        before = snapshot(tmp)
        result = run.install(*arguments, check=False)
        expect(result.returncode != 0 and message in result.stderr,
               f"install.sh {' '.join(arguments[2:])} to refuse with '{message}'",
               f"status {result.returncode}: {result.stderr.strip()}")
        expect_same_tree(before, snapshot(tmp), "the folders after a refusal")

    # A record edited to name what the install did not make.
    for n, line in enumerate(("dir ../../home", "dir /etc", "dir share\r", "link ../x /tmp")):
        prefix = os.path.join(tmp, f"damaged-{n}")
        os.makedirs(prefix)
        run.install("--prefix", prefix, "--exe", args.exe)
        with open(os.path.join(prefix, "lib/tavolin/installed"), "a") as f:
            f.write(line + "\n")
        before = snapshot(tmp)
        result = run.install("--prefix", prefix, "--uninstall", check=False)
        expect(result.returncode != 0 and "not removing anything" in result.stderr,
               f"an uninstall to refuse a record naming {line!r}",
               f"status {result.returncode}: {result.stderr.strip()}")
        expect_same_tree(before, snapshot(tmp), "the folders after the refused uninstall")
        shutil.rmtree(prefix)

    earlier_install(run, tmp, args.exe)
    purge_what_was_checked(run, tmp)
    failing_winepath(run, tmp, args.exe)
    symlinked_folders(run, tmp, args.exe)
    user_folder_as_wine_prefix(run, tmp)
    expect_same_tree(home_before, snapshot(run.home), "HOME")


def earlier_install(run, tmp, exe):
    """An install by the install.sh before the install rule: its record names no files, and it
    put the icon at 20 and 40 pixels too. Installing again replaces it, the uninstall then
    leaves the prefix as it was."""
    prefix = os.path.join(tmp, "earlier")
    os.makedirs(prefix)
    before = snapshot(prefix)
    run.install("--prefix", prefix, "--exe", exe)
    record = os.path.join(prefix, "lib/tavolin/installed")
    with open(record) as f:
        lines = [line for line in f if not line.startswith("file ")]
    with open(record, "w") as f:
        f.writelines(line for line in lines if "share/doc" not in line and "share/man" not in line)
    shutil.rmtree(os.path.join(prefix, "share/doc"))
    shutil.rmtree(os.path.join(prefix, "share/man"))
    for n in (20, 40):
        os.makedirs(os.path.join(prefix, f"share/icons/hicolor/{n}x{n}/apps"))
        shutil.copyfile(os.path.join(prefix, "share/icons/hicolor/16x16/apps/tavolin.png"),
                        os.path.join(prefix, f"share/icons/hicolor/{n}x{n}/apps/tavolin.png"))
    with open(record, "a") as f:
        f.write("dir share/icons/hicolor/20x20\ndir share/icons/hicolor/20x20/apps\n"
                "dir share/icons/hicolor/40x40\ndir share/icons/hicolor/40x40/apps\n")
    run.install("--prefix", prefix, "--exe", exe)
    check_installed(run, prefix, exe)
    expect(not os.path.exists(os.path.join(prefix, "share/icons/hicolor/20x20")),
           "the earlier install's 20 px icon gone", sorted(snapshot(prefix)))
    run.install("--prefix", prefix, "--uninstall")
    expect_same_tree(before, snapshot(prefix), "the prefix of an earlier install after --uninstall")
    shutil.rmtree(prefix)


def symlinked_folders(run, tmp, exe):
    """A folder of the install replaced by a link to a folder elsewhere, holding files of the
    same names and others' files: the uninstall refuses and removes nothing, here or there.
    A link that was there at the install (a user's own layout) is gone through, and only
    Tavolin's files are taken from where it points."""
    for folder in ("bin", "share/applications", "lib/tavolin", "share", "share/icons/hicolor"):
        prefix = os.path.join(tmp, "linked")
        elsewhere = os.path.join(tmp, "elsewhere")
        os.makedirs(prefix)
        run.install("--prefix", prefix, "--exe", exe)
        os.makedirs(os.path.dirname(os.path.join(elsewhere, folder)), exist_ok=True)
        shutil.move(os.path.join(prefix, folder), os.path.join(elsewhere, folder))
        os.symlink(os.path.join(elsewhere, folder), os.path.join(prefix, folder))
        with open(os.path.join(elsewhere, folder, "someone-else.txt"), "w") as f:
            f.write("not Tavolin's\n")
        before = snapshot(tmp)
        result = run.install("--prefix", prefix, "--uninstall", check=False)
        expect(result.returncode != 0 and "symbolic link" in result.stderr
               and "not removing anything" in result.stderr,
               f"an uninstall through a symlinked {folder} to refuse, naming the link",
               f"status {result.returncode}: {result.stderr.strip()}")
        expect_same_tree(before, snapshot(tmp),
                         f"the prefix and the folder {folder} points to after the refusal")
        shutil.rmtree(prefix)
        shutil.rmtree(elsewhere)

    prefix = os.path.join(tmp, "own-layout")
    share = os.path.join(tmp, "data", "share")
    foreign_prefix(os.path.join(tmp, "data"))
    os.makedirs(prefix)
    os.symlink(share, os.path.join(prefix, "share"))
    before, before_data = snapshot(prefix), snapshot(os.path.join(tmp, "data"))
    run.install("--prefix", prefix, "--exe", exe)
    expect(os.path.isfile(os.path.join(share, "applications", "tavolin.desktop")),
           "the entry installed where the user's share link points", sorted(snapshot(share)))
    run.install("--prefix", prefix, "--uninstall")
    expect_same_tree(before, snapshot(prefix), "a prefix with its own share link after --uninstall")
    after_data = snapshot(os.path.join(tmp, "data"))
    # The caches there were refreshed without Tavolin: the same entries, so compare the rest.
    for tree in (before_data, after_data):
        for key in [k for k in tree if k.endswith(".cache")]:
            tree[key] = "a cache"
    expect_same_tree(before_data, after_data, "the folder the share link points to")
    shutil.rmtree(prefix)
    shutil.rmtree(os.path.join(tmp, "data"))

