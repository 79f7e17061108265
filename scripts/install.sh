#!/usr/bin/env bash
# Installs Tavolin for a Linux desktop, or takes it away again:
#
#   scripts/install.sh [--prefix DIR] [--exe Tavolin.exe]   install (building Tavolin if needed)
#   scripts/install.sh [--prefix DIR] --uninstall [--purge]  remove what the install put there
#
# DIR is ~/.local by default, /usr/local for root. The install puts Tavolin.exe in
# DIR/lib/tavolin, the launcher DIR/bin/tavolin, a desktop entry and the icon at 16, 32 and
# 48 pixels in the hicolor theme, and refreshes the desktop and icon caches when their tools
# exist. It notes the folders and caches it made, so that --uninstall removes exactly what
# it put there. --purge also removes the Wine prefix the launcher made for the user running it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

usage() {
  sed -n '2,11s/^# \{0,1\}//p' "$0"
}
fail() {
  printf 'install.sh: %s\n' "$@" >&2
  exit 1
}

prefix="" exe="" action=install purge=0
while [ $# -gt 0 ]; do
  case $1 in
    --prefix) [ $# -ge 2 ] || fail "--prefix needs a folder"; prefix=$2; shift ;;
    --prefix=*) prefix=${1#--prefix=} ;;
    --exe) [ $# -ge 2 ] || fail "--exe needs a file"; exe=$2; shift ;;
    --exe=*) exe=${1#--exe=} ;;
    --uninstall) action=uninstall ;;
    --purge) action=uninstall purge=1 ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; fail "unknown argument: $1" ;;
  esac
  shift
done
if [ -z "$prefix" ]; then
  if [ "$(id -u)" -eq 0 ]; then prefix=/usr/local; else prefix=$HOME/.local; fi
fi
[ -n "$prefix" ] || fail "no prefix"
prefix=$(realpath -m -- "$prefix")

# Everything the install puts in DIR, as paths below it.
launcher=bin/tavolin
program=lib/tavolin/Tavolin.exe
record=lib/tavolin/installed
entry=share/applications/tavolin.desktop
icon_sizes=(16 32 48)
icons=()
for size in "${icon_sizes[@]}"; do icons+=("share/icons/hicolor/${size}x${size}/apps/tavolin.png"); done
files=("$launcher" "$program" "$entry" "${icons[@]}" "$record")
applications=share/applications
hicolor=share/icons/hicolor
desktop_cache=$applications/mimeinfo.cache
icon_cache=$hicolor/icon-theme.cache

refresh_desktop_cache() {
  command -v update-desktop-database >/dev/null 2>&1 || return 0
  update-desktop-database -q "$prefix/$applications" 2>/dev/null || true
}
refresh_icon_cache() {
  command -v gtk-update-icon-cache >/dev/null 2>&1 || return 0
  gtk-update-icon-cache -q -t -f "$prefix/$hicolor" 2>/dev/null || true
}

# A folder still holds something besides the given cache file.
holds_more_than() {
  local dir=$1 cache=$2
  [ -n "$(find "$dir" -mindepth 1 ! -type d ! -path "$cache" -print -quit 2>/dev/null)" ]
}

