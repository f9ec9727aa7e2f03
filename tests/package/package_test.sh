#!/usr/bin/env bash
# package_test.sh BUILD SOURCE: makes the Debian package of the build, unpacks it, checks
# its files and fields, and starts the unpacked program to see that it finds its data
# files beside it; with genmidi.txt taken away the same program must fail with status 1.
set -euo pipefail
build=$1
source "$2/scripts/private-desktop.sh"
work=$(mktemp -d)
trap 'desktop_stop; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log") || fail "cpack: $(cat "$work/cpack.log")"
deb=$(echo "$work"/out/virelo_1.0_*.deb)
[ -f "$deb" ] || fail "no package in $work/out"
dpkg-deb -x "$deb" "$work/root"

expected="./usr/bin/virelo
./usr/lib/virelo/genmidi.txt
./usr/lib/virelo/haap.txt
./usr/lib/virelo/virelo
./usr/share/applications/virelo.desktop
./usr/share/pixmaps/virelo.xpm"
files=$(cd "$work/root" && find . ! -type d | sort)
[ "$files" = "$expected" ] || fail "the package holds"$'\n'"$files"
[ "$(readlink "$work/root/usr/bin/virelo")" = ../lib/virelo/virelo ] ||
  fail "usr/bin/virelo is not a link to the program"

while read -r field value; do
  [ "$(dpkg-deb -f "$deb" "$field")" = "$value" ] || fail "$field: $(dpkg-deb -f "$deb" "$field")"
done <<'FIELDS'
Package virelo
Version 1.0
Section sound
Recommends fluid-soundfont-gm | sf2-soundfont-gm
FIELDS
[ -n "$(dpkg-deb -f "$deb" Depends)" ] || fail "no Depends from dpkg-shlibdeps"

# What became of the program: "shown" once its main window is up, else how it ended.
outcome() {
  "$1" >>"$work/program.log" 2>&1 &
  local pid=$! shown="" status=0
  desktop_main_window "$pid" 10 >/dev/null && shown=yes
  kill "$pid" 2>/dev/null || true
  wait "$pid" || status=$?
  if [ -n "$shown" ]; then echo shown; else echo "status $status"; fi
}

desktop_start "$work/desktop"
result=$(outcome "$work/root/usr/bin/virelo")
[ "$result" = shown ] || fail "the unpacked program: $result"
cp -a "$work/root" "$work/bare"
rm "$work/bare/usr/lib/virelo/genmidi.txt"
result=$(outcome "$work/bare/usr/bin/virelo")
[ "$result" = "status 1" ] || fail "the program without genmidi.txt: $result"
echo "package $(basename "$deb"): files, fields and start-up as expected"
