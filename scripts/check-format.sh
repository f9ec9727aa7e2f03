#!/usr/bin/env bash
# Fails when a C++ file of Virelo's own is not formatted as .clang-format says.
set -euo pipefail
cd "$(dirname "$0")/.."
files=$(find src tests bench \( -name '*.cpp' -o -name '*.h' \) | wc -l)
find src tests bench \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 -P "$(nproc)" -n 16 clang-format --dry-run --Werror
echo "format: $files files as .clang-format says"
