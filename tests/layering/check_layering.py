#!/usr/bin/env python3
"""Holds src/ to the folder table of src/layers.txt.

Every #include of every file under src/ and every command of the folders' CMake files is
checked against the table, which allows rather than denies: a file includes the headers of
its own folder and of the folders its table entry names; a portable file (a source of a
target named without `_win`, or a header one of them reaches) includes besides only the
standard library and the headers from outside src/ that the table gives its folder; a
portable target links only the targets of those folders and the libraries the table gives
it; no path in a CMake file of src/ goes up with `../`. The table lists only what is used:
an entry that no include or link line needs is a breach too. Each breach is printed as
`file:line: rule` and fails the run. `--self-check` first runs the checker over small
made-up trees (layering_self_check.py), each broken in one known way, and fails unless each
breach is found and named: a checker that passes everything would otherwise look the same
as a tree that keeps every rule.

    check_layering.py [--self-check] SOURCE_ROOT
"""

import os
import re
import sys
from dataclasses import dataclass, field

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from standard_headers import STANDARD_HEADERS  # noqa: E402

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inl")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE"}
# Commands whose arguments after the target are sources of that target.
SOURCE_COMMANDS = {"target_sources": 1, "add_library": 1, "add_executable": 1, "tavolin_add_layer": 2}


@dataclass
class Table:
    allowed: dict = field(default_factory=dict)  # folder -> set of folders it may use
    outside: dict = field(default_factory=dict)  # header or library outside src/ -> folders
    lines: dict = field(default_factory=dict)  # folder or outside name -> its line
    path: str = ""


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
        self.used = set()  # (folder, folder or outside name) that a file or a target uses

    def add(self, path, line, rule):
        rel = os.path.relpath(os.path.abspath(path), self.root).replace(os.sep, "/")
        self.items.append(f"{rel}:{line}: {rule}")


def read_table(path, breaches):
    table = Table(path=path)
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            text = raw.split("#", 1)[0].strip()
            if not text:
                continue
            # The name ends at the first colon followed by a blank or the line's end, so a
            # library's name may hold colons of its own (ZLIB::ZLIB).
            match = re.match(r"^(.*?):(?:\s|$)", text)
            if not match:
                breaches.add(path, number, "table line is not `name: values`")
                continue
            key, values = match.group(1).strip(), text[match.end():].split()
            if key.startswith("outside "):
                key = key.split(None, 1)[1]
                table.outside[key] = set(values)
            else:
                table.allowed[key] = set(values)
            table.lines[key] = number
    for key, uses in list(table.allowed.items()) + list(table.outside.items()):
        for used in uses - table.allowed.keys():
            breaches.add(path, table.lines[key], f"{key} lists {used}, which is no folder of the table")
    return table


def check_table_is_used(table, breaches):
    """Every edge of the table must be one that an include or a link line takes."""
    for folder, uses in table.allowed.items():
        for used in sorted(uses):
            if (folder, used) not in breaches.used:
                breaches.add(table.path, table.lines[folder],
                             f"{folder} lists {used}, which no file of {folder} includes and no "
                             f"target of it links: list only what is used")
    for name, folders in table.outside.items():
        for folder in sorted(folders):
            if (folder, name) not in breaches.used:
                breaches.add(table.path, table.lines[name],
                             f"outside {name} lists {folder}, which neither includes nor links it")


def folder_of(rel_path, table):
    """The table folder that holds a path relative to src/, the longest that matches."""
    best = None
    for folder in table.allowed:
        if rel_path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def goes_up(path):
    return ".." in re.split(r"[/\\]", path)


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
            check_paths(path, name, args, breaches)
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


def check_paths(path, name, args, breaches):
    """No path goes up out of its folder, and a target's sources are its folder's own files."""
    for arg, line in args:
        if goes_up(arg):
            breaches.add(path, line, f"{name} names {arg}: a path with ../ reaches out of its folder; "
                         "a folder's targets list only its own files and include from src/")
    first_source = SOURCE_COMMANDS.get(name)
    if first_source is None:
        return
    for arg, line in args[first_source:]:
        if arg.startswith(("/", "$")) and not goes_up(arg):
            breaches.add(path, line, f"{name} names the source {arg}: list a folder's own sources "
                         "by their names")


