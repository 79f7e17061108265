# Sourced by run.sh and test.sh: installs the Debian packages that are missing.
# shellcheck shell=bash

tavolin_packages=(
  cmake ninja-build g++ git
  googletest libgtest-dev libgmock-dev
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 fonts-wine
  xvfb xdotool x11-utils xclip imagemagick
  fonts-ipafont-gothic
  nsis
  clang libclang-rt-14-dev lld
  python3 python3-xlib
  locales
)

tavolin_install_missing() {
  local missing=()
  local p
  for p in "${tavolin_packages[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Wine maps file names to Unix ones with the C library's character set: without a generated
# ja_JP.UTF-8 locale, LC_ALL=ja_JP.UTF-8 falls back to ASCII and every name outside it
# (Japanese, emoji) fails to open.
tavolin_ensure_locale() {
  locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$' && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Generating the ja_JP.UTF-8 locale"
  $sudo localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8
}
