#!/usr/bin/env bash
# Installs what is missing, builds Tavolin and opens it under Wine on FILE (a Linux path).
# Without FILE it opens the prefix's own shell32.dll, which holds a few hundred icons.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
. scripts/wine-env.sh

tavolin_prepare_machine
cmake --preset mingw >/dev/null
cmake --build --preset mingw --target Tavolin -j "$(nproc)"

# A prefix of the project's own, made once under the Japanese locale so that captions
# and menus render as Japanese rather than boxes.
tavolin_prefix_use "$PWD/build/wine-prefix"
if [ -z "${DISPLAY:-}" ]; then
  echo "No DISPLAY: starting a private Xvfb (the window will not be visible)." >&2
  tavolin_xvfb_start
  tavolin_on_exit tavolin_wine_cleanup
fi

if [ $# -ge 1 ]; then
  target=$(tavolin_wine winepath -w "$1" 2>/dev/null)
else
  target='C:\windows\system32\shell32.dll'
fi
tavolin_wine wine build/mingw/Tavolin.exe "$target"
