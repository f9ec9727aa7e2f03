#!/usr/bin/env bash
# data/icons/render.sh: draws the theme's PNG icons from virelo.svg again, one folder a
# size, after a change to the picture. rsvg-convert is Debian's librsvg2-bin.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
  mkdir -p "${size}x${size}"
  rsvg-convert --width "$size" --height "$size" virelo.svg --output "${size}x${size}/virelo.png"
done
