#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test: the portable core
# natively with the sanitizers, then the Windows program and its tests, built once with
# MinGW-w64 GCC and once with clang, each run under Wine in a throwaway prefix on a private
# X display, with the install, its launcher and the release archive of each.

# tavolin_ctest_step ARGS...: the tests of one build under Wine, each once: a test that fails
# fails the run. A Windows process that Wine ended before it began is started again by the
# tests' emulator (scripts/wine-run.sh), which lists it in $TAVOLIN_RETRY_LOG.
tavolin_ctest_step() {
  LC_ALL=$TAVOLIN_WINE_LOCALE ctest "$@"
}

# tavolin_print_retries LOG: the summary of every process started again, printed whether the
# run passed or not.
tavolin_print_retries() {
  local count=0
  [ -f "$1" ] && count=$(wc -l <"$1")
  echo "== Windows processes started again: $count"
  [ "$count" -eq 0 ] || cat "$1"
}

# Sourced, the script only defines the two above (the runner's own test uses them).
if [ "${BASH_SOURCE[0]}" != "$0" ]; then
  return 0
fi

set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/deps.sh
. scripts/wine-env.sh

tavolin_prepare_machine
jobs=${TAVOLIN_JOBS:-$(nproc)}

work=$(mktemp -d "${TMPDIR:-/tmp}/tavolin-test.XXXXXX")
export TAVOLIN_RETRY_LOG=$work/retries.log
cleanup() {
  tavolin_wine_cleanup
  tavolin_print_retries "$TAVOLIN_RETRY_LOG"
  rm -rf "$work"
}
tavolin_on_exit cleanup

# The prefix takes a while to create; build in the meantime.
tavolin_prefix_create_start "$work/prefix" "$work/prefix.log"

echo "== native: configure, build, test"
cmake --preset native -DTAVOLIN_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

# --- robustness: a short fuzz run of the icon file reader and writer and of the mutation loop
# under Wine (30 s each, in parallel), the README's own line; a crash or broken promise fails
# the test run. scripts/fuzz.sh SECONDS runs longer.
echo "== fuzz the icon file reader and writer, and the mutation loop under Wine"
scripts/fuzz.sh 30
# --- end of the fuzz run

# The Windows program with both compilers, each with its release (the zip, the installer),
# which the tests unpack, install and run.
for preset in mingw mingw-clang; do
  echo "== $preset: configure, build, package"
  cmake --preset "$preset" -DTAVOLIN_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  cmake --build --preset "$preset" --target release >/dev/null
done

echo "== tests under Wine"
tavolin_prefix_wait || { cat "$work/prefix.log"; exit 1; }
tavolin_xvfb_start
tavolin_wineserver_start
export TAVOLIN_SOURCE_DIR=$root
# Keeps Wine's desktop process alive for the whole run, started with no pipe of ctest's.
tavolin_wine wine build/mingw/tests/harness/harness_probe.exe --gtest_filter=HarnessProbe.HoldDesktop \
  </dev/null >/dev/null 2>&1 &
for preset in mingw mingw-clang; do
  echo "== $preset: tests under Wine"
  tavolin_ctest_step --preset "$preset"
done

# The README's developer commands, as they stand there (the builds above make them quick).
tests/readme/run_readme_blocks.sh
