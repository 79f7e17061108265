#!/usr/bin/env bash
# Runs a Windows program under Wine for ctest and its test discovery, the tests' emulator.
# On a loaded machine Wine now and then ends a process at once, with status 1 and not one
# byte of output (seen for test processes and for a test list, both at 0.00 s, never twice
# in a row). Such a start is tried again, up to twice; a program that printed anything, took
# longer or succeeded keeps its result. Output passes through as it comes.
set -u
# Without a prefix named, Wine would use (and make) the user's own ~/.wine: a `ctest -N` in
# a build folder lists the tests by running them.
if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine-run: WINEPREFIX is not set; the tests run only in a Wine prefix of their own" \
    "(scripts/test.sh makes one; see the README's \"Running one test\")" >&2
  exit 2
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavolin-wine-run.XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT
for attempt in 1 2 3; do
  : >"$scratch/out"
  : >"$scratch/err"
  started=$(date +%s%N)
  wine "$@" > >(tee -a "$scratch/out") 2> >(tee -a "$scratch/err" >&2)
  status=$?
  elapsed_ms=$((($(date +%s%N) - started) / 1000000))
  wait
  if [ "$status" -eq 0 ] || [ -s "$scratch/out" ] || [ -s "$scratch/err" ] ||
    [ "$elapsed_ms" -ge 300 ] || [ "$attempt" -eq 3 ]; then
    exit "$status"
  fi
  echo "wine-run: Wine ended $1 at once (status $status, no output); starting it again" >&2
done
