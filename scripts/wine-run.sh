#!/usr/bin/env bash
# Runs a Windows program under Wine for ctest and its test discovery, the tests' emulator.
# On a loaded machine Wine now and then ends a process before it begins, with status 1 and
# not one byte of output (seen for test processes and for a test list, both at 0.00 s, never
# twice in a row). Every test exe writes a start line first thing in main
# (tests/support/StartMarker.h), so such a start can be told from a test that fails or
# crashes at once: only a process that ended with status 1, within a second and without that
# line is started again, up to twice. Anything else keeps its result. (A test exe that ends
# itself before main, as the runner's own test does, takes 100 to 250 ms here; the bound
# only keeps a start that hung for a while from being made again.) Each new start is told
# on stderr and, when TAVOLIN_RETRY_LOG names a file, added to it as one line
# "started again: PROGRAM ARGS, REASON" (scripts/test.sh prints that file when it ends).
# Output passes through as it comes.
set -u
# Without a prefix named, Wine would use (and make) the user's own ~/.wine: a `ctest -N` in
# a build folder lists the tests by running them.
if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine-run: WINEPREFIX is not set; the tests run only in a Wine prefix of their own" \
    "(scripts/test.sh makes one; see the README's \"Running one test\")" >&2
  exit 2
fi
marker='tavolin-test: process started'
bound_ms=1000
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavolin-wine-run.XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT
mkfifo "$scratch/out.pipe" "$scratch/err.pipe"

# run_once PROGRAM ARGS...: runs it with its output copied into $scratch/out and err, and
# waits for both copies to be whole; sets status and elapsed_ms.
run_once() {
  : >"$scratch/out"
  : >"$scratch/err"
  tee -a "$scratch/out" <"$scratch/out.pipe" &
  local out_copy=$!
  tee -a "$scratch/err" <"$scratch/err.pipe" >&2 &
  local err_copy=$!
  local started
  started=$(date +%s%N)
  wine "$@" >"$scratch/out.pipe" 2>"$scratch/err.pipe"
  status=$?
  elapsed_ms=$((($(date +%s%N) - started) / 1000000))
  wait "$out_copy" "$err_copy"
}

ended_before_start() {
  [ "$status" -eq 1 ] && [ "$elapsed_ms" -lt "$bound_ms" ] &&
    ! grep -qF "$marker" "$scratch/err"
}

for attempt in 1 2 3; do
  run_once "$@"
  if [ "$attempt" -eq 3 ] || ! ended_before_start; then
    exit "$status"
  fi
  printed=$(($(stat -c %s "$scratch/out") + $(stat -c %s "$scratch/err")))
  note="started again: $(basename "$1")${2:+ ${*:2}}, Wine ended it with status 1 after"
  note+=" $elapsed_ms ms, before its start line ($printed bytes of output)"
  echo "wine-run: $note" >&2
  if [ -n "${TAVOLIN_RETRY_LOG:-}" ]; then
    echo "$note" >>"$TAVOLIN_RETRY_LOG"
  fi
done