# The record's lines are "dir PATH" for a folder the install made, "cache PATH" for a cache
# it made and "prefix ." when it made DIR itself. Only the folders above what the install
# puts there and the two caches can be named: a damaged record cannot make the uninstall
# remove anything else.
record_allows() {
  local kind=$1 path=$2 f
  case $kind in
    prefix) [ "$path" = . ] ;;
    cache) [ "$path" = "$desktop_cache" ] || [ "$path" = "$icon_cache" ] ;;
    dir)
      [ -n "$path" ] && [[ $path != /* && $path != *..* ]] || return 1
      for f in "${files[@]}"; do
        [[ $f == "$path"/* ]] && return 0
      done
      return 1
      ;;
    *) return 1 ;;
  esac
}

uninstall() {
  local quiet=${1:-}
  if [ ! -f "$prefix/$record" ]; then
    [ "$purge" -eq 1 ] && return 0
    fail "no Tavolin installed in $prefix (no $prefix/$record)."
  fi
  local dirs=() caches=() made_prefix=0 kind path f
  while read -r kind path; do
    record_allows "$kind" "$path" || fail "$prefix/$record names $kind '$path': not removing anything."
    case $kind in
      dir) dirs+=("$path") ;;
      cache) caches+=("$path") ;;
      prefix) made_prefix=1 ;;
    esac
  done <"$prefix/$record"
  for f in "${files[@]}"; do rm -f -- "${prefix:?}/$f"; done
  # A cache this install made goes when nothing else is left for it to describe; any other
  # is brought up to date without Tavolin.
  local made_desktop=0 made_icon=0
  for path in "${caches[@]}"; do
    [ "$path" = "$desktop_cache" ] && made_desktop=1
    [ "$path" = "$icon_cache" ] && made_icon=1
  done
  if [ -d "$prefix/$applications" ]; then
    if [ "$made_desktop" -eq 1 ] && ! holds_more_than "$prefix/$applications" "$prefix/$desktop_cache"; then
      rm -f -- "$prefix/$desktop_cache"
    elif [ -f "$prefix/$desktop_cache" ]; then
      refresh_desktop_cache
    fi
  fi
  if [ -d "$prefix/$hicolor" ]; then
    if [ "$made_icon" -eq 1 ] && ! holds_more_than "$prefix/$hicolor" "$prefix/$icon_cache"; then
      rm -f -- "$prefix/$icon_cache"
    elif [ -f "$prefix/$icon_cache" ]; then
      refresh_icon_cache
    fi
  fi
  # The deepest folders first; one that holds something new since the install stays.
  local i
  for ((i = ${#dirs[@]} - 1; i >= 0; i--)); do
    rmdir -- "$prefix/${dirs[i]}" 2>/dev/null || true
  done
  [ "$made_prefix" -eq 0 ] || [ -n "$quiet" ] || rmdir -- "$prefix" 2>/dev/null || true
  [ -n "$quiet" ] || echo "Removed Tavolin from $prefix"
}

purge_wine_prefix() {
  local wineprefix=${TAVOLIN_WINEPREFIX:-$HOME/.local/share/tavolin/wine}
  [ -d "$wineprefix" ] || return 0
  if [ ! -f "$wineprefix/.tavolin-prefix" ]; then
    echo "Left $wineprefix alone: Tavolin's launcher did not make it." >&2
    return 0
  fi
  if command -v wineserver >/dev/null 2>&1; then
    WINEPREFIX=$wineprefix wineserver -k >/dev/null 2>&1 || true
  fi
  rm -rf -- "$wineprefix"
  [ -n "${TAVOLIN_WINEPREFIX:-}" ] || rmdir -- "$HOME/.local/share/tavolin" 2>/dev/null || true
  echo "Removed the Wine prefix $wineprefix"
}

if [ "$action" = uninstall ]; then
  uninstall
  [ "$purge" -eq 0 ] || purge_wine_prefix
  exit 0
fi

# --- install

. scripts/deps.sh
stage=$(mktemp -d "${TMPDIR:-/tmp}/tavolin-install.XXXXXX")
trap 'rm -rf "$stage"' EXIT
if [ -z "$exe" ]; then
  # The program alone, in a build folder of its own without the tests (they need more
  # packages), stripped as in the release archive.
  tavolin_install_only "${tavolin_build_packages[@]}" "${tavolin_run_packages[@]}"
  cmake --preset mingw -B "$root/build/install" -DTAVOLIN_BUILD_TESTS=OFF >/dev/null
  cmake --build "$root/build/install" --target Tavolin -j "${TAVOLIN_JOBS:-$(nproc)}"
  cmake --install "$root/build/install" --strip --prefix "$stage/program" >/dev/null
  exe=$stage/program/Tavolin.exe
else
  tavolin_install_only python3 "${tavolin_run_packages[@]}"
fi
tavolin_ensure_locale
[ -f "$exe" ] || fail "$exe: no such file."
[ -d "$(dirname "$prefix")" ] || fail "$(dirname "$prefix") does not exist: make it first, or choose another prefix."
exe=$(realpath -- "$exe")

# Installing again replaces the earlier install, so the record stays true; a DIR that the
# first install made stays noted as made by it.
made_prefix=0
if [ -f "$prefix/$record" ]; then
  ! grep -qx 'prefix \.' "$prefix/$record" || made_prefix=1
  uninstall quiet
fi
for f in "${files[@]}"; do
  [ ! -e "$prefix/$f" ] || fail "$prefix/$f exists, and no install of Tavolin put it there: not replacing it."
done

made_dirs=() made_caches=() put_files=()
# Whatever a failed install put in DIR is taken away again.
finish() {
  local status=$? i
  if [ "$status" -ne 0 ]; then
    for f in "${put_files[@]}"; do rm -f -- "$prefix/$f"; done
    for path in "${made_caches[@]}"; do rm -f -- "$prefix/$path"; done
    for ((i = ${#made_dirs[@]} - 1; i >= 0; i--)); do rmdir -- "$prefix/${made_dirs[i]}" 2>/dev/null || true; done
    [ "$made_prefix" -eq 0 ] || rmdir -- "$prefix" 2>/dev/null || true
    echo "install.sh: nothing installed." >&2
  fi
  rm -rf "$stage"
}
trap finish EXIT

# make_dir PATH: makes PATH below DIR a folder at a time, noting each one made.
make_dir() {
  local path=$1 part="" component
  local IFS=/
  for component in $path; do
    part=${part:+$part/}$component
    if [ ! -d "$prefix/$part" ]; then
      mkdir -- "$prefix/$part"
      made_dirs+=("$part")
    fi
  done
}
# put FILE MODE PATH: installs FILE as PATH below DIR.
put() {
  make_dir "$(dirname "$3")"
  install -m "$2" -- "$1" "$prefix/$3"
  put_files+=("$3")
}

if [ ! -d "$prefix" ]; then
  mkdir -- "$prefix"
  made_prefix=1
fi

for size in "${icon_sizes[@]}"; do
  python3 resources/make_icon.py --png "$size" "$stage/tavolin-$size.png"
done
put "$exe" 644 "$program"
put packaging/linux/tavolin 755 "$launcher"
put packaging/linux/tavolin.desktop 644 "$entry"
for i in "${!icon_sizes[@]}"; do
  put "$stage/tavolin-${icon_sizes[i]}.png" 644 "${icons[i]}"
done

if [ ! -e "$prefix/$desktop_cache" ]; then
  refresh_desktop_cache
  [ ! -e "$prefix/$desktop_cache" ] || made_caches+=("$desktop_cache")
else
  refresh_desktop_cache
fi
if [ ! -e "$prefix/$icon_cache" ]; then
  refresh_icon_cache
  [ ! -e "$prefix/$icon_cache" ] || made_caches+=("$icon_cache")
else
  refresh_icon_cache
fi

{
  [ "$made_prefix" -eq 0 ] || echo "prefix ."
  for path in "${made_dirs[@]}"; do echo "dir $path"; done
  for path in "${made_caches[@]}"; do echo "cache $path"; done
} >"$stage/installed"
install -m 644 -- "$stage/installed" "$prefix/$record"
put_files+=("$record")

echo "Installed Tavolin in $prefix: run $prefix/bin/tavolin [FILE], or open a file with Tavolin."
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) echo "Note: $prefix/bin is not on PATH; the desktop entry starts 'tavolin' from PATH." >&2 ;;
esac
