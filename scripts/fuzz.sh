#!/usr/bin/env bash
# Fuzzes the icon file reader and writer natively with libFuzzer and the address and
# undefined-behaviour sanitizers (clang), and at the same time runs the mutation loop under
# Wine, which loads mutated corpus files, Wine's own modules and the nsis icons through the
# library itself (the system calls past the parser), in a throwaway prefix.
#
#   scripts/fuzz.sh [SECONDS]     run each harness for SECONDS (default 600), in parallel
#   scripts/fuzz.sh --seeds       rewrite the committed seed corpus from the test builders
#
# The harnesses start from the committed corpus (tests/fuzz/corpus/<harness>) and keep what
# they find in a scratch folder, so a run never changes the tree. A crash, a leak, a slow
# input (over 10 s) or one that takes too much memory fails the run; the input is kept
# under $TAVOLIN_FUZZ_OUT (default build/fuzz-findings). Copy it into the corpus folder as
# crash-<what>, where the corpus test (core_tests, CorpusFiles.*) parses it from then on.
#
# The mutation loop keeps what failed under $TAVOLIN_FUZZ_OUT/wine (an input that ended the
# process stays there as in-flight.bin). TAVOLIN_FUZZ_WINE=0 leaves the loop out (the test
# command runs a short loop of its own among the Wine tests).
#
# TAVOLIN_FUZZ_BUILD_DIR chooses the build folder (default build/fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
tavolin_prepare_machine
build=${TAVOLIN_FUZZ_BUILD_DIR:-build/fuzz}
out=${TAVOLIN_FUZZ_OUT:-build/fuzz-findings}
corpus=tests/fuzz/corpus

cmake -S tests/fuzz/harness -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
wine_loop=${TAVOLIN_FUZZ_WINE:-1}
[ "${1:-}" = "--seeds" ] && wine_loop=0
if [ "$wine_loop" != 0 ]; then
  cmake --preset mingw >/dev/null
  cmake --build --preset mingw -j "$(nproc)" --target robustness_mutation_loop >/dev/null
fi

if [ "${1:-}" = "--seeds" ]; then
  rm -f "$corpus"/parser/seed* "$corpus"/writer/*
  "$build/make_seeds" "$corpus/parser" "$corpus/writer"
  ls -l "$corpus"/parser "$corpus"/writer
  exit 0
fi

seconds=${1:-600}
case $seconds in '' | *[!0-9]*) echo "usage: $0 [SECONDS | --seeds]" >&2; exit 2 ;; esac

mkdir -p "$out"
out=$(cd "$out" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavolin-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# run NAME MAX_LEN: one harness in the background, its log in the scratch folder.
pids=()
names=()
run() {
  local name=$1 maxlen=$2
  mkdir -p "$scratch/$name"
  "$build/${name}_fuzzer" -max_total_time="$seconds" -max_len="$maxlen" -timeout=10 \
    -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$out/$name-" "$scratch/$name" "$corpus/$name" \
    >"$scratch/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
}
run parser 65536
run writer 1024

# The mutation loop under Wine, beside the harnesses: its own prefix and X display.
if [ "$wine_loop" != 0 ]; then
  . scripts/wine-env.sh
  (
    set +e
    trap tavolin_wine_cleanup EXIT
    tavolin_prefix_create "$scratch/prefix" >/dev/null 2>&1
    tavolin_xvfb_start
    tavolin_wineserver_start
    tavolin_wine wine build/mingw/tests/robustness/robustness_mutation_loop.exe \
      --seconds "$seconds" --findings "$out/wine"
  ) >"$scratch/wine.log" 2>&1 &
  pids+=($!)
  names+=(wine)
fi

status=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if [ "$name" = wine ]; then
    if wait "${pids[$i]}"; then
      tail -1 "$scratch/wine.log"
    else
      status=1
      echo "mutation loop under Wine: FAILED; what failed is under $out/wine. Its log:" >&2
      tail -40 "$scratch/wine.log" >&2
    fi
  elif wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$name.log")
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$scratch/$name.log")
    echo "fuzz $name: ${runs:-?} inputs in ${seconds} s, no crash (peak RSS ${rss:-?} MB)"
  else
    status=1
    echo "fuzz $name: FAILED; the input is under $out/ ($name-*). Its log:" >&2
    grep -v '^#[0-9]' "$scratch/$name.log" | tail -40 >&2
  fi
done
exit $status
