#!/usr/bin/env bash
# Runs the README's developer commands exactly as they stand there, each block in a shell of
# its own in the source tree: one test under Wine, the Windows release and its check. The
# test command calls it after its own builds, so the builds here only confirm them.
#
# The "Running one test" block uses the prefix /tmp/tavolin-prefix, as a reader would; when
# this run made it, this run removes it again (never a link, never a folder that was there).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
blocks=("## Running one test" "## Making the Windows release (on Linux)")
prefix=/tmp/tavolin-prefix
made_prefix=0
[ -e "$prefix" ] || [ -L "$prefix" ] || made_prefix=1

remove_made_prefix() {
  [ "$made_prefix" = 1 ] || return 0
  if [ -L "$prefix" ] || [ ! -d "$prefix" ] || [ "$(realpath -- "$prefix")" != "$prefix" ]; then
    echo "readme: $prefix is no longer the folder this run made; left alone" >&2
    return 0
  fi
  rm -rf -- "$prefix"
}
trap remove_made_prefix EXIT

for heading in "${blocks[@]}"; do
  echo "== the README's \"${heading#\#\# }\", as written"
  script=$(python3 tests/readme/readme_block.py README.md "$heading")
  printf '%s\n' "$script" | sed 's/^/   | /'
  (cd "$root" && bash -euo pipefail -c "$script")
done
