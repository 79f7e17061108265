#!/usr/bin/env python3
"""Holds src/ to the folder table of src/layers.txt.

Every #include of every file under src/ and every target_link_libraries line of the folders'
targets is checked against the table; each breach is printed as `file:line: rule` and fails
the run. `--self-check` first runs the checker over small made-up trees, each broken in one
known way, and fails unless each breach is found and named: a checker that passes everything
would otherwise look the same as a tree that keeps every rule.

    check_layering.py [--self-check] SOURCE_ROOT
"""

import os
import re
import sys
import tempfile
from dataclasses import dataclass, field

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inl")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


@dataclass
class Table:
    allowed: dict = field(default_factory=dict)  # folder -> set of folders it may use
    win32: set = field(default_factory=set)  # headers only Win32 has
    outside: dict = field(default_factory=dict)  # header outside src/ -> folders allowed


@dataclass
class Layer:
    target: str
    folder: str
    sources: list  # paths relative to src/
    cmake_file: str
    line: int

    @property
    def portable(self):
        return not self.target.endswith("_win")


class Breaches:
    def __init__(self, root):
        self.root = root
        self.items = []

    def add(self, path, line, rule):
        rel = os.path.relpath(os.path.abspath(path), self.root).replace(os.sep, "/")
        self.items.append(f"{rel}:{line}: {rule}")


def read_table(path, breaches):
    table = Table()
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            text = raw.split("#", 1)[0].strip()
            if not text:
                continue
            key, sep, rest = text.partition(":")
            if not sep:
                breaches.add(path, number, "table line is not `name: values`")
                continue
            key, values = key.strip(), rest.split()
            if key == "win32":
                table.win32.update(v.lower() for v in values)
            elif key.startswith("outside "):
                table.outside[key.split(None, 1)[1]] = set(values)
            else:
                table.allowed[key] = set(values)
    for folder, uses in table.allowed.items():
        for used in uses - table.allowed.keys():
            breaches.add(path, 0, f"{folder} lists {used}, which is no folder of the table")
    return table


def folder_of(rel_path, table):
    """The table folder that holds a path relative to src/, the longest that matches."""
    best = None
    for folder in table.allowed:
        if rel_path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


# --- CMake ----------------------------------------------------------------------------------


