#!/usr/bin/env bash
# The exit stress run: the real program ended every way a user can, REPEAT times each, with
# the synthesizer playing on PulseAudio and with a JACK port open, while a parallel build
# keeps every core busy. Prints the tally of each way and lane and a total; exits 0 only
# when no run was ended by a signal, ended with the wrong status or hung.
#
#   bench/exit-stress/run.sh [BUILD]   BUILD: the build folder (build/exit-stress)
#   REPEAT=1000 LANES=10 JACK_REPEAT=1000 LOAD=1 bench/exit-stress/run.sh
#
# The synthesizer's runs are shared among LANES desktops of their own, which run side by
# side; the JACK runs take one lane, since JACK servers take turns.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/exit-stress}
repeat=${REPEAT:-1000}
lanes=${LANES:-10}
jack_repeat=${JACK_REPEAT:-$repeat}
ways=(button menu close fail-before-show box-after-show box-in-performance close-in-performance)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target virelo exit_probe >/dev/null
probe=("$root/tests/exit/on_private_desktop.sh" "$build/tests/exit/exit_probe")
results=$(mktemp -d)
pids=()
source "$root/bench/build-load.sh"
cleanup() {
  build_load_stop
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$results"
}
trap cleanup EXIT

[ "${LOAD:-1}" != 1 ] || build_load_start "$build/load"

start=$SECONDS
echo "exit stress: $repeat runs of each way on the synthesizer in $lanes lanes, $jack_repeat on a JACK port; load $(cut -d' ' -f1-3 /proc/loadavg)"
share=$(((repeat + lanes - 1) / lanes))
for lane in $(seq "$lanes"); do
  n=$((repeat - (lane - 1) * share))
  [ "$n" -le "$share" ] || n=$share
  [ "$n" -gt 0 ] || break
  "${probe[@]}" --repeat "$n" "$build/virelo" "${ways[@]}" >"$results/synth.$lane" 2>/dev/null &
  pids+=($!)
done
if [ "$jack_repeat" -gt 0 ]; then
  "${probe[@]}" --jack --repeat "$jack_repeat" "$build/virelo" "${ways[@]}" >"$results/jack" 2>/dev/null &
  pids+=($!)
fi
# A line a minute, so that a long run shows it is alive.
while sleep 60; do
  running=0
  for pid in "${pids[@]}"; do ! kill -0 "$pid" 2>/dev/null || running=$((running + 1)); done
  [ "$running" -gt 0 ] || break
  echo "  $((SECONDS - start)) s: $running lanes running, $(cat "$results"/* | wc -l) way tallies done; load $(cut -d' ' -f1-3 /proc/loadavg)"
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
cat "$results"/*
# "<way> on <output>: N runs, M as they should..." summed over the lanes.
awk -F'[:,]' '{ split($2, r, " "); split($3, ok, " "); runs += r[1]; good += ok[1] }
  END { printf "total: %d runs, %d as they should, %d not\n", runs, good, runs - good }' "$results"/*
echo "time: $((SECONDS - start)) s; load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
