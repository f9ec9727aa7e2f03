#!/usr/bin/env bash
# Builds Virelo and runs the whole test suite: every test in a normal build, again under
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, the tests of the program's
# threads under ThreadSanitizer, the format and clang-tidy checks, and a bounded run of every
# fuzz target. Our own code builds with warnings as errors, with gcc and with clang. The
# trees build side by side, and the checks run side by side with the suites; every 10 s a
# line says how far each running stage has come. The last lines are a table of the stages'
# times and the tally of passes and failures.
#
#   scripts/test.sh                    all of it
#   FUZZ_SECONDS=10 scripts/test.sh    shorter fuzz runs
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
logs="$here/build/logs"
mkdir -p "$logs"
# Qt asks for a runtime folder even when a test program only lists its cases.
export XDG_RUNTIME_DIR="$here/build/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

passed=0
failed=0
started=$SECONDS
stage_rows=()
declare -A job_pid=() job_start=() job_log=()

count() { if [ "$1" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi; }
row() { stage_rows+=("$(printf '%-34s %5d s' "$1" "$2")"); }

# start NAME COMMAND...: runs the command in the background, its output to a log of its own.
start() {
  local name=$1
  shift
  job_log[$name]="$logs/${name// /-}.log"
  job_start[$name]=$SECONDS
  echo "-- $name: started"
  "$@" >"${job_log[$name]}" 2>&1 &
  job_pid[$name]=$!
}

# How far a stage has come: the last progress line of its log.
progress() {
  grep -aE '^\[[0-9]+/[0-9]+\]|^ *[0-9]+/[0-9]+ Test|^clang-tidy: file|^fuzzing:|^== ' "$1" |
    tail -n 1 | cut -c1-90
}

# finish NAME: waits for the stage, then says how it went and how long it took.
finish() {
  local name=$1 status=0
  wait "${job_pid[$name]}" || status=$?
  local seconds=$((SECONDS - ${job_start[$name]}))
  unset "job_pid[$name]"
  row "$name" "$seconds"
  if [ "$status" -eq 0 ]; then
    echo "-- $name: done in $seconds s"
  else
    echo "-- $name: FAILED after $seconds s; its log (${job_log[$name]#"$here/"}) ends:"
    tail -n 60 "${job_log[$name]}"
  fi
  return "$status"
}

# await NAME...: waits for the stages, with a line every 10 s for those still running, and
# finishes each as it ends. The status of each goes to stage_status.
declare -A stage_status=()
await() {
  local name waiting=("$@") tick=0
  while [ ${#waiting[@]} -gt 0 ]; do
    local still=()
    for name in "${waiting[@]}"; do
      if kill -0 "${job_pid[$name]}" 2>/dev/null; then
        still+=("$name")
      else
        finish "$name"
        stage_status[$name]=$?
      fi
    done
    waiting=("${still[@]}")
    [ ${#waiting[@]} -gt 0 ] || break
    sleep 1
    tick=$((tick + 1))
    if [ $((tick % 10)) -eq 0 ]; then
      for name in "${waiting[@]}"; do
        echo "   $name, $((SECONDS - ${job_start[$name]})) s: $(progress "${job_log[$name]}")"
      done
    fi
  done
}

# build DIR [cmake options...]: configures and builds one tree.
build() {
  local dir=$1
  shift
  cmake -S "$here" -B "$dir" -G Ninja -DVIRELO_WARNINGS_AS_ERRORS=ON "$@" >/dev/null &&
    cmake --build "$dir"
}

# suite DIR [ctest options...]: every ctest case of the tree, the failures' output kept.
suite() {
  local dir=$1
  shift
  (cd "$dir" && ctest --output-on-failure --timeout 300 -j"$(nproc)" "$@")
}

# failure_output LOG: what each failed test printed, as ctest kept it (--output-on-failure),
# so that a failure in a run that leaves nothing behind (CI, a fresh root) can be read.
failure_output() {
  awk '/\*\*\*(Failed|Timeout|Exception)|Subprocess aborted|SEGFAULT/ { on = 1; lines = 0 }
       /^ *Start +[0-9]+:/ || /^[0-9]+% tests passed/ { on = 0 }
       on && lines++ < 80' "$1"
}

# tally NAME: adds a suite's ctest summary ("97% tests passed, 3 tests failed out of 105").
tally() {
  local summary f t
  summary=$(sed -n 's/.* \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' "${job_log[$1]}" |
    tail -n 1)
  if [ -z "$summary" ]; then
    echo "$1: ctest gave no summary"
    failed=$((failed + 1))
    return
  fi
  read -r f t <<<"$summary"
  passed=$((passed + t - f))
  failed=$((failed + f))
  echo "   $1: $((t - f)) of $t passed"
  # ctest counts a skipped test as passed; they are named, so that a lane that could not
  # run shows as such.
  sed -n '/The following tests did not run:/,/^$/p' "${job_log[$1]}"
  [ "$f" -eq 0 ] && return
  sed -n '/The following tests FAILED:/,/^Errors/p' "${job_log[$1]}"
  echo "   what they printed:"
  failure_output "${job_log[$1]}"
}

echo "== packages"
stage=$SECONDS
"$here/scripts/install-deps.sh" test || exit 1
row "packages" $((SECONDS - stage))

echo "== builds, side by side"
stage=$SECONDS
start "build" build "$here/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
start "sanitizer build" build "$here/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DVIRELO_SANITIZE=ON
# The clang tree builds everything, so both compilers see all of our code.
clang_build() { CC=clang CXX=clang++ build "$@"; }
start "thread sanitizer build (clang)" clang_build "$here/build/tsan" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIRELO_SANITIZE_THREAD=ON
start "fuzz build (clang)" "$here/tests/fuzz/run.sh" --build-only
builds=("build" "sanitizer build" "thread sanitizer build (clang)" "fuzz build (clang)")
await "${builds[@]}"
for name in "${builds[@]}"; do
  [ "${stage_status[$name]}" -eq 0 ] || { echo "$name: the build failed"; failed=$((failed + 1)); }
done

echo "== tests and checks, side by side"
# The suites take turns: their JACK tests share one server at a time. Each says how long it
# took in a line "time: NAME SECONDS".
suites() {
  local status=0 begun
  echo "== tests"
  begun=$SECONDS
  [ "${stage_status[build]}" -ne 0 ] || suite "$here/build/test" || status=1
  echo "time: tests $((SECONDS - begun))"
  echo "== tests under the sanitizers"
  begun=$SECONDS
  [ "${stage_status[sanitizer build]}" -ne 0 ] ||
    ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0" \
      UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
      LSAN_OPTIONS="suppressions=$here/tests/sanitizers/lsan.supp" \
      suite "$here/build/sanitize" || status=1
  echo "time: tests under the sanitizers $((SECONDS - begun))"
  echo "== tests of the threads under ThreadSanitizer"
  begun=$SECONDS
  # The JACK cases run here too: their test server runs synchronously, so a cycle waits for
  # the clients that ThreadSanitizer slows down instead of going on without them.
  [ "${stage_status[thread sanitizer build (clang)]}" -ne 0 ] ||
    TSAN_OPTIONS="halt_on_error=1:suppressions=$here/tests/sanitizers/tsan.supp" \
      suite "$here/build/tsan" -L threads || status=1
  echo "time: tests of the threads under ThreadSanitizer $((SECONDS - begun))"
  return "$status"
}
start "test suites" suites
# The static checks beside the suites run at the lowest priority: they use the cores the
# tests leave idle, and never make a test that waits for a sound server or a JACK cycle
# late. The fuzzers keep their priority: each input has a time limit of its own.
[ "${stage_status[build]}" -ne 0 ] ||
  start "clang-tidy" nice -n 19 "$here/scripts/check-tidy.sh" "$here/build/test"
start "format" nice -n 19 "$here/scripts/check-format.sh"
[ "${stage_status[fuzz build (clang)]}" -ne 0 ] ||
  start "fuzzing" "$here/tests/fuzz/run.sh" "${FUZZ_SECONDS:-60}"
await "${!job_pid[@]}"

# Each suite's own summary, in the order they ran.
for part in "tests" "tests under the sanitizers" "tests of the threads under ThreadSanitizer"; do
  awk -v part="== $part" '$0 == part { on = 1; next } /^== / { on = 0 } on' \
    "${job_log[test suites]}" >"$logs/$part.log"
  job_log[$part]="$logs/$part.log"
  tally "$part"
done
while read -r _ words; do
  row "  ${words% *}" "${words##* }"
done < <(grep -a '^time: ' "${job_log[test suites]}")
for name in clang-tidy format fuzzing; do
  [ -n "${stage_status[$name]:-}" ] && count "${stage_status[$name]}"
done

echo "== stage times"
printf '%s\n' "${stage_rows[@]}"
row "all" $((SECONDS - started))
echo "${stage_rows[-1]}"
echo "Tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
