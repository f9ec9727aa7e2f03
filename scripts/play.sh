#!/usr/bin/env bash
# Builds Virelo and starts it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" run
cmake -S "$here" -B "$here/build/play" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVIRELO_TESTS=OFF >/dev/null
cmake --build "$here/build/play"
exec "$here/build/play/virelo"
