#!/usr/bin/env bash
# The desktop benchmark: the real Virelo (Release build) side by side with VMPK and with a
# floor program of our own, on a private X server and, one after the other, on a private
# PulseAudio, a private PipeWire desktop (pipewire, WirePlumber, pipewire-pulse) and a
# private JACK server, each with no sound card; then one table per server. README.md beside
# this file says what each figure means.
#
#   bench/desktop/run.sh [BUILD]     BUILD: Virelo's build folder (build-deskbench)
#   LAUNCHES=7 PRESSES=6 IDLE_MS=10000 SOUNDING_MS=10000 REST_MS=10000 bench/desktop/run.sh
#   SERVERS="pulseaudio pipewire jack"   the servers, in this order
#   PERIODS="64 128 256 512" CURVE_PRESSES=30   Virelo's period curve on PulseAudio ("": none)
#   PIPEWIRE_PULSE=1                 Virelo on PipeWire through pipewire-pulse too
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-deskbench}
launches=${LAUNCHES:-7}
presses=${PRESSES:-6}
curve_presses=${CURVE_PRESSES:-30}
idle_ms=${IDLE_MS:-10000}
sounding_ms=${SOUNDING_MS:-10000}
rest_ms=${REST_MS:-10000}
servers=${SERVERS:-pulseaudio pipewire jack}
periods=${PERIODS-64 128 256 512}
pipewire_pulse=${PIPEWIRE_PULSE:-0}
soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2

"$root/scripts/install-deps.sh" bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVIRELO_TESTS=OFF >/dev/null
cmake --build "$build" --target virelo
cmake -S "$here" -B "$build/desktop" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/desktop"

source "$root/scripts/private-desktop.sh"
work=$(mktemp -d)
trap 'desktop_stop; rm -rf "$work"' EXIT
desktop_start "$work"
results="$build/desktop/results"
rm -rf "$results"
mkdir -p "$results"
nowhere="virelo-no-such-server"

# VMPK reads its settings from a home of its own: FluidSynth with the FluidR3 SoundFont
# through the given audio driver, everything else as it ships. It writes them back only
# when quit from its menu, so the file stays as written.
vmpk_home() {  # vmpk_home DRIVER
  local home="$work/vmpk-$1"
  mkdir -p "$home/.config/vmpk.sourceforge.net"
  sed "s/^AudioDriver=.*/AudioDriver=$1/" "$here/vmpk.conf" \
    >"$home/.config/vmpk.sourceforge.net/VMPK.conf"
  echo "$home"
}

# The lane being measured: its results folder, the recorder, and the sound servers each
# program may not meet (environment for `env`), the one it plays on out of them.
lane=""
recorder=(--recorder pulse)
hidden=()
virelo_hidden=()
vmpk_hidden=()
servers_of_lane() {
  local pid
  for pid in $desktop_sound_servers; do printf -- '--server-pid %s ' "$pid"; done
}
# What the programs print goes to a log of its own; the probes' figures to the results.
probe() {  # probe HIDDEN... -- PROBE_OPTIONS... -- PROGRAM...
  local environment=()
  while [ "$1" != -- ]; do environment+=("$1"); shift; done
  shift
  # shellcheck disable=SC2046
  env "${environment[@]}" "$build/desktop/launch_probe" "${recorder[@]}" $(servers_of_lane) "$@" \
    2>>"$results/programs.log"
}
playing=(--presses "$presses" --sounding-ms "$sounding_ms" --rest-ms "$rest_ms")

# Window pixels: Virelo's keys 12 and 14 and its mute strip, below a 20-pixel menu bar; two
# neighbouring white keys left of the middle of VMPK's keyboard; the floor's notes 48 and 50
# (8-pixel keys from 36). Each sweeps 40 of its keys.
virelo() {  # virelo PERIOD|default PROBE_OPTIONS...
  local period=() lock=()
  [ "$1" = default ] || period=("VIRELO_AUDIO_PERIOD=$1")
  shift
  # Virelo's JACK clients are all called "Virelo": while it is on this JACK server, no test's
  # JACK server runs (tests/output/jack_server.* takes the same lock).
  [ "$lane" = jack ] && lock=(flock -w 600 "/dev/shm/virelo-jack-server-$(id -u).lock")
  "${lock[@]}" env -u VIRELO_MIDI_PORT -u VIRELO_AUDIO_PERIOD XDG_CONFIG_HOME="$work/config" \
    "${period[@]}" "$build/desktop/launch_probe" "${recorder[@]}" $(servers_of_lane) \
    --title Virelo --key 128,172 --key 144,172 --mute 312,98 --chord-key a --sweep-to 448 \
    "$@" -- env "${hidden[@]}" "$build/virelo" 2>>"$results/programs.log"
}
vmpk() {  # vmpk DRIVER PROBE_OPTIONS...
  local home
  home=$(vmpk_home "$1")
  shift
  probe HOME="$home" -- --title "Virtual MIDI Piano Keyboard" --key 314,175 --key 333,175 \
    --chord-key z --sweep-to 162 "$@" -- env "${hidden[@]}" vmpk
}
# The floor plays at the period Virelo's PulseAudio and PipeWire streams take where none is
# asked for; on JACK both play at the server's.
floor_period=128
floor() {  # floor API PROBE_OPTIONS...
  local api=$1
  shift
  probe -- --title Floor --key 100,50 --key 116,50 --chord-key a --sweep-to 420 "$@" \
    -- "$build/desktop/floor" "$api" "$soundfont" "$floor_period"
}

