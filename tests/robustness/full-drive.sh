#!/bin/sh
# Runs the full-disk save test on a drive of 256 KB: a tmpfs mounted for the run and mapped
# to a free drive letter of the Wine prefix. Needs root for the mount; skips (77) without.
#   full-drive.sh ROBUSTNESS_TEST_EXE
set -u
exe=$1
: "${WINEPREFIX:?the Wine prefix of the test run}"
if [ "$(id -u)" -ne 0 ]; then echo "not root: cannot mount a small drive; skipped"; exit 77; fi
mnt=$(mktemp -d "${TMPDIR:-/tmp}/tavolin-full.XXXXXX")
if ! mount -t tmpfs -o size=256k tavolin-full "$mnt"; then
  rmdir "$mnt"
  echo "cannot mount a tmpfs here; skipped"
  exit 77
fi
letter=""
for l in t u v w x y; do
  if [ ! -e "$WINEPREFIX/dosdevices/$l:" ] && [ ! -L "$WINEPREFIX/dosdevices/$l:" ]; then letter=$l; break; fi
done
if [ -z "$letter" ]; then umount "$mnt"; rmdir "$mnt"; echo "no free drive letter"; exit 1; fi
ln -s "$mnt" "$WINEPREFIX/dosdevices/$letter:"
TAVOLIN_FULL_DRIVE="$(echo "$letter" | tr a-z A-Z):\\" \
  wine "$exe" --gtest_filter='SaveFailures.AFullDiskKeepsTheOldFile' </dev/null
status=$?
rm -f "$WINEPREFIX/dosdevices/$letter:"
umount "$mnt"
rmdir "$mnt"
exit $status