def cmake_commands(path):
    """(name, [(arg, line)], line) of each command of a CMake file; comments dropped."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    commands = []
    i, line, n = 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif c == "#":
            while i < n and text[i] != "\n":
                i += 1
        elif c.isalpha() or c == "_":
            start, start_line = i, line
            while i < n and (text[i].isalnum() or text[i] == "_"):
                i += 1
            name = text[start:i].lower()
            while i < n and text[i] in " \t":
                i += 1
            if i >= n or text[i] != "(":
                continue
            i += 1
            args, depth, token, token_line = [], 1, "", line
            while i < n and depth:
                c = text[i]
                if c == "\n":
                    line += 1
                if c == "#" and not token:
                    while i < n and text[i] != "\n":
                        i += 1
                    continue
                if c == '"':
                    j = text.index('"', i + 1)
                    token += text[i + 1 : j]
                    line += text.count("\n", i, j)
                    i = j + 1
                    continue
                if c in "()":
                    depth += 1 if c == "(" else -1
                if c.isspace() or c in "()":
                    if token:
                        args.append((token, token_line))
                        token = ""
                else:
                    if not token:
                        token_line = line
                    token += c
                i += 1
            commands.append((name, args, start_line))
        else:
            i += 1
    return commands


def cmake_files(src_root):
    for dirpath, dirnames, filenames in os.walk(src_root):
        dirnames.sort()
        if "CMakeLists.txt" in filenames:
            yield os.path.join(dirpath, "CMakeLists.txt")


def read_layers(src_root, table, breaches):
    layers, links = {}, []
    for path in cmake_files(src_root):
        cmake_dir = os.path.relpath(os.path.dirname(path), src_root).replace(os.sep, "/")
        for name, args, line in cmake_commands(path):
            if name == "tavolin_add_layer" and len(args) >= 2:
                target, folder = args[0][0], args[1][0]
                if folder not in table.allowed:
                    breaches.add(path, line, f"{target}: folder {folder} is not in the table")
                elif folder != cmake_dir:
                    breaches.add(path, line, f"{target}: folder {folder} is declared in {cmake_dir}")
                sources = [f"{folder}/{a}" for a, _ in args[2:]]
                layers[target] = Layer(target, folder, sources, path, line)
            elif name == "target_link_libraries" and args:
                links.append((path, args))
    return layers, links


def check_links(layers, links, table, breaches):
    graph = {}
    for path, args in links:
        target = args[0][0]
        if target not in layers:
            continue
        layer = layers[target]
        for used, line in args[1:]:
            if used in ("PUBLIC", "PRIVATE", "INTERFACE"):
                continue
            graph.setdefault(target, []).append((used, path, line))
            if used == "tavolin_win32_system" and layer.portable:
                breaches.add(path, line, f"portable target {target} links the Win32 libraries")
            if used not in layers:
                continue
            other = layers[used]
            if other.folder != layer.folder and other.folder not in table.allowed[layer.folder]:
                breaches.add(path, line, f"upward link: {target} ({layer.folder}) links {used} "
                             f"({other.folder}); {layer.folder} may use "
                             f"{', '.join(sorted(table.allowed[layer.folder])) or 'no other folder'}")
            if layer.portable and not other.portable:
                breaches.add(path, line, f"portable target {target} links Win32 target {used}")
    # A cycle through the link lines, found by a depth-first walk; reported once each.
    state, stack, reported = {}, [], set()

    def walk(target):
        state[target] = "open"
        stack.append(target)
        for used, path, line in graph.get(target, []):
            if used not in layers:
                continue
            if state.get(used) == "open":
                cycle = stack[stack.index(used) :] + [used]
                key = frozenset(cycle)
                if key not in reported:
                    reported.add(key)
                    breaches.add(path, line, "link cycle: " + " -> ".join(cycle))
            elif used not in state:
                walk(used)
        stack.pop()
        state[target] = "done"

    for target in sorted(layers):
        if target not in state:
            walk(target)


# --- includes -------------------------------------------------------------------------------


def source_files(src_root):
    for dirpath, dirnames, filenames in os.walk(src_root):
        dirnames.sort()
        for name in sorted(filenames):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(dirpath, name), src_root).replace(os.sep, "/")


def includes_of(src_root, rel):
    with open(os.path.join(src_root, rel), encoding="utf-8") as f:
        for number, text in enumerate(f, 1):
            m = INCLUDE_RE.match(text)
            if m:
                yield number, m.group(1), m.group(2).strip()


def check_includes(src_root, layers, table, breaches):
    files = list(source_files(src_root))
    existing = set(files)
    local_edges = {}  # file -> [(included src/ file, line)]
    for rel in files:
        folder = folder_of(rel, table)
        path = os.path.join(src_root, rel)
        if folder is None:
            breaches.add(path, 1, "file lies in no folder of the table")
            continue
        edges = local_edges.setdefault(rel, [])
        for line, kind, name in includes_of(src_root, rel):
            if name.startswith("./") or "../" in name or name.startswith(".."):
                breaches.add(path, line, f'relative include "{name}": spell it from src/')
                continue
            if name in existing:
                edges.append((name, line))
                other = folder_of(name, table)
                if other != folder and other not in table.allowed[folder]:
                    breaches.add(path, line, f"upward include: {folder} may not include {other} "
                                 f"({name}); {folder} may use "
                                 f"{', '.join(sorted(table.allowed[folder])) or 'no other folder'}")
                continue
            if kind == "<":
                continue  # a system or standard header; the portable check below reads these
            if name in table.outside:
                if folder not in table.outside[name]:
                    breaches.add(path, line, f'{folder} may not include "{name}" from outside src/')
                continue
            beside = os.path.dirname(rel) + "/" + name
            if beside in existing:
                breaches.add(path, line, f'include "{name}" by its folder\'s path from src/: "{beside}"')
            else:
                breaches.add(path, line, f'include "{name}" is neither under src/ nor in the table')

    # Portable files: the sources of the portable targets and every header they reach.
    portable = {}  # file -> the file that made it portable (None for a target's own source)
    pending = []
    for layer in layers.values():
        for source in layer.sources:
            if "_win" in os.path.basename(source) and layer.portable:
                breaches.add(layer.cmake_file, layer.line,
                             f"portable target {layer.target} lists the Win32 source {source}")
            if layer.portable and source in existing and source not in portable:
                portable[source] = None
                pending.append(source)
    while pending:
        rel = pending.pop()
        for name, _ in local_edges.get(rel, []):
            if name not in portable:
                portable[name] = rel
                pending.append(name)
    for rel in sorted(portable):
        for line, kind, name in includes_of(src_root, rel):
            if name.lower() in table.win32:
                why = "a source of a portable target" if portable[rel] is None else \
                    f"included by portable src/{portable[rel]}"
                breaches.add(os.path.join(src_root, rel), line,
                             f"portable file includes <{name}> ({why})")


def check_tree(src_root):
    breaches = Breaches(os.path.dirname(os.path.abspath(src_root)))
    table_path = os.path.join(src_root, "layers.txt")
    table = read_table(table_path, breaches)
    layers, links = read_layers(src_root, table, breaches)
    check_links(layers, links, table, breaches)
    check_includes(src_root, layers, table, breaches)
    return breaches.items


# --- self-check -----------------------------------------------------------------------------

SAMPLE_TABLE = """
app: ui library common
ui: library common
library: common
common:
win32: windows.h
outside resource.h: ui
"""

SAMPLE_TREE = {
    "layers.txt": SAMPLE_TABLE,
    "common/CMakeLists.txt": "tavolin_add_layer(t_common common Text.cpp)\n"
                             "tavolin_add_layer(t_common_win common Box.cpp)\n"
                             "target_link_libraries(t_common_win PUBLIC t_common\n"
                             "  PRIVATE tavolin_win32_system)\n",
    "common/Text.h": "#pragma once\n#include <string>\n",
    "common/Text.cpp": '#include "common/Text.h"\n',
    "common/Box.h": "#pragma once\n#include <windows.h>\n",
    "common/Box.cpp": '#include "common/Box.h"\n#include "common/Text.h"\n',
    "library/CMakeLists.txt": "tavolin_add_layer(t_library library Reader.cpp)\n"
                              "target_link_libraries(t_library PRIVATE t_common) # portable\n",
    "library/Reader.h": "#pragma once\n#include <vector>\n",
    "library/Reader.cpp": '#include "library/Reader.h"\n#include "common/Text.h"\n',
    "ui/CMakeLists.txt": "tavolin_add_layer(t_ui_win ui Window.cpp)\n"
                         "target_link_libraries(t_ui_win PRIVATE t_library t_common_win)\n",
    "ui/Window.h": "#pragma once\n#include <windows.h>\n#include \"common/Box.h\"\n",
    "ui/Window.cpp": '#include "ui/Window.h"\n#include "library/Reader.h"\n#include "resource.h"\n',
    "app/CMakeLists.txt": "tavolin_add_layer(t_app_win app Main.cpp)\n"
                          "target_link_libraries(t_app_win PRIVATE\n  t_ui_win\n  t_library)\n",
    "app/Main.cpp": '#include "ui/Window.h"\n',
}

# name: (file, text appended to it, the breach expected: its file, line and a piece of its rule)
BREAKAGES = {
    "upward include": ("library/Reader.cpp", '#include "ui/Window.h"\n',
                       ("src/library/Reader.cpp", 3, "upward include: library may not include ui")),
    "sideways include": ("library/Reader.cpp", '#include "app/Main.cpp"\n',
                         ("src/library/Reader.cpp", 3, "upward include")),
    "relative include": ("ui/Window.cpp", '#include "../library/Reader.h"\n',
                         ("src/ui/Window.cpp", 4, "relative include")),
    "bare include": ("library/Reader.cpp", '#include "Reader.h"\n',
                     ("src/library/Reader.cpp", 3, 'by its folder\'s path from src/: "library/Reader.h"')),
    "resource header below ui": ("library/Reader.cpp", '#include "resource.h"\n',
                                 ("src/library/Reader.cpp", 3, "may not include \"resource.h\"")),
    "portable source includes windows.h": (
        "library/Reader.cpp", "#include <windows.h>\n",
        ("src/library/Reader.cpp", 3, "portable file includes <windows.h> (a source of")),
    "portable header includes windows.h": (
        "common/Text.h", "#include <Windows.h>\n",
        ("src/common/Text.h", 3, "portable file includes <Windows.h> (included by portable")),
    "portable source reaches a Win32 header": (
        "library/Reader.cpp", '#include "common/Box.h"\n',
        ("src/common/Box.h", 2, "included by portable src/library/Reader.cpp")),
    "upward link": ("library/CMakeLists.txt", "target_link_libraries(t_library PRIVATE\n t_ui_win)\n",
                    ("src/library/CMakeLists.txt", 4, "upward link: t_library (library) links t_ui_win")),
    "link cycle": ("common/CMakeLists.txt",
                   "tavolin_add_layer(t_common_more_win common More.cpp)\n"
                   "target_link_libraries(t_common_more_win PRIVATE t_common_win)\n"
                   "target_link_libraries(t_common_win PRIVATE t_common_more_win)\n",
                   ("src/common/CMakeLists.txt", 6,
                    "link cycle: t_common_win -> t_common_more_win -> t_common_win")),
    "portable links its Win32 part": (
        "common/CMakeLists.txt", "target_link_libraries(t_common PRIVATE t_common_win)\n",
        ("src/common/CMakeLists.txt", 5, "portable target t_common links Win32 target t_common_win")),
    "portable links Win32": ("library/CMakeLists.txt",
                             "target_link_libraries(t_library PRIVATE tavolin_win32_system)\n",
                             ("src/library/CMakeLists.txt", 3, "portable target t_library links the Win32")),
    "Win32 source in a portable target": (
        "library/CMakeLists.txt", "tavolin_add_layer(t_library_extra library Mapping_win.cpp)\n",
        ("src/library/CMakeLists.txt", 3, "lists the Win32 source library/Mapping_win.cpp")),
}


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, "src", rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def self_check():
    failures = []
    with tempfile.TemporaryDirectory(prefix="layering-") as temp:
        clean = os.path.join(temp, "clean")
        write_tree(clean, SAMPLE_TREE)
        found = check_tree(os.path.join(clean, "src"))
        if found:
            failures.append("the clean sample tree was refused:\n  " + "\n  ".join(found))
        for name, (rel, added, (file, line, rule)) in BREAKAGES.items():
            root = os.path.join(temp, re.sub(r"\W+", "-", name))
            files = dict(SAMPLE_TREE)
            files[rel] = files.get(rel, "") + added
            write_tree(root, files)
            found = check_tree(os.path.join(root, "src"))
            prefix = f"{file}:{line}: "
            if not any(b.startswith(prefix) and rule in b for b in found):
                failures.append(f"{name}: expected `{prefix}...{rule}...`, got:\n  "
                                + ("\n  ".join(found) or "(nothing)"))
    return failures


def main(argv):
    args = [a for a in argv if a != "--self-check"]
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    if "--self-check" in argv:
        failures = self_check()
        if failures:
            print("self-check of the layering checker failed:", *failures, sep="\n", file=sys.stderr)
            return 1
        print(f"self-check: {len(BREAKAGES)} breakages found and named")
    breaches = check_tree(os.path.join(args[0], "src"))
    for breach in breaches:
        print(breach, file=sys.stderr)
    if breaches:
        print(f"{len(breaches)} breach(es) of src/layers.txt", file=sys.stderr)
        return 1
    print("src/ keeps src/layers.txt")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