# The programs take turns, so a slow spell of the machine falls on all three alike. On
# PipeWire, Virelo is also measured through pipewire-pulse with PIPEWIRE_PULSE=1.
measure_lane() {  # measure_lane VMPK_DRIVER FLOOR_API
  local launch
  for launch in $(seq "$launches"); do
    echo "$lane: launch $launch of $launches"
    hidden=("${virelo_hidden[@]}")
    virelo default --idle-ms "$idle_ms" "${playing[@]}" >>"$results/$lane/virelo.txt"
    if [ "$lane" = pipewire ] && [ "$pipewire_pulse" = 1 ]; then
      hidden=(PIPEWIRE_REMOTE="$nowhere" JACK_DEFAULT_SERVER="$nowhere")
      virelo default --idle-ms "$idle_ms" "${playing[@]}" >>"$results/$lane/virelo-pulse.txt"
    fi
    hidden=("${vmpk_hidden[@]}")
    vmpk "$1" --idle-ms "$idle_ms" "${playing[@]}" >>"$results/$lane/vmpk.txt"
    floor "$2" --idle-ms "$idle_ms" "${playing[@]}" >>"$results/$lane/floor.txt"
  done
}

calibrate() {
  echo "$lane: calibrating the recorder"
  "$build/desktop/calibrate_recorder" 30 >"$results/$lane/calibration.txt"
}

for server in $servers; do
  lane=$server
  mkdir -p "$results/$lane"
  case $server in
    pulseaudio)
      # desktop_start's PulseAudio, or a new one after another server.
      [ -n "$desktop_pulse" ] || { desktop_stop; desktop_start "$work"; }
      recorder=(--recorder pulse)
      virelo_hidden=(PIPEWIRE_REMOTE="$nowhere" JACK_DEFAULT_SERVER="$nowhere")
      vmpk_hidden=("${virelo_hidden[@]}")
      calibrate
      measure_lane pulseaudio pulse
      hidden=("${virelo_hidden[@]}")
      for period in $periods; do
        echo "$lane: Virelo at a period of $period frames"
        virelo "$period" --idle-ms 0 --presses "$curve_presses" --sounding-ms "$sounding_ms" \
          >"$results/$lane/period-$period.txt"
      done
      ;;
    pipewire)
      desktop_use_pipewire "$work"
      # The graph's own timing, as a PipeWire stream of the probe's own reads it: through
      # pipewire-pulse, the monitor's timing drifts by milliseconds a second.
      recorder=(--recorder pipewire)
      # Virelo plays through its own stream; VMPK's FluidSynth (as Debian 12's has no PipeWire
      # driver) through pipewire-pulse.
      virelo_hidden=(PULSE_SERVER="unix:$work/$nowhere" JACK_DEFAULT_SERVER="$nowhere")
      vmpk_hidden=(PIPEWIRE_REMOTE="$nowhere" JACK_DEFAULT_SERVER="$nowhere")
      measure_lane pulseaudio pipewire
      ;;
    jack)
      desktop_use_jack "$work"
      recorder=(--recorder jack)
      virelo_hidden=(PULSE_SERVER="unix:$work/$nowhere" PIPEWIRE_REMOTE="$nowhere")
      vmpk_hidden=("${virelo_hidden[@]}")
      measure_lane jack jack
      ;;
  esac
done

python3 "$here/table.py" "$results" "$(date -u '+%Y-%m-%d %H:%M UTC')" \
  "bench/desktop/run.sh ($launches launches, $presses presses each, $curve_presses a period)" \
  "$idle_ms" "$sounding_ms" "$rest_ms"
