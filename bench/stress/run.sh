#!/usr/bin/env bash
# The dropout stress: stress_run on a private PulseAudio (one null sink), a private PipeWire
# desktop (pipewire, WirePlumber, pipewire-pulse, one null sink) and a private JACK server
# (dummy driver, real-time), at periods of 64 and 128 frames, with the machine as it is and
# again while a parallel build of Virelo loads every core. README.md beside this file says
# what it plays and what each column means.
#
#   bench/stress/run.sh [BUILD]     BUILD: the Release build folder (build/stress)
#   LOAD=idle|build|both (both)     CORES=N: everything on the first N cores only
#   SERVERS="pulseaudio pipewire jack"   PERIODS="64 128"
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/stress}
load=${LOAD:-both}
servers=${SERVERS:-pulseaudio pipewire jack}
periods=${PERIODS:-64 128}

if [ -n "${CORES:-}" ] && [ -z "${STRESS_PINNED:-}" ]; then
  exec env STRESS_PINNED=1 taskset -c "0-$((CORES - 1))" "$0" "$@"
fi

"$root/scripts/install-deps.sh" test bench >/dev/null
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target stress_run >/dev/null

source "$root/scripts/private-desktop.sh"
source "$here/../build-load.sh"
work=$(mktemp -d)
trap 'build_load_stop; desktop_stop; rm -rf "$work"' EXIT
desktop_start "$work"

# The server a run plays on, started here (PulseAudio, PipeWire) or by stress_run (JACK).
use_server() {
  case $1 in
    pulseaudio) [ -n "$desktop_pulse" ] || { desktop_stop; desktop_start "$work"; } ;;
    pipewire) [ -n "$desktop_pipewire" ] || desktop_use_pipewire "$work" ;;
    jack) desktop_stop_sound ;;
  esac
}

runs() {  # runs LABEL
  local server period
  for server in $servers; do
    use_server "$server"
    for period in $periods; do
      printf '| %s ' "$1"
      "$build/bench/stress/stress_run" "$server" "$period" 2>"$work/run.log" ||
        { echo "| $server $period: failed"; cat "$work/run.log" >&2; }
    done
  done
}

echo "Run of $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) cores: bench/stress/run.sh"
echo "PulseAudio threads at real-time priority: $(ps -L -o comm=,cls=,rtprio= -p "$desktop_pulse" | awk '$2 != "TS" { printf "%s %s/%s ", $1, $2, $3 }')"
echo
echo "| machine | server | stream | period | periods | late | worst gap (ms) | JACK xruns | render p50 / p99 / max (µs) | polyphony | failed sends | our real-time threads | /proc/loadavg at the end |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
case $load in idle | both) runs idle ;; esac
case $load in build | both)
  build_load_start "$work/load"
  runs "parallel build"
  build_load_stop
  ;;
esac
