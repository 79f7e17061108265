"""The layering checker's self-check: a small made-up tree that keeps every rule, and each
breakage of it that the checker must find and name by file, line and rule."""

import os
import re
import tempfile

SAMPLE_TABLE = """
app: ui library
ui: library common
library: common
common:
outside resource.h: ui
outside zlib.h: library
outside z: library
"""

SAMPLE_TREE = {
    "layers.txt": SAMPLE_TABLE,
    "common/CMakeLists.txt": "tavolin_add_layer(t_common common Text.cpp)\n"
                             "tavolin_add_layer(t_common_win common Box.cpp)\n"
                             "target_link_libraries(t_common_win PUBLIC t_common\n"
                             "  PRIVATE tavolin_win32_system user32)\n",
    "common/Text.h": "#pragma once\n#include <string>\n",
    "common/Text.cpp": '#include "common/Text.h"\n',
    "common/Box.h": "#pragma once\n#include <windows.h>\n",
    "common/Box.cpp": '#include "common/Box.h"\n#include "common/Text.h"\n',
    "library/CMakeLists.txt": "tavolin_add_layer(t_library library Reader.cpp)\n"
                              "target_link_libraries(t_library PRIVATE t_common z) # portable\n",
    "library/Reader.h": "#pragma once\n#include <vector>\n",
    "library/Reader.cpp": '#include "library/Reader.h"\n#include "common/Text.h"\n#include <zlib.h>\n',
    "ui/CMakeLists.txt": "tavolin_add_layer(t_ui_win ui Window.cpp)\n"
                         "target_link_libraries(t_ui_win PRIVATE t_library t_common_win)\n",
    "ui/Window.h": "#pragma once\n#include <windows.h>\n#include \"common/Box.h\"\n",
    "ui/Window.cpp": '#include "ui/Window.h"\n#include "library/Reader.h"\n#include "resource.h"\n',
    "app/CMakeLists.txt": "tavolin_add_layer(t_app_win app Main.cpp)\n"
                          "target_link_libraries(t_app_win PRIVATE\n  t_ui_win\n  t_library)\n",
    "app/Main.cpp": '#include "ui/Window.h"\n',
}

