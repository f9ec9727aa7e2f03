#!/usr/bin/env bash
# The suite again and again: the whole ctest suite of a normal build, RUNS times in a row
# with one job per core, on the machine as it is or while a parallel build of Virelo loads
# every core. A line a run: its tally, its time and its slowest test; then the count of
# green runs and the slowest test of all. A failed run's output is kept in the build folder.
#
#   bench/suite-repeat/run.sh [BUILD]      BUILD: the build folder (build/suite-repeat)
#   RUNS=50 LOAD=idle|build (idle)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/suite-repeat}
runs=${RUNS:-50}
load=${LOAD:-idle}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" >/dev/null
source "$here/../build-load.sh"
trap build_load_stop EXIT
[ "$load" = idle ] || build_load_start "$build/load"

echo "Run of $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) cores, load: $load ($(cut -d' ' -f1-3 /proc/loadavg))"
green=0 slowest_seconds=0 slowest=""
for run in $(seq "$runs"); do
  log="$build/run-$run.log"
  begun=$SECONDS
  status=0
  (cd "$build" && ctest --output-on-failure --timeout 300 -j"$(nproc)") >"$log" 2>&1 || status=$?
  # "  12/409 Test  #87: name ......   Passed    3.21 sec"
  read -r seconds name < <(sed -n 's/.*Test *#[0-9]*: \([^ ]*\) .*[^0-9.]\([0-9.]*\) sec$/\2 \1/p' "$log" |
    sort -rn | head -n 1)
  tally=$(grep -a 'tests passed' "$log" || echo "no summary")
  if [ "$status" -eq 0 ]; then
    green=$((green + 1))
    rm "$log"
  else
    tally="$tally (output kept: $log)"
  fi
  echo "run $run: $tally, $((SECONDS - begun)) s, slowest $name $seconds s; load $(cut -d' ' -f1-3 /proc/loadavg)"
  if awk -v a="$seconds" -v b="$slowest_seconds" 'BEGIN { exit !(a > b) }'; then
    slowest_seconds=$seconds slowest="$name in run $run"
  fi
done
echo "green: $green of $runs runs; slowest test of all: $slowest, $slowest_seconds s"
[ "$green" -eq "$runs" ]
