#!/usr/bin/env bash
# Renders the README's pictures (docs/main-window.png, docs/popup-menu.png,
# docs/file-menu.png, docs/about-box.png at 96 dpi; docs/main-window-192dpi.png, docs/about-box-192dpi.png) from
# the real program: built with the mingw preset, run under Wine in
# a throwaway Japanese prefix on a private Xvfb, driven with X keys like the end-to-end
# suite. Usage: scripts/screenshots.sh [BUILD_DIR]   (default build/mingw)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/deps.sh
. scripts/wine-env.sh

tavolin_prepare_machine
build=${1:-build/mingw}
cmake --preset mingw -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target Tavolin e2e_probe about_marker

work=$(mktemp -d "${TMPDIR:-/tmp}/tavolin-shots.XXXXXX")
cleanup() {
  tavolin_wine_cleanup
  rm -rf "$work"
}
tavolin_on_exit cleanup

# Menu and caption fonts are fixed when the prefix is made: make it in Japanese.
tavolin_prefix_create "$work/prefix"
tavolin_xvfb_start
tavolin_wineserver_start
mkdir -p "$root/docs"
LC_ALL=$TAVOLIN_WINE_LOCALE python3 tests/e2e/run_e2e.py --case screenshots \
  --exe "$build/Tavolin.exe" --probe "$build/tests/e2e/e2e_probe.exe" \
  --marker "$build/tests/ui/about/about_marker.exe" --artifacts "$root/docs"
