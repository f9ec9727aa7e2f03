#!/usr/bin/env bash
# scripts/screenshot.sh [BUILD]: takes docs/virelo.png, the README's picture of the window,
# from the real program on a private display with a private sound server. It builds the
# program in BUILD, or in build/screenshot when no folder is given.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" test docs
build=${1:-$here/build/screenshot}
[ -f "$build/CMakeCache.txt" ] ||
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIRELO_TESTS=OFF >/dev/null
cmake --build "$build" --target virelo

source "$here/scripts/private-desktop.sh"
work=$(mktemp -d)
program=""
trap '[ -z "$program" ] || kill "$program" 2>/dev/null; desktop_stop; rm -rf "$work"' EXIT
desktop_start "$work"

# The picture shows the piano as it starts: the built-in synthesizer, no one's settings.
env -u VIRELO_MIDI_PORT XDG_CONFIG_HOME="$work/config" "$build/virelo" >"$work/program.log" 2>&1 &
program=$!
window=$(desktop_main_window "$program" 15) || {
  echo "the window did not show:" >&2
  cat "$work/program.log" >&2
  exit 1
}
sleep 1  # for its first paint
import -window "$window" "$work/window.png"
mkdir -p "$here/docs"
# A few shades are enough for a window of flat colours; without dithering the edges stay
# clean and the file small.
convert "$work/window.png" -strip +dither -colors 48 "PNG8:$here/docs/virelo.png"
echo "docs/virelo.png: $(identify -format '%wx%h' "$here/docs/virelo.png"), $(stat -c %s "$here/docs/virelo.png") bytes"
