#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, ASan and UBSan in build/fuzz and runs them
# side by side for a bounded time, each on a scratch copy of its corpus, so the corpus kept
# in the repository holds only the seeds and the findings. Every 5 s a line says how far each
# target has come. A finding is copied to tests/fuzz/corpus/<target>/regression-<sha1>, where
# every ctest run replays it, and the script exits nonzero.
#   tests/fuzz/run.sh [seconds per target, default 60] [target...]
#   tests/fuzz/run.sh --build-only
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build/fuzz"
build_only=""
[ "${1:-}" != --build-only ] || { build_only=yes; shift; }
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(text_lines step_number instrument_list performance)

command -v clang++ >/dev/null || { echo "run.sh needs clang and libclang-rt-dev" >&2; exit 2; }
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVIRELO_FUZZ=ON -DVIRELO_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" --target virelo_fuzzers
[ -z "$build_only" ] || exit 0

scratch=$(mktemp -d)
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$scratch"' EXIT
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

# libFuzzer's status lines: "#<runs> <kind> cov: ... exec/s: <n> ...".
status_line() { grep -aE '^#[0-9]+[[:space:]]' "$1" | tail -n 1 | cut -c1-70; }

echo "fuzzing: ${targets[*]}, $seconds s each, side by side"
for target in "${targets[@]}"; do
  work="$scratch/$target"
  mkdir -p "$work/corpus" "$work/findings"
  cp -L "$here/corpus/$target/"* "$work/corpus/"
  "$build/tests/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 \
    -detect_leaks="$(leak_check "$target")" -artifact_prefix="$work/findings/" \
    "$work/corpus" >"$work/log" 2>&1 &
  pids+=($!)
done
start=$SECONDS
while true; do
  running=0
  for pid in "${pids[@]}"; do ! kill -0 "$pid" 2>/dev/null || running=$((running + 1)); done
  [ "$running" -gt 0 ] || break
  sleep 1
  if [ $(((SECONDS - start) % 5)) -eq 0 ]; then
    for target in "${targets[@]}"; do
      echo "fuzzing: $((SECONDS - start)) s of $seconds, $target $(status_line "$scratch/$target/log")"
    done
  fi
done

status=0
for index in "${!targets[@]}"; do
  target=${targets[$index]}
  work="$scratch/$target"
  if wait "${pids[$index]}"; then
    echo "== $target: $(grep -aE '^#[0-9]+[[:space:]]+DONE' "$work/log" | tail -n 1)"
    continue
  fi
  status=1
  echo "== $target: FAILED"
  tail -n 40 "$work/log"
  for finding in "$work/findings/"*; do
    [ -f "$finding" ] || continue
    kept="$here/corpus/$target/regression-$(sha1sum "$finding" | cut -c1-40)"
    cp "$finding" "$kept"
    echo "finding kept as ${kept#"$root/"}"
  done
done
pids=()
exit "$status"
