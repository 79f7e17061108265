#!/usr/bin/env bash
# Installs what is missing, builds both presets and runs every test: the portable core
# natively with the sanitizers, the Windows program and its tests under Wine in a
# throwaway prefix on a private X display.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/deps.sh
. scripts/wine-env.sh

tavolin_install_missing
tavolin_ensure_locale
jobs=$(nproc)

work=$(mktemp -d "${TMPDIR:-/tmp}/tavolin-test.XXXXXX")
cleanup() {
  tavolin_wine_cleanup
  rm -rf "$work"
}
trap cleanup EXIT

# The prefix takes a while to create; build in the meantime.
( tavolin_prefix_create "$work/prefix" ) >"$work/prefix.log" 2>&1 &
prefix_pid=$!

echo "== native: configure, build, test"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

# --- robustness: a short fuzz run of the icon file reader and writer (30 s each, in
# parallel); a crash or broken promise fails the test run. scripts/fuzz.sh SECONDS runs longer,
# with the mutation loop under Wine beside it; here that loop runs among the Wine tests.
echo "== native: fuzz the icon file reader and writer"
TAVOLIN_FUZZ_WINE=0 scripts/fuzz.sh 30
# --- end of the fuzz run

echo "== mingw: configure, build"
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs"

echo "== mingw: tests under Wine"
wait "$prefix_pid" || { cat "$work/prefix.log"; exit 1; }
export WINEPREFIX=$work/prefix
tavolin_xvfb_start
tavolin_wineserver_start
export TAVOLIN_SOURCE_DIR=$root
# Keeps Wine's desktop process alive for the whole run, started with no pipe of ctest's.
tavolin_wine wine build/mingw/tests/harness/harness_probe.exe --gtest_filter=HarnessProbe.HoldDesktop \
  </dev/null >/dev/null 2>&1 &
LC_ALL=$TAVOLIN_WINE_LOCALE ctest --preset mingw
