# Sourced by every script: tavolin_prepare_machine installs the Debian packages that are
# missing and generates the locale Wine needs, the one step each script starts with.
# shellcheck shell=bash

# What building Tavolin.exe needs, what running it under Wine needs, and what the tests add.
tavolin_build_packages=(
  cmake ninja-build git python3
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev zlib1g-dev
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
  clang lld llvm
  python3-xlib
  desktop-file-utils
  libglib2.0-bin libgtk-3-bin python3-gi gir1.2-gtk-3.0
  wixl msitools strip-nondeterminism
  lintian
)
tavolin_packages=("${tavolin_build_packages[@]}" "${tavolin_run_packages[@]}" "${tavolin_test_packages[@]}")

tavolin_prepare_machine() {
  tavolin_install_missing
  tavolin_install_fuzz_runtime
  tavolin_ensure_locale
}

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
  local sudo
  if ! sudo=$(tavolin_root_runner); then
    tavolin_needs_root "${missing[@]}"
    return
  fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Status of a script that stopped because root must install something first (sysexits'
# EX_NOPERM): not the 127 of a command that is not there.
tavolin_status_needs_root=77

# tavolin_root_runner: prints what runs a command as root here: nothing for root, `sudo` for
# a user who has it; fails when there is neither.
tavolin_root_runner() {
  if [ "$(id -u)" -eq 0 ]; then
    echo ""
  elif command -v sudo >/dev/null 2>&1; then
    echo sudo
  else
    return 1
  fi
}

# tavolin_needs_root [PACKAGE...]: says what is missing (the packages named, and the locale
# when that is missing too) and the one command that root runs to set it up, and fails with
# tavolin_status_needs_root.
tavolin_needs_root() {
  local missing=() steps=()
  if [ $# -gt 0 ]; then
    missing+=("the Debian packages $*")
    steps+=("apt-get update && apt-get install -y --no-install-recommends $*")
  fi
  if ! tavolin_has_locale; then
    missing+=("the ja_JP.UTF-8 locale")
    steps+=("localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8")
  fi
  {
    echo "Missing: ${missing[0]}${missing[1]:+, and ${missing[1]}}."
    echo "Installing needs root, and there is no sudo here. Run this as root, then start the script again:"
    echo "  ${steps[0]}${steps[1]:+ && ${steps[1]}}"
  } >&2
  return "$tavolin_status_needs_root"
}

# libFuzzer of the clang that is installed, whatever its version: older releases ship it in
# clang's own packages, newer ones apart in libclang-rt-N-dev.
tavolin_install_fuzz_runtime() {
  tavolin_has_fuzz_runtime && return 0
  local major
  major=$(clang++ -dumpversion | cut -d. -f1)
  tavolin_install_only "libclang-rt-$major-dev"
  tavolin_has_fuzz_runtime && return 0
  echo "clang $major has no libFuzzer in $(clang++ -print-runtime-dir)" >&2
  return 1
}

tavolin_has_fuzz_runtime() {
  local dir
  dir=$(clang++ -print-runtime-dir 2>/dev/null) || return 1
  compgen -G "$dir/libclang_rt.fuzzer*.a" >/dev/null
}

# Wine maps file names to Unix ones with the C library's character set: without a generated
# ja_JP.UTF-8 locale, LC_ALL=ja_JP.UTF-8 falls back to ASCII and every name outside it
# (Japanese, emoji) fails to open.
tavolin_ensure_locale() {
  tavolin_has_locale && return 0
  local sudo
  if ! sudo=$(tavolin_root_runner); then
    tavolin_needs_root
    return
  fi
  echo "Generating the ja_JP.UTF-8 locale"
  $sudo localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8
}

# grep reads the whole list: one that stopped at the first match (-q) would leave `locale`
# writing into a closed pipe, and under pipefail a locale that is there would count as missing.
tavolin_has_locale() {
  locale -a 2>/dev/null | grep -i '^ja_JP\.utf-\?8$' >/dev/null
}
