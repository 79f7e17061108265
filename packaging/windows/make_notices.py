#!/usr/bin/env python3
"""Writes THIRD-PARTY-NOTICES.txt for the Windows release: the notices of the runtime code
that the static link puts into Tavolin.exe, taken from the copyright files of the Debian
packages it was linked from:

- the MinGW-w64 runtime (start-up code, libmingwex, libmingw32, libmoldname) and
  winpthreads, from mingw-w64-x86-64-dev;
- libstdc++ and libgcc, under the GPL with the GCC Runtime Library Exception, from
  gcc-mingw-w64-base;
- zlib, which checks what a PNG image's data inflates to, from libz-mingw-w64-dev.

The clang build links the same libraries (clang for MinGW-w64 here uses GCC's libstdc++ and
libgcc, and adds no runtime of its own), so one file serves both builds.

    make_notices.py OUTPUT [MINGW_COPYRIGHT GCC_COPYRIGHT ZLIB_COPYRIGHT]
"""

import fnmatch
import sys
import textwrap

MINGW_COPYRIGHT = "/usr/share/doc/mingw-w64-x86-64-dev/copyright"
GCC_COPYRIGHT = "/usr/share/doc/gcc-mingw-w64-base/copyright"
ZLIB_COPYRIGHT = "/usr/share/doc/libz-mingw-w64-dev/copyright"

# The parts of the MinGW-w64 sources that end up in a program; the headers, the tools, the
# profiling start-up (only with -pg) and the test suites do not.
LINKED = ["mingw-w64-crt/*", "mingw-w64-libraries/winpthreads/*"]
NOT_LINKED = ["mingw-w64-crt/profile/*", "mingw-w64-libraries/winpthreads/tests_pthread/*"]


def paragraphs(text):
    """The machine-readable copyright file's paragraphs: lists of (field, value lines)."""
    result, current, field = [], [], None
    for line in text.splitlines():
        if not line.strip():
            if current:
                result.append(current)
            current, field = [], None
        elif line[0] in " \t" and field is not None:
            current[-1][1].append(line)
        else:
            name, _, value = line.partition(":")
            field = name.strip()
            current.append((field, [value.strip()]))
    if current:
        result.append(current)
    return result


def body(lines):
    """A field's continuation lines as plain text: one leading blank off, "." for a blank."""
    out = []
    for line in lines:
        line = line[1:] if line[:1] in " \t" else line
        out.append("" if line.strip() == "." else line.rstrip())
    return out


def mingw_notices(text):
    paras = [dict((k, v) for k, v in p) for p in paragraphs(text)]
    licences = {p["License"][0]: body(p["License"][1:]) for p in paras
                if "License" in p and "Files" not in p and len(p["License"]) > 1}
    out = []
    for p in paras:
        if "Files" not in p:
            continue
        files = [f.strip() for f in p["Files"][0:1] + p["Files"][1:] if f.strip()]
        linked = [f for f in files
                  if f == "*" or (any(fnmatch.fnmatch(f, g) for g in LINKED)
                                  and not any(fnmatch.fnmatch(f, g) for g in NOT_LINKED))]
        if not linked:
            continue
        name = p["License"][0]
        text_lines = body(p["License"][1:])
        if not text_lines:
            text_lines = []
            for part in name.split(" and "):
                if part.strip() in licences:
                    if text_lines:
                        text_lines.append("")
                    text_lines += licences[part.strip()]
        if not text_lines and name.startswith("public-domain"):
            text_lines = ["These files are in the public domain."]
        if not text_lines:
            raise SystemExit(f"make_notices.py: no text for the licence {name!r}")
        copyright_lines = [c.strip() for c in p["Copyright"] if c.strip()]
        out += textwrap.wrap("Files: " + ("all files not named below" if linked == ["*"]
                                          else ", ".join(linked)),
                             width=76, subsequent_indent="       ", break_on_hyphens=False)
        out += ["Copyright: " + c for c in copyright_lines]
        out.append("Licence: " + name)
        out.append("")
        out += ["    " + line if line else "" for line in text_lines]
        out.append("")
    return out


def gcc_notices(text):
    lines = text.splitlines()

    def section(start, stop):
        begin = next(i for i, line in enumerate(lines) if line.strip().startswith(start))
        end = next(i for i in range(begin + 1, len(lines)) if lines[i].strip().startswith(stop))
        while end > begin and not lines[end - 1].strip():
            end -= 1
        return [line.rstrip() for line in lines[begin:end]]

    grant = section("The following runtime libraries are licensed", "The libbacktrace library")
    exception = section("GCC RUNTIME LIBRARY EXCEPTION", "libquadmath/")
    return grant + ["", "The text of the GNU General Public License, version 3, is at",
                    "https://www.gnu.org/licenses/gpl-3.0.txt.", ""] + exception + [""]


def zlib_paragraph(text):
    """The library's own paragraph (its "*": contrib/ is not linked) and its licence."""
    paras = [dict(p) for p in paragraphs(text)]
    own = next(p for p in paras if p.get("Files", [""])[0].strip() == "*")
    licence = next(p["License"] for p in paras
                   if "Files" not in p and p.get("License", [""])[0].strip() == "Zlib")
    return own, licence


def zlib_notices(text):
    own, licence = zlib_paragraph(text)
    return (["Copyright: " + c.strip() for c in own["Copyright"] if c.strip()] +
            ["Licence: Zlib", ""] + ["    " + line if line else "" for line in body(licence[1:])]
            + [""])


def main():
    if len(sys.argv) not in (2, 5):
        sys.exit(__doc__.strip())
    mingw_path, gcc_path, zlib_path = sys.argv[2:5] if len(sys.argv) == 5 else (
        MINGW_COPYRIGHT, GCC_COPYRIGHT, ZLIB_COPYRIGHT)
    with open(mingw_path, encoding="utf-8") as f:
        mingw = mingw_notices(f.read())
    with open(gcc_path, encoding="utf-8") as f:
        gcc = gcc_notices(f.read())
    with open(zlib_path, encoding="utf-8") as f:
        zlib = zlib_notices(f.read())
    rule = "=" * 72
    out = [
        "Tavolin: notices of the third-party code in Tavolin.exe",
        "",
        "Tavolin.exe is linked statically with the runtime libraries below. Their",
        "licences ask for these notices to go with every copy of the program.",
        "",
        rule,
        "1. The MinGW-w64 runtime and winpthreads (the threads library)",
        "   https://www.mingw-w64.org/",
        rule,
        "",
    ] + mingw + [
        rule,
        "2. The GNU C++ library (libstdc++) and the GCC support library (libgcc)",
        "   https://gcc.gnu.org/",
        rule,
        "",
        "Both are part of GCC. Copyright (C) Free Software Foundation, Inc.",
        "",
    ] + gcc + [
        rule,
        "3. zlib (the compression library)",
        "   https://zlib.net/",
        rule,
        "",
    ] + zlib
    with open(sys.argv[1], "w", encoding="utf-8", newline="\r\n") as f:
        f.write("\n".join(out).rstrip("\n") + "\n")


if __name__ == "__main__":
    main()
