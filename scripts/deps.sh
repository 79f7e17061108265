# Sourced by every script: tavolin_prepare_machine installs the Debian packages that are
# missing and generates the locale Wine needs, the one step each script starts with.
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
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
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
  locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$' && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Generating the ja_JP.UTF-8 locale"
  $sudo localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8
}
