# Sourced by the scripts that run Windows code: a Wine prefix of our own (never ~/.wine),
# created and run under the Japanese locale so system texts and fonts are Japanese, a
# private Xvfb display, and a persistent wineserver (ctest is ten times slower without).
# shellcheck shell=bash

export WINEARCH=win64
export WINEDEBUG=-all
# LANG alone does nothing for Wine here; LC_ALL switches it to code page 932.
export TAVOLIN_WINE_LOCALE=ja_JP.UTF-8

tavolin_wine() { LC_ALL=$TAVOLIN_WINE_LOCALE "$@"; }

# tavolin_prefix_create DIR: makes a fresh prefix in DIR (must not exist yet).
tavolin_prefix_create() {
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

# tavolin_prefix_use DIR: uses DIR, creating it when it does not hold a prefix yet.
tavolin_prefix_use() {
  if [ -f "$1/system.reg" ]; then
    export WINEPREFIX=$1
    tavolin_prefix_fonts
  else
    tavolin_prefix_create "$1"
  fi
}

# tavolin_xvfb_start: starts a private Xvfb and exports DISPLAY.
tavolin_xvfb_start() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  TAVOLIN_XVFB_PID=$!
  local n
  read -r n <"$fifo"
  rm -f "$fifo"
  export DISPLAY=":$n"
}

# Starts a persistent wineserver and the prefix's own services. The services outlive the
# first program that starts them and inherit its output pipes: started from inside ctest
# they would keep every test's pipe open and each test would run into its timeout.
tavolin_wineserver_start() {
  tavolin_wine wineserver -p
  tavolin_wine wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

tavolin_wine_cleanup() {
  if [ -n "${WINEPREFIX:-}" ]; then tavolin_wine wineserver -k >/dev/null 2>&1 || true; fi
  if [ -n "${TAVOLIN_XVFB_PID:-}" ]; then
    kill "$TAVOLIN_XVFB_PID" 2>/dev/null || true
    wait "$TAVOLIN_XVFB_PID" 2>/dev/null || true
    TAVOLIN_XVFB_PID=""
  fi
}
