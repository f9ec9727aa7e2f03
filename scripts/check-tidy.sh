#!/usr/bin/env bash
# Runs clang-tidy over Virelo's own C++ files with the compile commands of a build folder,
# one file per core at a time, and says every few seconds how far it has come; any finding
# fails.
#   scripts/check-tidy.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?the build folder with compile_commands.json}
pattern="^$here/(src|tests|bench)/"
total=$(grep -oE "\"file\": \"[^\"]*\"" "$build/compile_commands.json" | cut -d'"' -f4 |
  grep -cE "$pattern" || true)
findings=$(mktemp)
trap 'rm -f "$findings"' EXIT
done_files=0
last=$SECONDS
say_progress() {
  echo "clang-tidy: file $done_files of $total"
  last=$SECONDS
}
# run-clang-tidy prints each file's command line when that file is done, then its findings.
# Python holds back what it prints to a pipe unless told not to.
exec 3< <(PYTHONUNBUFFERED=1 run-clang-tidy -quiet -p "$build" -j "$(nproc)" "$pattern" 2>/dev/null)
while true; do
  if IFS= read -r -t 5 line <&3; then
    case $line in
      *clang-tidy*" -p="*) done_files=$((done_files + 1)) ;;
      *warning:* | *error:*) echo "$line" >>"$findings" ;;
    esac
  elif [ $? -le 128 ]; then
    break # the end of its output; a status over 128 is a wait of 5 s that ran out
  fi
  [ $((SECONDS - last)) -lt 5 ] || say_progress
done
if [ -s "$findings" ]; then
  cat "$findings"
  echo "clang-tidy: $(wc -l <"$findings") findings in $total files"
  exit 1
fi
echo "clang-tidy: $total files, no findings"
