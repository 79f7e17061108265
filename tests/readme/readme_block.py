#!/usr/bin/env python3
"""Prints the first fenced code block under a heading of README.md, exactly as it stands,
so that the test command runs the README's commands as a reader would type them.

    readme_block.py README HEADING
"""

import sys


def block(lines, heading):
    try:
        start = lines.index(heading)
    except ValueError:
        sys.exit(f"readme_block.py: no heading {heading!r}")
    fence = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("```")), None)
    if fence is None or any(line.startswith("#") and not line.startswith("# ")
                            for line in lines[start + 1:fence]):
        sys.exit(f"readme_block.py: no code block right under {heading!r}")
    end = next(i for i in range(fence + 1, len(lines)) if lines[i].startswith("```"))
    return lines[fence + 1:end]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    with open(sys.argv[1], encoding="utf-8") as f:
        lines = f.read().splitlines()
    print("\n".join(block(lines, sys.argv[2])))


if __name__ == "__main__":
    main()
