# Sourced by the scripts that run Windows code: a Wine prefix of our own (never ~/.wine),
# created and run under the Japanese locale so system texts and fonts are Japanese, a
# private Xvfb display, and a persistent wineserver (ctest is ten times slower without).
# shellcheck shell=bash

# A WINEPREFIX of the calling shell is never used, nor ended by a clean-up: each script
# names its own prefix (TAVOLIN_PREFIX) and ends only the processes it started.
unset WINEPREFIX
TAVOLIN_PREFIX=""
TAVOLIN_PREFIX_PID=""
TAVOLIN_XVFB_PID=""
TAVOLIN_WINE_ENV=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/wine-env.sh

export WINEARCH=win64
export WINEDEBUG=-all
# LANG alone does nothing for Wine here; LC_ALL switches it to code page 932.
export TAVOLIN_WINE_LOCALE=ja_JP.UTF-8

tavolin_wine() { LC_ALL=$TAVOLIN_WINE_LOCALE "$@"; }

# tavolin_prefix_create DIR: makes a fresh prefix in DIR (must not exist yet).
tavolin_prefix_create() {
  TAVOLIN_PREFIX=$1
  export WINEPREFIX=$1
  mkdir -p "$(dirname "$WINEPREFIX")"
  tavolin_wine wineboot -i >/dev/null 2>&1
  # An unhandled exception would otherwise open winedbg's dialog and hang the run.
  tavolin_wine wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  # Without a window manager every closing top-level window waits 2 s for one.
  tavolin_wine wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  tavolin_prefix_fonts
  tavolin_wine wineserver -w
}

# Debian's Wine finds its own fonts (fonts-wine) only in the prefix's font folder; without
# Marlett the caption buttons show the letters "0 1 r" instead of their symbols.
tavolin_prefix_fonts() {
  local marlett=/usr/share/wine/fonts/marlett.ttf fonts=$WINEPREFIX/drive_c/windows/Fonts
  if [ -f "$marlett" ] && [ -d "$fonts" ] && [ ! -f "$fonts/marlett.ttf" ]; then
    cp "$marlett" "$fonts/"
  fi
}

# tavolin_prefix_create_start DIR LOG: tavolin_prefix_create in the background, its output
# in LOG, in a process group of its own so that a clean-up can end all of it at any point;
# tavolin_prefix_wait waits for it and then uses the prefix.
tavolin_prefix_create_start() {
  TAVOLIN_PREFIX=$1
  # shellcheck disable=SC2016
  setsid bash -c 'set -euo pipefail; . "$1"; tavolin_prefix_create "$2"' \
    _ "$TAVOLIN_WINE_ENV" "$1" </dev/null >"$2" 2>&1 &
  TAVOLIN_PREFIX_PID=$!
}

tavolin_prefix_wait() {
  local pid=$TAVOLIN_PREFIX_PID
  TAVOLIN_PREFIX_PID=""
  wait "$pid" || return 1
  export WINEPREFIX=$TAVOLIN_PREFIX
}

# tavolin_prefix_use DIR: uses DIR, creating it when it does not hold a prefix yet.
tavolin_prefix_use() {
  if [ -f "$1/system.reg" ]; then
    TAVOLIN_PREFIX=$1
    export WINEPREFIX=$1
    tavolin_prefix_fonts
  else
    tavolin_prefix_create "$1"
  fi
}

# tavolin_xvfb_start: starts a private Xvfb and exports DISPLAY. Gives up, with the
# server's own output, when it has named no display within TAVOLIN_XVFB_TIMEOUT seconds
# (default 30).
tavolin_xvfb_start() {
  local dir n="" limit=${TAVOLIN_XVFB_TIMEOUT:-30}
  dir=$(mktemp -d "${TMPDIR:-/tmp}/tavolin-xvfb.XXXXXX")
  mkfifo "$dir/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" >"$dir/log" 2>&1 &
  TAVOLIN_XVFB_PID=$!
  read -r -t "$limit" n <"$dir/display" || true
  if ! [[ $n =~ ^[0-9]+$ ]]; then
    if kill -0 "$TAVOLIN_XVFB_PID" 2>/dev/null; then
      echo "Xvfb named no display within $limit s. Its output:" >&2
    else
      echo "Xvfb ended before it named a display. Its output:" >&2
    fi
    tail -n 20 "$dir/log" >&2
    tavolin_xvfb_stop
    rm -rf "$dir"
    return 1
  fi
  rm -rf "$dir"
  export DISPLAY=":$n"
}

tavolin_xvfb_stop() {
  if [ -n "$TAVOLIN_XVFB_PID" ]; then
    kill "$TAVOLIN_XVFB_PID" 2>/dev/null || true
    wait "$TAVOLIN_XVFB_PID" 2>/dev/null || true
    TAVOLIN_XVFB_PID=""
  fi
}

# Starts a persistent wineserver and the prefix's own services. The services outlive the
# first program that starts them and inherit its output pipes: started from inside ctest
# they would keep every test's pipe open and each test would run into its timeout.
tavolin_wineserver_start() {
  tavolin_wine wineserver -p
  tavolin_wine wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# Ends what this script started: a prefix still being made, the prefix's wineserver and
# every Windows process of it, the Xvfb.
tavolin_wine_cleanup() {
  if [ -n "$TAVOLIN_PREFIX_PID" ]; then
    kill -TERM -- "-$TAVOLIN_PREFIX_PID" 2>/dev/null || true
    wait "$TAVOLIN_PREFIX_PID" 2>/dev/null || true
    TAVOLIN_PREFIX_PID=""
  fi
  if [ -n "$TAVOLIN_PREFIX" ]; then
    WINEPREFIX=$TAVOLIN_PREFIX tavolin_wine wineserver -k >/dev/null 2>&1 || true
  fi
  tavolin_xvfb_stop
}

# tavolin_on_exit COMMAND: runs COMMAND whenever the script ends: at its end, on an error,
# and on an interrupt, a hang-up or a termination, with the status such a signal gives.
tavolin_on_exit() {
  # shellcheck disable=SC2064
  trap "$1" EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
}
