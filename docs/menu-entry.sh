#!/usr/bin/env bash
# docs/menu-entry.sh BUILD: takes docs/menu-entry.png, Virelo's entry in an application
# menu (rofi's) above its theme icon at every size, on a private display, from the Debian
# package that cpack makes in the build folder BUILD (it builds what is not yet built).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?"usage: docs/menu-entry.sh BUILD, a folder configured with cmake"}
"$here/scripts/install-deps.sh" test docs

source "$here/scripts/private-desktop.sh"
work=$(mktemp -d)
menu=""
trap '[ -z "$menu" ] || kill "$menu" 2>/dev/null; desktop_stop; rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log")
dpkg-deb -x "$(echo "$work"/out/virelo_1.0_*.deb)" "$work/root"
desktop_start "$work"

# The menu finds the package's desktop entry and icons beside the system's, shows them as
# a Chinese desktop would, and reads no one's own settings.
background='#fdf6e3'
LANGUAGE=zh_CN HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
  XDG_CACHE_HOME="$work/home/cache" XDG_DATA_DIRS="$work/root/usr/share:/usr/share" \
  rofi -show drun -show-icons -filter 钢琴 -drun-display-format '{name} — {generic}' \
  -theme-str "window { width: 420px; background-color: $background; }
              listview { lines: 1; } element { padding: 6px; } element-icon { size: 48px; }" \
  >"$work/menu.log" 2>&1 &
menu=$!
window=""
for _ in $(seq 50); do
  window=$(xdotool search --onlyvisible --pid "$menu" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || {
  echo "the menu did not show:" >&2
  cat "$work/menu.log" >&2
  exit 1
}
sleep 1 # for its first paint
import -window "$window" "$work/menu.png"

# Each installed size at its own pixels, its size beneath it, side by side.
tiles=()
for size in 16 32 48 64 128 256; do
  convert -background "$background" -fill '#586e75' -font DejaVu-Sans -pointsize 14 \
    "$work/root/usr/share/icons/hicolor/${size}x${size}/apps/virelo.png" \
    label:"${size}×${size}" -gravity center -append -bordercolor "$background" -border 10x14 \
    "$work/tile-$size.png"
  tiles+=("$work/tile-$size.png")
done
convert -background "$background" "${tiles[@]}" -gravity south +append "$work/sizes.png"
convert -background "$background" "$work/menu.png" "$work/sizes.png" -gravity center -append \
  -bordercolor "$background" -border 12 -strip "$here/docs/menu-entry.png"
echo "docs/menu-entry.png: $(identify -format '%wx%h' "$here/docs/menu-entry.png"), $(stat -c %s "$here/docs/menu-entry.png") bytes"
