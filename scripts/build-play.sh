#!/usr/bin/env bash
# Builds the program as the play and install commands use it: a Release build without the
# tests, in build/play.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$here" -B "$here/build/play" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVIRELO_TESTS=OFF >/dev/null
cmake --build "$here/build/play"
