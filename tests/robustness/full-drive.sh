#!/bin/sh
# Runs the full-disk save test on a drive of 256 KB: a tmpfs mounted for the run and mapped
# to a free drive letter of the Wine prefix. Needs root for the mount; skips (77) without.
# The mount and the drive letter go again however the run ends; the test is given less time
# than ctest gives this script, so that a hang still leaves time to take them away.
#   full-drive.sh ROBUSTNESS_TEST_EXE
set -u
exe=$1
: "${WINEPREFIX:?the Wine prefix of the test run}"
if [ "$(id -u)" -ne 0 ]; then echo "not root: cannot mount a small drive; skipped"; exit 77; fi

mnt=""
mounted=""
link=""
cleanup() {
  if [ -n "$link" ]; then rm -f "$link"; fi
  # A lazy unmount still detaches a drive that a killed test left busy.
  if [ -n "$mounted" ]; then umount "$mnt" 2>/dev/null || umount -l "$mnt"; fi
  if [ -n "$mnt" ]; then rmdir "$mnt"; fi
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

mnt=$(mktemp -d "${TMPDIR:-/tmp}/tavolin-full.XXXXXX") || exit 1
if ! mount -t tmpfs -o size=256k tavolin-full "$mnt"; then
  echo "cannot mount a tmpfs here; skipped"
  exit 77
fi
mounted=1
letter=""
for l in t u v w x y; do
  if [ ! -e "$WINEPREFIX/dosdevices/$l:" ] && [ ! -L "$WINEPREFIX/dosdevices/$l:" ]; then letter=$l; break; fi
done
if [ -z "$letter" ]; then echo "no free drive letter"; exit 1; fi
ln -s "$mnt" "$WINEPREFIX/dosdevices/$letter:" || exit 1
link=$WINEPREFIX/dosdevices/$letter:
TAVOLIN_FULL_DRIVE="$(echo "$letter" | tr a-z A-Z):\\" \
  timeout -k 5 40 wine "$exe" --gtest_filter='SaveFailures.AFullDiskKeepsTheOldFile' </dev/null
status=$?
if [ "$status" -eq 124 ]; then echo "the full-disk test did not end within 40 s"; fi
exit $status
