#!/usr/bin/env bash
# Builds the benchmarks and runs them under Wine in a throwaway prefix on a private X display,
# printing a table per benchmark: medians over repeated runs, each figure beside its reference
# measured in the same run. Not part of the test run.
#
# usage: scripts/bench.sh [load] [scale] [firstpaint] [step] [pieces] [memory] [soak]
#        (default: all but pieces, a step's pieces timed in process)
# environment: BENCH_RUNS (repeats, default 5), BENCH_SOAK_LOADS (default 1000),
#              BENCH_STEPS (Page Down presses per direction of step, default 60),
#              BENCH_JOBS (build jobs, default 4),
#              BENCH_PREFIX (reuse this Wine prefix instead of a throwaway one),
#              BENCH_BUILD (build directory, default build/bench),
#              BENCH_COMPARE (another Tavolin.exe, timed beside this build's in the first-paint
#              rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
. scripts/wine-env.sh

tavolin_prepare_machine
runs=${BENCH_RUNS:-5}
soak_loads=${BENCH_SOAK_LOADS:-1000}
step_presses=${BENCH_STEPS:-60}
build=${BENCH_BUILD:-build/bench}
sections=("$@")
[ ${#sections[@]} -eq 0 ] && sections=(load scale firstpaint step memory soak)
want() { local s; for s in "${sections[@]}"; do [ "$s" = "$1" ] && return 0; done; return 1; }

echo "== build ($build)"
cmake --preset mingw -B "$build" >/dev/null
cmake --build "$build" --target bench -j "${BENCH_JOBS:-4}" >"$build/bench-build.log" 2>&1 ||
  { tail -40 "$build/bench-build.log"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tavolin-bench.XXXXXX")
cleanup() {
  tavolin_wine_cleanup
  rm -rf "$work"
}
tavolin_on_exit cleanup
if [ -n "${BENCH_PREFIX:-}" ]; then
  tavolin_prefix_use "$BENCH_PREFIX"
else
  echo "== Wine prefix (about 20 s)"
  tavolin_prefix_create "$work/prefix"
fi
tavolin_xvfb_start
tavolin_wineserver_start

bin=$build/bench
win() { tavolin_wine winepath -w "$1" 2>/dev/null; }
run() { tavolin_wine wine "$@" </dev/null; }
shell32='C:\windows\system32\shell32.dll'
comdlg32='C:\windows\system32\comdlg32.dll'
mod() { win "$bin/icons_$1.dll"; }

echo "== machine: $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)," \
  "$(tavolin_wine wine --version 2>/dev/null), $(date -u '+%Y-%m-%d %H:%M UTC')"
echo

if want load; then
  run "$bin/bench_load.exe" --runs "$runs" --breakdown "$(mod 1)" "$(mod 100)" "$(mod 1000)" \
    "$(mod 4000)" "$shell32"
  echo
fi
if want scale; then
  echo "SCALE: the cost per icon from 300 to 16,000 groups, each with images of its own" \
    "(plain) and all sharing one image (shared)"
  scale=()
  for n in 300 1000 4000 16000; do scale+=("$(win "$bin/plain_$n.dll")"); done
  for n in 300 1000 4000 16000; do scale+=("$(win "$bin/shared_$n.dll")"); done
  run "$bin/bench_load.exe" --runs "$runs" "${scale[@]}"
  echo
fi
if want firstpaint; then
  other=()
  [ -n "${BENCH_COMPARE:-}" ] && other=("$(win "$BENCH_COMPARE")")
  # For one icon, where the start's time goes: the minimal program given, one by one, what
  # Tavolin's start does beyond it (its manifest, its imports, OLE, the common controls, the
  # child windows).
  minimal=$(win "$bin/bench_minimal.exe")
  manifest=$(win "$bin/bench_minimal_manifest.exe")
  imports="--load ole32.dll --load oleaut32.dll --load comctl32.dll --load uxtheme.dll"
  imports+=" --load shlwapi.dll --load advapi32.dll"
  variants=(--variant "+ manifest" "$manifest" ""
    --variant "+ imports" "$minimal" "$imports"
    --variant "+ comctl32" "$minimal" "--load comctl32.dll"
    --variant "+ manifest + imports" "$manifest" "$imports"
    --variant "+ manifest + imports + OLE" "$manifest" "$imports --ole"
    --variant "+ ... + common controls" "$manifest" "$imports --ole --controls"
    --variant "+ ... + child windows" "$manifest" "$imports --ole --controls --children")
  for file in "$(mod 1)" "$shell32" "$(mod 300)"; do
    echo "-- $file"
    extra=()
    [ "$file" = "$(mod 1)" ] && extra=("${variants[@]}")
    run "$bin/bench_firstpaint.exe" --runs "$((runs + 4))" "${extra[@]}" "$minimal" \
      "$(win "$build/Tavolin.exe")" "$file" "${other[@]}"
  done
  echo "Where the load of that file goes:"
  run "$bin/bench_load.exe" --runs "$runs" --breakdown "$(mod 300)"
  echo
fi
if want step; then
  # From outside: each program a process of its own, timed by another.
  for file in "$(mod 300)" "$shell32"; do
    run "$bin/bench_step.exe" --steps "$step_presses" "$(win "$build/Tavolin.exe")" \
      "$(win "$bin/bench_samework.exe")" "$file"
  done
  echo
fi
if want pieces; then
  run "$bin/bench_window.exe" step "$(mod 300)" "$shell32"
  echo
fi
if want memory; then
  run "$bin/bench_window.exe" memory "$(mod 0)" "$(mod 1)" "$(mod 100)" "$(mod 1000)" \
    "$(mod 4000)" "$shell32"
  echo
fi
if want soak; then
  run "$bin/bench_window.exe" soak "$comdlg32" "$(mod 10)" "$soak_loads"
  echo
fi
echo "== machine load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
