#!/usr/bin/env bash
# Builds Virelo and runs the whole test suite: every test in a normal build and again under
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, the format and clang-tidy
# checks, and a bounded run of every fuzz target. The last line says how many passed and
# how many failed.
#
#   scripts/test.sh            all of it
#   FUZZ_SECONDS=10 scripts/test.sh    shorter fuzz runs
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" test || exit 1

passed=0
failed=0
count() { if [ "$1" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi; }

# suite NAME BUILD_DIR [cmake options...]: builds and runs every ctest case in BUILD_DIR.
suite() {
  local name=$1 build=$2
  shift 2
  echo "== $name"
  if ! cmake -S "$here" -B "$build" -G Ninja "$@" >/dev/null || ! cmake --build "$build"; then
    echo "$name: the build failed"
    failed=$((failed + 1))
    return
  fi
  (cd "$build" && ctest --output-on-failure --timeout 300 -j"$(nproc)") | tee "$build/ctest.log"
  # ctest's summary: "97% tests passed, 3 tests failed out of 105".
  local summary
  summary=$(sed -n 's/.* \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' "$build/ctest.log" | tail -n 1)
  if [ -z "$summary" ]; then
    echo "$name: ctest gave no summary"
    failed=$((failed + 1))
    return
  fi
  read -r f t <<<"$summary"
  passed=$((passed + t - f))
  failed=$((failed + f))
}

# check NAME COMMAND...: one pass or failure.
check() {
  local name=$1
  shift
  echo "== $name"
  "$@"
  local status=$?
  [ "$status" -eq 0 ] || echo "$name: failed"
  count "$status"
}

suite "tests" "$here/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
LSAN_OPTIONS="suppressions=$here/tests/sanitizers/lsan.supp" \
  suite "tests under the sanitizers" "$here/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DVIRELO_SANITIZE=ON
check "format" "$here/scripts/check-format.sh"
check "clang-tidy" "$here/scripts/check-tidy.sh" "$here/build/test"
check "fuzzing" "$here/tests/fuzz/run.sh" "${FUZZ_SECONDS:-60}"

echo "Tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
