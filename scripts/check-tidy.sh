#!/usr/bin/env bash
# Runs clang-tidy over Virelo's own C++ files with the compile commands of a build folder;
# any finding fails.
#   scripts/check-tidy.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?the build folder with compile_commands.json}
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "^$here/(src|tests|bench)/" 2>/dev/null |
  grep -E "(warning|error):" && exit 1
exit 0
