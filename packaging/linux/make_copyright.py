#!/usr/bin/env python3
"""Writes the .deb's copyright file in Debian's machine-readable form: Tavolin's own licence
(the project's LICENSE) and the paragraphs of the runtime code that the static link puts
into Tavolin.exe, taken from the copyright files of the Debian packages it was linked from
(the same selection as the Windows release's THIRD-PARTY-NOTICES.txt).

    make_copyright.py OUTPUT LICENSE [MINGW_COPYRIGHT GCC_COPYRIGHT ZLIB_COPYRIGHT]
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "windows"))
import make_notices as notices  # noqa: E402  (the runtime's paragraphs and texts)

FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
GPL_3 = "/usr/share/common-licenses/GPL-3"


def field(name, lines):
    """A field with its continuation lines, a blank line written as " ."."""
    first, rest = (lines[0], lines[1:]) if lines else ("", [])
    return [f"{name}: {first}".rstrip()] + [" " + line if line.strip() else " ." for line in rest]


def tavolin_paragraph(licence_path):
    with open(licence_path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    holder = next(line for line in lines if line.startswith("Copyright"))
    holder = holder.replace("Copyright (C) ", "").replace("Copyright ", "")
    text = lines[lines.index(next(line for line in lines if line.startswith("Copyright"))) + 1:]
    while text and not text[0].strip():
        text.pop(0)
    return ["Files: *", f"Copyright: {holder}"] + field("License", ["Expat"] + text)


def mingw_paragraphs(text):
    """The paragraphs of the linked MinGW-w64 parts, and the stand-alone licence paragraphs
    those name."""
    paras = [dict(p) for p in notices.paragraphs(text)]
    standalone = {p["License"][0].lower(): p["License"] for p in paras
                  if "License" in p and "Files" not in p}
    out, named = [], []
    for p in paras:
        if "Files" not in p:
            continue
        files = [f for line in p["Files"] for f in line.split()]
        linked = [f for f in files if f == "*" or (
            any(notices.fnmatch.fnmatch(f, g) for g in notices.LINKED)
            and not any(notices.fnmatch.fnmatch(f, g) for g in notices.NOT_LINKED))]
        if not linked:
            continue
        # The package's "*" is Tavolin's; the runtime's own "*" is its linked folders.
        linked = [g for f in linked for g in (notices.LINKED if f == "*" else [f])]
        licence = p["License"]
        if len(licence) == 1:
            for part in licence[0].replace(" or ", " and ").split(" and "):
                if part.strip().lower() not in named:
                    named.append(part.strip().lower())
        out.append([""] + field("Files", [linked[0]] + linked[1:]) + field(
            "Copyright", [c.strip() for c in p["Copyright"] if c.strip()]) + field(
            "License", [licence[0]] + [line[1:] if line[:1] in " \t" else line
                                       for line in licence[1:]]))
    for name in named:
        if name not in standalone:
            raise SystemExit(f"make_copyright.py: no text for the licence {name!r}")
        licence = standalone[name]
        out.append([""] + field("License", [licence[0]] + [
            line[1:] if line[:1] in " \t" else line for line in licence[1:]]))
    return [line for para in out for line in para]


def gcc_paragraph(text):
    body = notices.gcc_notices(text)
    gpl = body.index("The text of the GNU General Public License, version 3, is at")
    body[gpl:gpl + 2] = ["On Debian systems, the complete text of the GNU General Public",
                         f"License version 3 can be found in {GPL_3}."]
    while body and not body[-1].strip():
        body.pop()
    return ["", "Files: libstdc++-v3/* libgcc/*",
            "Copyright: Free Software Foundation, Inc."] + field(
        "License", ["GPL-3+ with GCC-exception"] + body)


def zlib_paragraphs(text):
    own, licence = notices.zlib_paragraph(text)
    unindent = [line[1:] if line[:1] in " \t" else line for line in licence[1:]]
    return ["", "Files: zlib/*"] + field(
        "Copyright", [c.strip() for c in own["Copyright"] if c.strip()]) + [
        "License: Zlib", "", *field("License", ["Zlib"] + unindent)]


def main():
    if len(sys.argv) not in (3, 6):
        sys.exit(__doc__.strip())
    mingw_path, gcc_path, zlib_path = sys.argv[3:6] if len(sys.argv) == 6 else (
        notices.MINGW_COPYRIGHT, notices.GCC_COPYRIGHT, notices.ZLIB_COPYRIGHT)
    with open(zlib_path, encoding="utf-8") as f:
        zlib = zlib_paragraphs(f.read())
    with open(mingw_path, encoding="utf-8") as f:
        mingw = mingw_paragraphs(f.read())
    with open(gcc_path, encoding="utf-8") as f:
        gcc = gcc_paragraph(f.read())
    out = [f"Format: {FORMAT}", "Upstream-Name: Tavolin"] + field("Comment", [
        "usr/lib/tavolin/Tavolin.exe is linked statically with the MinGW-w64 runtime,",
        "winpthreads, libstdc++, libgcc and zlib: the paragraphs after Tavolin's own name",
        "their source files, as in the copyright files of Debian's mingw-w64-x86-64-dev,",
        "gcc-mingw-w64-base and libz-mingw-w64-dev, from which the program was built."]) + [""]
    out += tavolin_paragraph(sys.argv[2]) + mingw + gcc + zlib
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
