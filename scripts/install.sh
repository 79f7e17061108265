#!/usr/bin/env bash
# Installs Tavolin for a Linux desktop, or takes it away again:
#
#   scripts/install.sh [--prefix DIR] [--exe Tavolin.exe]   install (building Tavolin if needed)
#   scripts/install.sh [--prefix DIR] --uninstall [--purge]  remove what the install put there
#
# DIR is ~/.local by default, /usr/local for root. The install puts in DIR what the install
# rule (cmake/TavolinInstall.cmake) gives: Tavolin.exe in DIR/lib/tavolin, the launcher
# DIR/bin/tavolin, a desktop entry that starts it by its full path, the icons and the notices.
# It refreshes the icon cache where one exists and the desktop cache, and notes the files and
# folders it made, so that --uninstall removes exactly what it put there. --purge also removes
# the Wine prefix the launcher made for the user running it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

usage() {
  sed -n '2,12s/^# \{0,1\}//p' "$0"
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

# A name as the shell would write it, so that blanks, line breaks and backslashes show.
quoted() { printf '%q' "$1"; }
# Output of a command, every character of it but the one line break it ends with.
exactly() {
  local out
  out=$("$@" && printf x) || return 1
  out=${out%x}
  printf '%s' "${out%$'\n'}"
}
canonical() { exactly realpath -m -- "$1"; }

# DIR is used exactly as given, or refused: a desktop entry cannot name a launcher whose
# path holds a line break.
[[ $prefix != *[[:cntrl:]]* ]] ||
  fail "the prefix $(quoted "$prefix") holds a control character (a line break, a tab): choose another."
prefix=$(canonical "$prefix")

# The install's record, below DIR; the files it lists are the install rule's.
record=lib/tavolin/installed
files=()
applications=share/applications
hicolor=share/icons/hicolor
desktop_cache=$applications/mimeinfo.cache
icon_cache=$hicolor/icon-theme.cache

# The icon cache is only ever refreshed: one made where there was none would hide every
# icon that another program puts there later, until someone refreshed it again. The desktop
# cache is made when missing: GIO finds the programs for a file type in a folder only
# through it, so without it no entry there is offered, now or later.
refresh_desktop_cache() {
  command -v update-desktop-database >/dev/null 2>&1 || return 0
  update-desktop-database -q "$prefix/$applications" 2>/dev/null || true
}
refresh_icon_cache() {
  [ -f "$prefix/$icon_cache" ] || return 0
  command -v gtk-update-icon-cache >/dev/null 2>&1 || return 0
  gtk-update-icon-cache -q -t -f "$prefix/$hicolor" 2>/dev/null || true
}

# A folder still holds something besides the given cache file (-H: a folder that is a link
# the install found there is looked into, not taken for empty).
holds_more_than() {
  local dir=$1 cache=$2 found
  while IFS= read -r -d '' found; do
    [ "$found" = "$cache" ] || return 0
  done < <(find -H "$dir" -mindepth 1 ! -type d -print0 2>/dev/null)
  return 1
}

# A file the record may name: one of Tavolin's by its name (a folder or file called tavolin,
# or tavolin.something), as every file of the install rule is.
tavolins() {
  local path=$1 component
  [ -n "$path" ] && [[ $path != /* && $path != *..* && $path != *//* && $path != */ ]] || return 1
  local IFS=/
  for component in $path; do
    [[ $component == tavolin || $component == tavolin.* ]] && return 0
  done
  return 1
}

# A folder the record may name: one above what the install puts there.
above_installed() {
  local path=$1 f
  [ -n "$path" ] && [[ $path != /* && $path != *..* && $path != *//* ]] || return 1
  for f in "${files[@]}"; do
    [[ $f == "$path"/* ]] && return 0
  done
  return 1
}

# The record's lines are "file PATH" for a file the install put there, "dir PATH" for a
# folder the install made, "link PATH TARGET" for a
# folder that was a symbolic link to TARGET when the install went through it, "prefix ."
# when it made DIR itself, and "cache PATH" for a cache it made (earlier installs made the
# icon cache too, when it was missing).
# Only the folders above what the install puts there and the two caches can be named: a
# damaged record cannot make the uninstall remove anything else.
record_allows() {
  local kind=$1 path=$2
  case $kind in
    prefix) [ "$path" = . ] ;;
    file) tavolins "$path" ;;
    cache) [ "$path" = "$desktop_cache" ] || [ "$path" = "$icon_cache" ] ;;
    dir) above_installed "$path" ;;
    link) above_installed "${path%% *}" && [[ $path == *" /"* ]] ;;
    *) return 1 ;;
  esac
}

# Every path the uninstall removes is resolved a folder at a time: it is refused when a
# folder on the way is a symbolic link that was not there, to the same place, at the
# install, or when it is itself a link; the files a link points to are not the install's.
links=()
resolves_inside() {
  local path=$1 part="" component link
  local IFS=/
  for component in $path; do
    part=${part:+$part/}$component
    [ -L "$prefix/$part" ] || continue
    for link in "${links[@]}"; do
      if [ "${link%% *}" = "$part" ] && [ "$part" != "$path" ] &&
        [ "$(canonical "$prefix/$part")" = "${link#* }" ]; then
        continue 2
      fi
    done
    refuse_uninstall "$prefix/$part is a symbolic link to $(canonical "$prefix/$part"), which the install did not go through"
  done
}
refuse_uninstall() {
  fail "$1: not removing anything." "Remove the files yourself, or put back what the install made."
}

# uninstall [quiet]: checks the whole record and every path first, then removes the files
# and the caches the install made; uninstall_folders then removes the folders it made.
dirs=() installed=0 recorded_prefix=0
uninstall() {
  local quiet=${1:-}
  if [ ! -f "$prefix/$record" ] || [ -L "$prefix/$record" ]; then
    [ "$purge" -eq 1 ] && return 0
    fail "no Tavolin installed in $prefix (no $prefix/$record)."
  fi
  installed=1
  local caches=() kind path f lines=()
  while IFS= read -r kind; do lines+=("$kind"); done <"$prefix/$record"
  for f in "${lines[@]}"; do
    [[ $f == "file "* ]] && files+=("${f#file }")
  done
  # Records written before the install rule listed no files: those installs put these.
  if [ ${#files[@]} -eq 0 ]; then
    files=(bin/tavolin lib/tavolin/Tavolin.exe share/applications/tavolin.desktop)
    for f in 16 20 24 32 40 48 64 128 256; do files+=("share/icons/hicolor/${f}x$f/apps/tavolin.png"); done
  fi
  files+=("$record")
  for f in "${lines[@]}"; do
    kind=${f%% *} path=${f#* }
    [[ $f == *" "* && $kind$path != *[[:cntrl:]]* ]] && record_allows "$kind" "$path" ||
      fail "$prefix/$record names $(quoted "$kind") $(quoted "$path"): not removing anything."
    case $kind in
      dir) dirs+=("$path") ;;
      link) links+=("$path") ;;
      cache) caches+=("$path") ;;
      prefix) recorded_prefix=1 ;;
    esac
  done
  for f in "${files[@]}" "$desktop_cache" "$icon_cache"; do resolves_inside "$f"; done
  for f in "${dirs[@]}"; do resolves_inside "$f"; done
  for f in "${files[@]}"; do
    if [ -e "$prefix/$f" ] && [ ! -f "$prefix/$f" ]; then
      refuse_uninstall "$prefix/$f is not a file the install put there"
    fi
  done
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
  [ -n "$quiet" ] || echo "Removed Tavolin from $prefix"
}

# The deepest folders first; one that holds something new since the install stays.
uninstall_folders() {
  local quiet=${1:-} i
  for ((i = ${#dirs[@]} - 1; i >= 0; i--)); do
    rmdir -- "$prefix/${dirs[i]}" 2>/dev/null || true
  done
  [ "$recorded_prefix" -eq 0 ] || [ -n "$quiet" ] || rmdir -- "$prefix" 2>/dev/null || true
}

# What a Wine prefix holds at its top; anything else there is someone's own.
wine_prefix_names=(.tavolin-prefix .update-timestamp dosdevices drive_c system.reg user.reg userdef.reg wineserver)

# Why a Wine prefix at DIR is not the launcher's to remove, or nothing when it is: a link on
# the way to it (or DIR a link), no marker of the launcher's, or a name at its top that
# neither Wine nor Tavolin put there.
not_the_launchers() {
  local dir=$1 part="" component name foreign=() components
  IFS=/ read -ra components <<<"${dir#/}"
  for component in "${components[@]}"; do
    part=$part/$component
    if [ -L "$part" ]; then
      echo "$part is a symbolic link (to $(canonical "$part"))"
      return 0
    fi
  done
  if [ ! -d "$dir" ]; then
    echo "it is not a folder the launcher made"
  elif [ ! -f "$dir/.tavolin-prefix" ] || [ -L "$dir/.tavolin-prefix" ]; then
    echo "Tavolin's launcher did not make it"
  else
    while IFS= read -r -d '' name; do
      name=${name##*/}
      [[ " ${wine_prefix_names[*]} " == *" $name "* ]] || foreign+=("$(quoted "$name")")
    done < <(find "$dir" -mindepth 1 -maxdepth 1 -print0)
    [ ${#foreign[@]} -eq 0 ] ||
      echo "it holds ${foreign[*]:0:5}, which neither Wine nor Tavolin put there"
  fi
}

# Removes the launcher's prefix only when its marker says the launcher made it and nothing
# but Wine's own files is at its top, then the folders above it that the launcher made,
# once empty; says what it removed and what it left, and why. What is removed is exactly what
# was checked: the prefix is first moved into a folder of the purge's own beside it (a rename
# takes the folder itself, or a link put in its place, never what a link points to), checked
# again there, and only then removed; rm goes into no link it meets inside.
purge_wine_prefix() {
  local wineprefix=${TAVOLIN_WINEPREFIX:-$HOME/.local/share/tavolin/wine} folders=() line why aside
  [[ $wineprefix != *[[:cntrl:]]* ]] || {
    echo "Left $(quoted "$wineprefix") alone: Tavolin's launcher makes no prefix by that name." >&2
    return 0
  }
  case $wineprefix in /*) ;; *) wineprefix=$PWD/$wineprefix ;; esac
  while [[ $wineprefix == */ && $wineprefix != / ]]; do wineprefix=${wineprefix%/}; done
  [ -e "$wineprefix" ] || [ -L "$wineprefix" ] || return 0
  why=$(not_the_launchers "$wineprefix")
  if [ -n "$why" ]; then
    echo "Left $wineprefix alone: $why." >&2
    return 0
  fi
  while IFS= read -r line; do
    [[ $line == "made /"* && $line != *..* && $line != *//* ]] || continue
    [[ $wineprefix == "${line#made }"/* ]] && folders+=("${line#made }")
  done <"$wineprefix/.tavolin-prefix"
  if [ ${#folders[@]} -eq 0 ] && [ -z "${TAVOLIN_WINEPREFIX:-}" ]; then
    folders=("$HOME/.local/share/tavolin") # an earlier launcher made this one and noted none
  fi
  if command -v wineserver >/dev/null 2>&1; then
    WINEPREFIX=$wineprefix wineserver -k >/dev/null 2>&1 || true
  fi
  aside=$(mktemp -d "${wineprefix%/*}/.tavolin-purge.XXXXXX") || {
    echo "Left $wineprefix alone: no folder could be made beside it to remove it from." >&2
    return 0
  }
  if ! mv -T -- "$wineprefix" "$aside/prefix" 2>/dev/null; then
    rmdir -- "$aside"
    echo "Left $wineprefix alone: it could not be moved aside to be removed." >&2
    return 0
  fi
  why=$(not_the_launchers "$aside/prefix")
  if [ -n "$why" ]; then
    mv -T -n -- "$aside/prefix" "$wineprefix" 2>/dev/null || true
    rmdir -- "$aside" 2>/dev/null || true
    echo "Left $wineprefix alone: it changed while it was checked (moved aside, $why)." >&2
    [ ! -e "$aside" ] || echo "It could not be put back: it is $aside/prefix now." >&2
    return 0
  fi
  rm -rf -- "$aside"
  echo "Removed the Wine prefix $wineprefix"
  local i
  for ((i = ${#folders[@]} - 1; i >= 0; i--)); do
    if [ -d "${folders[i]}" ] && [ ! -L "${folders[i]}" ] && rmdir -- "${folders[i]}" 2>/dev/null; then
      echo "Removed the empty folder ${folders[i]}, which the launcher made"
    fi
  done
}

if [ "$action" = uninstall ]; then
  uninstall
  [ "$purge" -eq 0 ] || purge_wine_prefix
  [ "$installed" -eq 0 ] || uninstall_folders
  exit 0
fi

# --- install

. scripts/deps.sh
[ -z "$exe" ] || [ -f "$exe" ] || fail "$exe: no such file."
[ -d "${prefix%/*}/" ] || fail "${prefix%/*} does not exist: make it first, or choose another prefix."
stage=$(mktemp -d "${TMPDIR:-/tmp}/tavolin-install.XXXXXX")
trap 'rm -rf "$stage"' EXIT
jobs=${TAVOLIN_JOBS:-$(nproc)}
if [ -z "$exe" ]; then
  # The program alone, in a build folder of its own without the tests (they need more
  # packages), stripped as in the release archive.
  tavolin_install_only "${tavolin_build_packages[@]}" "${tavolin_run_packages[@]}"
  build=$root/build/install
  cmake --preset mingw -B "$build" -DTAVOLIN_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target Tavolin tavolin_install_files -j "$jobs"
  strip=(--strip)
else
  # The same install rule around the given program (packaging/linux/CMakeLists.txt); the
  # notices come from beside it (the release archive's) or from the MinGW-w64 packages.
  exe=$(realpath -- "$exe")
  notices=()
  [ -f "${exe%/*}/THIRD-PARTY-NOTICES.txt" ] || notices=(mingw-w64-x86-64-dev gcc-mingw-w64-base libz-mingw-w64-dev)
  tavolin_install_only cmake ninja-build python3 "${notices[@]}" "${tavolin_run_packages[@]}"
  build=$stage/build
  cmake -S packaging/linux -B "$build" -G Ninja -DTAVOLIN_INSTALL_EXE="$exe" >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  strip=()
fi
tavolin_ensure_locale
# Staged first, then put in DIR a file at a time: the record notes what went where, and CMake
# would take a backslash or a semicolon in DIR for a separator.
for component in linux linux-doc; do
  TAVOLIN_ENTRY_PREFIX=$prefix cmake --install "$build" "${strip[@]}" --prefix "$stage/program" \
    --component "$component" >/dev/null
done
staged=()
while IFS= read -r -d '' f; do staged+=("${f#"$stage/program/"}"); done < <(
  find "$stage/program" -type f -print0 | sort -z)
[ ${#staged[@]} -gt 0 ] || fail "the install rule gave no files."

# Installing again replaces the earlier install, so the record stays true; a DIR that the
# first install made stays noted as made by it.
made_prefix=0
if [ -f "$prefix/$record" ]; then
  ! grep -qx 'prefix \.' "$prefix/$record" || made_prefix=1
  uninstall quiet
  uninstall_folders quiet
fi
files=("${staged[@]}" "$record")
for f in "${files[@]}"; do
  tavolins "$f" || fail "the install rule gives $(quoted "$f"), which is not named as Tavolin's."
  [ ! -e "$prefix/$f" ] || fail "$prefix/$f exists, and no install of Tavolin put it there: not replacing it."
done

made_dirs=() made_caches=() put_files=() seen_links=()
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

# make_dir PATH: makes PATH below DIR a folder at a time, noting each one made and each
# that is a symbolic link already (a user's own layout, which the uninstall may go through
# as long as it still points to the same place).
make_dir() {
  local path=$1 part="" component
  local IFS=/
  for component in $path; do
    part=${part:+$part/}$component
    if [ -L "$prefix/$part" ]; then
      [[ " ${seen_links[*]} " == *" $part "* ]] || seen_links+=("$part")
    fi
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

for f in "${staged[@]}"; do
  put "$stage/program/$f" "$(stat -c %a -- "$stage/program/$f")" "$f"
done

if [ ! -e "$prefix/$desktop_cache" ]; then
  refresh_desktop_cache
  [ ! -e "$prefix/$desktop_cache" ] || made_caches+=("$desktop_cache")
else
  refresh_desktop_cache
fi
refresh_icon_cache

{
  [ "$made_prefix" -eq 0 ] || echo "prefix ."
  for path in "${staged[@]}"; do echo "file $path"; done
  for path in "${made_dirs[@]}"; do echo "dir $path"; done
  for path in "${made_caches[@]}"; do echo "cache $path"; done
  for path in "${seen_links[@]}"; do echo "link $path $(canonical "$prefix/$path")"; done
} >"$stage/installed"
install -m 644 -- "$stage/installed" "$prefix/$record"
put_files+=("$record")

echo "Installed Tavolin in $prefix: open a file with Tavolin, or run $prefix/bin/tavolin [FILE]."
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) echo "Note: $prefix/bin is not on PATH (yet): type $prefix/bin/tavolin, or add it." >&2 ;;
esac