def check_links(layers, links, table, breaches):
    graph = {}
    for path, args in links:
        target = args[0][0]
        if target not in layers:
            continue
        layer = layers[target]
        for used, line in args[1:]:
            if used in LINK_KEYWORDS:
                continue
            graph.setdefault(target, []).append((used, path, line))
            if used in layers:
                check_link_to_layer(layer, layers[used], path, line, table, breaches)
            elif used in table.outside:
                breaches.used.add((layer.folder, used))
                if layer.folder not in table.outside[used]:
                    breaches.add(path, line, f"{target} ({layer.folder}) may not link {used}: the "
                                 f"table gives it to {', '.join(sorted(table.outside[used]))}")
            elif layer.portable and used != "tavolin_options":
                breaches.add(path, line, f"portable target {target} links {used}, which is no "
                             f"target of src/ and not in the table: a portable target links "
                             f"only its folders' portable targets and what the table gives it")
    check_link_cycles(layers, graph, breaches)


def check_link_to_layer(layer, other, path, line, table, breaches):
    if other.folder != layer.folder:
        breaches.used.add((layer.folder, other.folder))
        if other.folder not in table.allowed[layer.folder]:
            breaches.add(path, line, f"upward link: {layer.target} ({layer.folder}) links "
                         f"{other.target} ({other.folder}); {layer.folder} may use "
                         f"{', '.join(sorted(table.allowed[layer.folder])) or 'no other folder'}")
    if layer.portable and not other.portable:
        breaches.add(path, line, f"portable target {layer.target} links Win32 target {other.target}")


def check_link_cycles(layers, graph, breaches):
    """A cycle through the link lines, found by a depth-first walk; reported once each."""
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
    """Every file's includes of src/ and of outside headers; returns each file's src/ includes."""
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
            if name.startswith("./") or goes_up(name):
                breaches.add(path, line, f'relative include "{name}": spell it from src/')
            elif name in existing:
                edges.append((name, line))
                check_include_of_folder(path, line, folder, name, table, breaches)
            elif name in table.outside:
                breaches.used.add((folder, name))
                if folder not in table.outside[name]:
                    breaches.add(path, line, f'{folder} may not include "{name}" from outside src/')
            elif kind == '"':
                beside = os.path.dirname(rel) + "/" + name
                if beside in existing:
                    breaches.add(path, line, f'include "{name}" by its folder\'s path from src/: "{beside}"')
                else:
                    breaches.add(path, line, f'include "{name}" is neither under src/ nor in the table')
    return local_edges


def check_include_of_folder(path, line, folder, name, table, breaches):
    other = folder_of(name, table)
    if other == folder:
        return
    breaches.used.add((folder, other))
    if other not in table.allowed[folder]:
        breaches.add(path, line, f"upward include: {folder} may not include {other} ({name}); "
                     f"{folder} may use {', '.join(sorted(table.allowed[folder])) or 'no other folder'}")


def portable_files(layers, local_edges, breaches):
    """The sources of the portable targets and every header they reach: file -> the file that
    made it portable (None for a target's own source)."""
    portable, pending = {}, []
    for layer in layers.values():
        for source in layer.sources:
            if "_win" in os.path.basename(source) and layer.portable:
                breaches.add(layer.cmake_file, layer.line,
                             f"portable target {layer.target} lists the Win32 source {source}")
            if layer.portable and source in local_edges and source not in portable:
                portable[source] = None
                pending.append(source)
    while pending:
        rel = pending.pop()
        for name, _ in local_edges.get(rel, []):
            if name not in portable:
                portable[name] = rel
                pending.append(name)
    return portable


def check_portable_includes(src_root, portable, table, breaches):
    """A portable file's system includes: the standard library, or what the table gives it."""
    for rel in sorted(portable):
        for line, kind, name in includes_of(src_root, rel):
            if kind != "<" or name in STANDARD_HEADERS or name in table.outside:
                continue
            why = "a source of a portable target" if portable[rel] is None else \
                f"included by portable src/{portable[rel]}"
            breaches.add(os.path.join(src_root, rel), line,
                         f"portable file includes <{name}> ({why}), which is not of the standard "
                         f"library: a portable file includes only the standard library, its "
                         f"folders' headers and what the table gives its folder")


def check_tree(src_root):
    breaches = Breaches(os.path.dirname(os.path.abspath(src_root)))
    table = read_table(os.path.join(src_root, "layers.txt"), breaches)
    layers, links = read_layers(src_root, table, breaches)
    check_links(layers, links, table, breaches)
    local_edges = check_includes(src_root, layers, table, breaches)
    check_portable_includes(src_root, portable_files(layers, local_edges, breaches), table, breaches)
    check_table_is_used(table, breaches)
    return breaches.items


def main(argv):
    args = [a for a in argv if a != "--self-check"]
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    if "--self-check" in argv:
        from layering_self_check import BREAKAGES, self_check

        failures = self_check(check_tree)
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
