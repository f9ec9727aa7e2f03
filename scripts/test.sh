#!/usr/bin/env bash
# Builds Virelo with its tests and runs the whole suite; the last line says how many
# passed and how many failed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" test
build="$here/build/test"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"

set +e
(cd "$build" && ctest --output-on-failure --timeout 300 -j"$(nproc)") | tee "$build/ctest.log"
status=${PIPESTATUS[0]}
set -e
# ctest's summary: "97% tests passed, 3 tests failed out of 105".
read -r failed total < <(sed -n 's/.* \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' \
  "$build/ctest.log" | tail -n 1)
echo "Tests: $((${total:-0} - ${failed:-0})) passed, ${failed:-0} failed"
[ -n "${total:-}" ] || status=1
exit "$status"
