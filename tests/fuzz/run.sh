#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, ASan and UBSan in build/fuzz and runs each
# for a bounded time on a scratch copy of its corpus, so the corpus kept in the repository
# holds only the seeds and the findings. A finding is copied to
# tests/fuzz/corpus/<target>/regression-<sha1>, where every ctest run replays it, and the
# script exits nonzero.
#   tests/fuzz/run.sh [seconds per target, default 60] [target...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build/fuzz"
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(text_lines step_number instrument_list performance)

command -v clang++ >/dev/null || { echo "run.sh needs clang and libclang-rt-dev" >&2; exit 2; }
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVIRELO_FUZZ=ON >/dev/null
cmake --build "$build" --target virelo_fuzzers

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The targets' data files go here too, also those of a run that stopped at a finding.
export TMPDIR="$scratch"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"

# Qt's font and glyph caches grow with the texts a window shows, so libFuzzer's check after
# every input that allocated more than it freed would run for nearly every window input and
# slow those targets six-fold. Their leaks are checked once, at the end of the run; such a
# report names no input, so it fails the run with its log and keeps nothing.
leak_check() { case $1 in instrument_list | performance) echo 0 ;; *) echo 1 ;; esac; }

status=0
for target in "${targets[@]}"; do
  work="$scratch/$target"
  mkdir -p "$work/corpus" "$work/findings"
  cp -L "$here/corpus/$target/"* "$work/corpus/"
  echo "== $target: $seconds s"
  if "$build/tests/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 \
       -detect_leaks="$(leak_check "$target")" -artifact_prefix="$work/findings/" \
       "$work/corpus" >"$work/log" 2>&1; then
    # libFuzzer's last status line: "#<runs> DONE cov: ... exec/s: <n> ..."
    grep -E '^#[0-9]+[[:space:]]+DONE' "$work/log" | tail -n 1 || true
  else
    status=1
    tail -n 40 "$work/log"
    for finding in "$work/findings/"*; do
      [ -f "$finding" ] || continue
      kept="$here/corpus/$target/regression-$(sha1sum "$finding" | cut -c1-40)"
      cp "$finding" "$kept"
      echo "finding kept as ${kept#"$root/"}"
    done
  fi
done
exit "$status"
