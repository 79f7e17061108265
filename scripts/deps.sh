# Sourced by run.sh, test.sh and install.sh: installs the Debian packages that are missing.
# shellcheck shell=bash

# What building Tavolin.exe needs, what running it under Wine needs, and what the tests add.
tavolin_build_packages=(
  cmake ninja-build git python3
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
)
tavolin_run_packages=(
  wine wine64 fonts-wine
  fonts-ipafont-gothic
  locales
)
tavolin_test_packages=(
  g++ googletest libgtest-dev libgmock-dev
  xvfb xdotool x11-utils xclip imagemagick
  nsis
  clang libclang-rt-14-dev lld
  python3-xlib
  desktop-file-utils
)
tavolin_packages=("${tavolin_build_packages[@]}" "${tavolin_run_packages[@]}" "${tavolin_test_packages[@]}")

# tavolin_install_missing [PACKAGE...]: every package the scripts use, and those named.
tavolin_install_missing() {
  tavolin_install_only "${tavolin_packages[@]}" "$@"
}

# tavolin_install_only PACKAGE...: the named packages that are missing.
tavolin_install_only() {
  local missing=()
  local p
  for p in "$@"; do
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
