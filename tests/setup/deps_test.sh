#!/usr/bin/env bash
# deps_test.sh SOURCE_DIR: tavolin_prepare_machine of scripts/deps.sh, as every script starts,
# for a user who is not root, on a PATH that holds no sudo whatever the machine has, with
# dpkg-query, apt-get, locale, localedef and clang++ standing in for the machine's. Without
# sudo a missing package or locale must stop the script with the one command for root; with
# sudo, or with nothing missing, it goes on. Run as root, it runs the cases as `nobody`.
set -u
source_dir=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavolin-deps-test.XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT
chmod 755 "$scratch"
cp "$source_dir/scripts/deps.sh" "$scratch/deps.sh"
bash_path=$(command -v bash)
bin=$scratch/bin
mkdir "$bin" "$scratch/with-sudo"
for tool in bash id grep cat; do ln -s "$(command -v "$tool")" "$bin/$tool"; done

# fake NAME BODY: a stand-in for a machine's command, logging each call to $scratch/calls.
fake() {
  printf '#!%s\necho "%s $*" >>"%s/calls"\n%s\n' "$bash_path" "${1##*/}" "$scratch" "$2" >"$bin/$1"
  chmod 755 "$bin/$1"
}
# dpkg-query -W -f=... PACKAGE: installed unless named in $scratch/missing.
fake dpkg-query 'grep -qxF -- "$3" "'"$scratch"'/missing" || echo "install ok installed"'
fake apt-get 'exit 0'
fake localedef 'exit 0'
# ja_JP first, then as many as a machine with every locale generated has: a reader that
# stops at the first match leaves the rest unwritten, and the script's pipefail sees that.
fake locale '[ -e "'"$scratch"'/no-locale" ] || echo ja_JP.utf8; for i in {1..5000}; do echo "xx_XX$i.utf8"; done'
mkdir "$scratch/runtime" && : >"$scratch/runtime/libclang_rt.fuzzer-x86_64.a"
fake clang++ '[ "$1" = -dumpversion ] && echo 14.0.6 || echo "'"$scratch"'/runtime"'
fake ../with-sudo/sudo 'exec "$@"'
chmod -R a+rX "$scratch"
chmod 777 "$scratch"

run_as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"
  else
    "$@"
  fi
}

failures=0
root_line_packages='  apt-get update && apt-get install -y --no-install-recommends wine xvfb'
root_line_locale='localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8'
# name | missing packages | locale there | sudo on PATH | status | a line stderr must hold | a call that must be made
cases=(
  "packages missing, no sudo|wine xvfb|yes|no|77|$root_line_packages|"
  "packages and locale missing, no sudo|wine xvfb|no|no|77|$root_line_packages && $root_line_locale|"
  "locale missing, no sudo||no|no|77|  $root_line_locale|"
  "nothing missing, no sudo||yes|no|0||"
  "packages missing, with sudo|wine xvfb|yes|yes|0||sudo apt-get install -y -qq --no-install-recommends wine xvfb"
  "locale missing, with sudo||no|yes|0||sudo localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name missing locale sudo want_status want_line want_call <<<"$entry"
  tr ' ' '\n' <<<"$missing" >"$scratch/missing"
  rm -f "$scratch/no-locale" "$scratch/calls"
  [ "$locale" = yes ] || : >"$scratch/no-locale"
  path=$bin
  [ "$sudo" = no ] || path=$scratch/with-sudo:$bin
  run_as_user /usr/bin/env -i PATH="$path" HOME="$scratch" "$bash_path" -c \
    'set -euo pipefail; echo "uid $(id -u)"; . "$1"; tavolin_prepare_machine; echo ready' \
    _ "$scratch/deps.sh" \
    >"$scratch/out" 2>"$scratch/err"
  status=$?
  calls=$(cat "$scratch/calls" 2>/dev/null)
  problems=()
  grep -q '^uid [1-9]' "$scratch/out" || problems+=("it ran as root")
  [ "$status" -eq "$want_status" ] || problems+=("status $status, not $want_status")
  if [ -n "$want_line" ] && ! grep -qxF -- "$want_line" "$scratch/err"; then
    problems+=("no line \"$want_line\" in what it said")
  fi
  if [ "$want_status" -ne 0 ] && grep -q 'apt-get\|localedef' <<<"$calls"; then
    problems+=("it ran: $calls")
  fi
  if [ -n "$want_call" ] && ! grep -qF -- "$want_call" <<<"$calls"; then
    problems+=("it did not run: $want_call")
  fi
  if [ "$want_status" -eq 0 ] && ! grep -qx ready "$scratch/out"; then
    problems+=("the script did not go on")
  fi
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok: $name (status $status)"
    continue
  fi
  failures=$((failures + 1))
  echo "FAILED: $name: ${problems[*]}"
  sed 's/^/    said: /' "$scratch/err" "$scratch/out"
  grep -v '^\(dpkg-query\|locale\|clang++\) ' <<<"$calls" | sed 's/^/    ran: /'
done
[ "$failures" -eq 0 ] || { echo "$failures case(s) of the machine set-up failed"; exit 1; }
