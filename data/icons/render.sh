#!/usr/bin/env bash
# data/icons/render.sh: draws the theme's PNG icons again, one folder a size, after a change
# to the picture: the 16-pixel one from virelo-16.svg, drawn on its own grid, the others
# from virelo.svg. rsvg-convert is Debian's librsvg2-bin.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
  picture=virelo.svg
  [ "$size" -gt 16 ] || picture=virelo-16.svg
  mkdir -p "${size}x${size}"
  rsvg-convert --width "$size" --height "$size" "$picture" --output "${size}x${size}/virelo.png"
done
