#!/usr/bin/env bash
# Runs clang-tidy over Virelo's own C++ files with the compile commands of a build folder;
# any finding fails.
#   scripts/check-tidy.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?the build folder with compile_commands.json}
# run-clang-tidy's own status says little (clang-tidy 19's is non-zero on any finding,
# clang-tidy 14's is not), so the findings are read from its report.
findings=$(run-clang-tidy -quiet -p "$build" -j "$(nproc)" "^$here/(src|tests|bench)/" 2>/dev/null |
  grep -E "(warning|error):" || true)
[ -z "$findings" ] || { echo "$findings"; exit 1; }
