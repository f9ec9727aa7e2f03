#!/usr/bin/env bash
# Builds Virelo and starts it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# The window needs a display; without one, say so before a minute of installing and building.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "play: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set);" \
    "run it in a desktop session" >&2
  exit 1
fi
"$here/scripts/install-deps.sh" run
"$here/scripts/build-play.sh"
exec "$here/build/play/virelo"