# name: (file, the change: text appended to it or an (old, new) replacement,
#        the breach expected: its file, line and a piece of its rule)
BREAKAGES = {
    "upward include": ("library/Reader.cpp", '#include "ui/Window.h"\n',
                       ("src/library/Reader.cpp", 4, "upward include: library may not include ui")),
    "sideways include": ("library/Reader.cpp", '#include "app/Main.cpp"\n',
                         ("src/library/Reader.cpp", 4, "upward include")),
    "relative include": ("ui/Window.cpp", '#include "../library/Reader.h"\n',
                         ("src/ui/Window.cpp", 4, "relative include")),
    "bare include": ("library/Reader.cpp", '#include "Reader.h"\n',
                     ("src/library/Reader.cpp", 4, 'by its folder\'s path from src/: "library/Reader.h"')),
    "resource header below ui": ("library/Reader.cpp", '#include "resource.h"\n',
                                 ("src/library/Reader.cpp", 4, "may not include \"resource.h\"")),
    "outside header in a folder not given it": (
        "common/Text.cpp", "#include <zlib.h>\n",
        ("src/common/Text.cpp", 2, 'common may not include "zlib.h" from outside src/')),
    "portable source includes windows.h": (
        "library/Reader.cpp", "#include <windows.h>\n",
        ("src/library/Reader.cpp", 4, "portable file includes <windows.h> (a source of")),
    "portable source includes winuser.h": (
        "library/Reader.cpp", "#include <winuser.h>\n",
        ("src/library/Reader.cpp", 4, "portable file includes <winuser.h> (a source of")),
    "portable header includes Windows.h": (
        "common/Text.h", "#include <Windows.h>\n",
        ("src/common/Text.h", 3, "portable file includes <Windows.h> (included by portable")),
    "portable header includes objbase.h": (
        "library/Reader.h", "#include <objbase.h>\n",
        ("src/library/Reader.h", 3, "portable file includes <objbase.h> (included by portable")),
    "portable source includes windef.h": (
        "common/Text.cpp", "#include <windef.h>\n",
        ("src/common/Text.cpp", 2, "portable file includes <windef.h> (a source of")),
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
    "portable links the Win32 libraries": (
        "library/CMakeLists.txt", "target_link_libraries(t_library PRIVATE tavolin_win32_system)\n",
        ("src/library/CMakeLists.txt", 3, "portable target t_library links tavolin_win32_system, ")),
    "portable links user32": (
        "library/CMakeLists.txt", "target_link_libraries(t_library PUBLIC user32)\n",
        ("src/library/CMakeLists.txt", 3, "portable target t_library links user32, which is no")),
    "outside library in a folder not given it": (
        "common/CMakeLists.txt", "target_link_libraries(t_common PRIVATE z)\n",
        ("src/common/CMakeLists.txt", 5, "t_common (common) may not link z")),
    "Win32 source in a portable target": (
        "library/CMakeLists.txt", "tavolin_add_layer(t_library_extra library Mapping_win.cpp)\n",
        ("src/library/CMakeLists.txt", 3, "lists the Win32 source library/Mapping_win.cpp")),
    "source from another folder": (
        "library/CMakeLists.txt", "target_sources(t_library PRIVATE\n  ../common/Text.cpp)\n",
        ("src/library/CMakeLists.txt", 4, "target_sources names ../common/Text.cpp: a path with ../")),
    "layer source from another folder": (
        "ui/CMakeLists.txt", "tavolin_add_layer(t_ui_more_win ui ../app/Main.cpp)\n",
        ("src/ui/CMakeLists.txt", 3, "tavolin_add_layer names ../app/Main.cpp: a path with ../")),
    "source by a variable": (
        "library/CMakeLists.txt", "target_sources(t_library PRIVATE ${CMAKE_SOURCE_DIR}/src/common/Text.cpp)\n",
        ("src/library/CMakeLists.txt", 3, "target_sources names the source ${CMAKE_SOURCE_DIR}")),
    "include path up": (
        "library/CMakeLists.txt", "target_include_directories(t_library PRIVATE ../ui)\n",
        ("src/library/CMakeLists.txt", 3, "target_include_directories names ../ui: a path with ../")),
    "table edge that nothing uses": (
        "layers.txt", ("app: ui library\n", "app: ui library common\n"),
        ("src/layers.txt", 2, "app lists common, which no file of app includes and no target of it")),
    "outside entry that a folder does not use": (
        "layers.txt", ("outside resource.h: ui\n", "outside resource.h: ui app\n"),
        ("src/layers.txt", 6, "outside resource.h lists app, which neither includes nor links it")),
}


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, "src", rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def broken_tree(rel, change):
    files = dict(SAMPLE_TREE)
    if isinstance(change, tuple):
        old, new = change
        assert old in files[rel], f"{rel} holds no {old!r}"
        files[rel] = files[rel].replace(old, new)
    else:
        files[rel] = files.get(rel, "") + change
    return files


def self_check(check_tree):
    """The failures of the checker on the sample tree and its breakages; empty when it
    accepts the one and names each of the others."""
    failures = []
    with tempfile.TemporaryDirectory(prefix="layering-") as temp:
        clean = os.path.join(temp, "clean")
        write_tree(clean, SAMPLE_TREE)
        found = check_tree(os.path.join(clean, "src"))
        if found:
            failures.append("the clean sample tree was refused:\n  " + "\n  ".join(found))
        for name, (rel, change, (file, line, rule)) in BREAKAGES.items():
            root = os.path.join(temp, re.sub(r"\W+", "-", name))
            write_tree(root, broken_tree(rel, change))
            found = check_tree(os.path.join(root, "src"))
            prefix = f"{file}:{line}: "
            if not any(b.startswith(prefix) and rule in b for b in found):
                failures.append(f"{name}: expected `{prefix}...{rule}...`, got:\n  "
                                + ("\n  ".join(found) or "(nothing)"))
    return failures
