#!/usr/bin/env bash
# run_runner_test.sh PROBE SOURCE_DIR: runs each case of the runner probe as a test of its
# own, through the tests' emulator (SOURCE_DIR/scripts/wine-run.sh) and the ctest step of
# SOURCE_DIR/scripts/test.sh, in a scratch folder, and checks what the step made of it:
# - a crash, a failed check and an exit with status 1 after the start line each fail the
#   step, though each would pass if started again, and none is started again;
# - a process ended with status 1 before main is started again, passes, and the new start
#   is the one line of the retry log and of the run's summary.
# Runs in the Wine prefix of the calling test run (WINEPREFIX).
set -u
probe=$1
source_dir=$2
# shellcheck source=../../scripts/test.sh
. "$source_dir/scripts/test.sh"
: "${TAVOLIN_WINE_LOCALE:=ja_JP.UTF-8}"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavolin-runner-test.XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT
export TAVOLIN_RETRY_LOG=$scratch/retries.log
: >"$TAVOLIN_RETRY_LOG"
failures=0

# run_case NAME: a ctest folder holding the one test RunnerProbe.NAME, run by the ctest step;
# sets step_status, and dir to the case's folder (its ctest output in $dir/output, the
# probe's working folder $dir/work).
run_case() {
  dir=$scratch/$1
  mkdir -p "$dir/work"
  if [ -n "${2:-}" ]; then : >"$dir/work/$2"; fi
  cat >"$dir/CTestTestfile.cmake" <<EOF
add_test($1 "$source_dir/scripts/wine-run.sh" "$probe" "--gtest_filter=RunnerProbe.$1")
set_tests_properties($1 PROPERTIES WORKING_DIRECTORY "$dir/work" TIMEOUT 60)
EOF
  tavolin_ctest_step --test-dir "$dir" --output-on-failure >"$dir/output" 2>&1
  step_status=$?
}

# expect CONDITION WORDS...: a failed expectation, with the case's ctest output.
expect() {
  if ! eval "$1"; then
    shift
    echo "FAILED: $*"
    sed 's/^/    /' "$dir/output"
    failures=$((failures + 1))
  fi
}

starts() { tr -dc 0-9 2>/dev/null <"$dir/work/starts" || echo 0; }
retries() { wc -l <"$TAVOLIN_RETRY_LOG"; }

for name in CrashesOnEveryOtherStart FailsOnEveryOtherStart EndsWithStatusOneOnEveryOtherStart; do
  run_case "$name"
  expect '[ "$step_status" -ne 0 ]' "$name: the ctest step passed"
  expect '[ "$(starts)" -eq 1 ]' "$name: started $(starts) times, not once"
  expect '[ "$(retries)" -eq 0 ]' "$name: the retry log has $(retries) lines, not none"
  echo "$name: the ctest step ended with status $step_status after $(starts) start(s)"
done
expect 'grep -q "crashed with exception 0xC0000005" "$scratch/CrashesOnEveryOtherStart/output"' \
  "the crash printed no line saying so"

run_case Passes end-before-main
expect '[ "$step_status" -eq 0 ]' "Passes, ended before main once: the step failed"
expect '[ ! -e "$dir/work/end-before-main" ]' "Passes: the first start did not reach the probe"
expect '[ "$(starts)" -eq 1 ]' "Passes: the test ran $(starts) times, not once"
summary=$(tavolin_print_retries "$TAVOLIN_RETRY_LOG")
printf '%s\n' "$summary"
expect '[ "$(retries)" -eq 1 ]' "the retry log has $(retries) lines, not one"
expect 'grep -q "^started again: $(basename "$probe") --gtest_filter=RunnerProbe.Passes, Wine ended it with status 1 " <<<"$summary"' \
  "the summary does not list the new start of RunnerProbe.Passes"
expect 'grep -qx "== Windows processes started again: 1" <<<"$summary"' "the summary counts no retry"

if [ "$failures" -ne 0 ]; then
  echo "$failures expectation(s) of the test runner failed"
  exit 1
fi
echo "the test runner keeps every failure and starts again only a process ended before main"
