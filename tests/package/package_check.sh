#!/usr/bin/env bash
# package_check.sh CHECK BUILD SOURCE: one check of the Debian package of BUILD.
#   make      makes the package with cpack and unpacks it, in BUILD/package-test
#   files     the files it holds and its control fields
#   start     the unpacked program finds its data files beside it; without genmidi.txt it
#             ends with status 1
#   icons     the menu's icon is there at every size, and each PNG has its size
#   manual    the manual page renders without a warning and covers what it must
#   metainfo  the AppStream metadata passes the validator
#   lintian   Debian's checker finds no error and no warning
set -euo pipefail
check=$1
build=$2
source=$3
work=$build/package-test
root=$work/root

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

package() { echo "$work"/out/virelo_1.0_*.deb; }

check_make() {
  rm -rf "$work"
  mkdir -p "$work"
  (cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log") || fail "cpack: $(cat "$work/cpack.log")"
  [ -f "$(package)" ] || fail "no package in $work/out"
  dpkg-deb -x "$(package)" "$root"
  echo "made $(package)"
}

check_files() {
  local expected files size
  expected="./usr/bin/virelo
./usr/lib/virelo/genmidi.txt
./usr/lib/virelo/haap.txt
./usr/lib/virelo/virelo
./usr/share/applications/virelo.desktop"
  for size in 16 32 48 64 128 256; do
    expected+=$'\n'"./usr/share/icons/hicolor/${size}x${size}/apps/virelo.png"
  done
  expected+="
./usr/share/doc/virelo/changelog.gz
./usr/share/doc/virelo/copyright
./usr/share/icons/hicolor/scalable/apps/virelo.svg
./usr/share/man/man1/virelo.1.gz
./usr/share/metainfo/example.c_seed_099dbedc.virelo.metainfo.xml"
  expected=$(sort <<<"$expected")
  files=$(cd "$root" && find . ! -type d | sort)
  [ "$files" = "$expected" ] || fail "the package holds"$'\n'"$files"
  [ "$(readlink "$root/usr/bin/virelo")" = ../lib/virelo/virelo ] ||
    fail "usr/bin/virelo is not a link to the program"

  local field value
  while read -r field value; do
    [ "$(dpkg-deb -f "$(package)" "$field")" = "$value" ] ||
      fail "$field: $(dpkg-deb -f "$(package)" "$field")"
  done <<'FIELDS'
Package virelo
Version 1.0
Section sound
Maintainer Virelo maintainers <maintainers@users.noreply.c-seed-099dbedc.example>
Recommends fluid-soundfont-gm | sf2-soundfont-gm, qt6-wayland
FIELDS
  [ -n "$(dpkg-deb -f "$(package)" Depends)" ] || fail "no Depends from dpkg-shlibdeps"
  echo "files and fields as expected"
}

# What became of the program: "shown" once its main window is up, else how it ended. The
# limit is generous for a loaded machine; a window that shows ends the wait at once.
outcome() {
  "$1" >>"$scratch/program.log" 2>&1 &
  local pid=$! shown="" status=0
  desktop_main_window "$pid" 30 >/dev/null && shown=yes
  kill "$pid" 2>/dev/null || true
  wait "$pid" || status=$?
  if [ -n "$shown" ]; then echo shown; else echo "status $status"; fi
}

check_start() {
  source "$source/scripts/private-desktop.sh"
  scratch=$(mktemp -d)
  trap 'desktop_stop; rm -rf "$scratch"' EXIT
  desktop_start "$scratch/desktop"
  local result
  result=$(outcome "$root/usr/bin/virelo")
  [ "$result" = shown ] || fail "the unpacked program: $result"$'\n'"$(cat "$scratch/program.log")"
  cp -a "$root" "$scratch/bare"
  rm "$scratch/bare/usr/lib/virelo/genmidi.txt"
  result=$(outcome "$scratch/bare/usr/bin/virelo")
  [ "$result" = "status 1" ] || fail "the program without genmidi.txt: $result"
  echo "the unpacked program starts, and ends with status 1 without genmidi.txt"
}

# A PNG file opens with its 8-byte signature and then the IHDR chunk: its length, its type
# and the width and height as 32-bit big-endian numbers. Prints "WIDTH HEIGHT".
png_size() {
  local head
  head=$(od -An -v -tx1 -N24 "$1" | tr -d ' \n')
  [ "${head:0:16}" = 89504e470d0a1a0a ] && [ "${head:24:8}" = 49484452 ] || return 1
  echo "$((16#${head:32:8})) $((16#${head:40:8}))"
}

check_icons() {
  local name size icon
  # The name the menu looks up is the one the desktop entry gives.
  name=$(sed -n 's/^Icon=//p' "$root/usr/share/applications/virelo.desktop")
  [ -n "$name" ] || fail "the desktop entry names no icon"
  for size in 16 32 48 64 128 256; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/$name.png
    [ -f "$icon" ] || fail "no ${size}x${size} icon $name.png"
    [ "$(png_size "$icon")" = "$size $size" ] ||
      fail "${size}x${size}/apps/$name.png is not a PNG of that size: $(png_size "$icon" || file -b "$icon")"
  done
  icon=$root/usr/share/icons/hicolor/scalable/apps/$name.svg
  [ -f "$icon" ] || fail "no scalable icon $name.svg"
  rsvg-convert "$icon" >"$work/scalable.png" || fail "the scalable icon does not render"
  echo "icon $name: every size present and of its size, the scalable one renders"
}

check_manual() {
  local page=$root/usr/share/man/man1/virelo.1.gz warnings text item
  [ -f "$page" ] || fail "no manual page"
  # man's own warnings, asked for as Debian's checker asks for them.
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || fail "man failed: $warnings"
  [ -z "$warnings" ] || fail "man warns:"$'\n'"$warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>&1)
  while read -r item; do
    grep -qF -- "$item" <<<"$text" || fail "the manual page does not mention $item"
  done <<'ITEMS'
EXIT STATUS
ENVIRONMENT
genmidi.txt
haap.txt
VIRELO_MIDI_PORT
VIRELO_AUDIO_PERIOD
~/.config/Virelo/Virelo.conf
消音板
演奏家Tarv
ITEMS
  echo "the manual page renders without a warning"
}

check_metainfo() {
  local metainfo
  metainfo=$(echo "$root"/usr/share/metainfo/*.metainfo.xml)
  [ -f "$metainfo" ] || fail "no AppStream metadata"
  # --no-net: the screenshot's address is not fetched, as no test goes on the network. The
  # one note it gives is that it does not know the top-level domain of the id.
  appstreamcli validate --pedantic --no-net "$metainfo" || fail "appstreamcli finds fault"
  # The whole tree as a software centre reads it: the desktop entry it launches is there,
  # and that entry has what a software centre needs.
  appstreamcli validate-tree --pedantic --no-net "$root" ||
    fail "appstreamcli finds fault in the installed tree"
}

check_lintian() {
  # A finding of any kind is shown; only errors and warnings fail the check.
  lintian --display-info --display-experimental --pedantic --fail-on error,warning "$(package)" 2>&1 ||
    fail "lintian finds errors or warnings"
  echo "lintian: no error, no warning"
}

case $check in
  make | files | start | icons | manual | metainfo | lintian) "check_$check" ;;
  *) fail "no check called '$check'" ;;
esac
