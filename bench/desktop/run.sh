#!/usr/bin/env bash
# The desktop benchmark: the real Virelo (Release build) side by side with VMPK and with the
# floor program, on a private X server and a private PulseAudio with one null sink, then
# Virelo again on a private PipeWire; no display or sound card needed. README.md beside this
# file says what each figure means.
#
#   bench/desktop/run.sh [BUILD]     BUILD: Virelo's build folder (build-deskbench)
#   LAUNCHES=7 PRESSES=6 CURVE_PRESSES=30 IDLE_MS=10000 SOUNDING_MS=10000 bench/desktop/run.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-deskbench}
launches=${LAUNCHES:-7}
presses=${PRESSES:-6}
curve_presses=${CURVE_PRESSES:-30}
idle_ms=${IDLE_MS:-10000}
sounding_ms=${SOUNDING_MS:-10000}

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

# VMPK reads its settings from a home of its own: FluidSynth through PulseAudio with the
# FluidR3 SoundFont, everything else as it ships. It writes them back only when quit from its
# menu, so the file stays as written.
vmpk_home="$work/vmpk-home"
mkdir -p "$vmpk_home/.config/vmpk.sourceforge.net"
cp "$here/vmpk.conf" "$vmpk_home/.config/vmpk.sourceforge.net/VMPK.conf"

# What the programs print goes to a log of its own; the probes' figures to the results.
probe() { "$build/desktop/launch_probe" "$@" 2>>"$results/programs.log"; }
# Window pixels: Virelo's keys 12 and 14 and its mute strip, below a 20-pixel menu bar;
# two neighbouring white keys left of the middle of VMPK's keyboard; anywhere on the floor's
# window.
# The sound servers Virelo may not find: none, or on PipeWire all but one route to it.
hidden=()
virelo() {  # virelo PERIOD|default PROBE_OPTIONS...
  local period=()
  [ "$1" = default ] || period=("VIRELO_AUDIO_PERIOD=$1")
  shift
  env -u VIRELO_MIDI_PORT -u VIRELO_AUDIO_PERIOD XDG_CONFIG_HOME="$work/config" "${period[@]}" \
    "$build/desktop/launch_probe" --title Virelo --key 128,172 --key 144,172 --mute 312,98 \
    "$@" -- env "${hidden[@]}" "$build/virelo" 2>>"$results/programs.log"
}
vmpk() {
  HOME="$vmpk_home" probe --title "Virtual MIDI Piano Keyboard" --key 314,175 --key 333,175 \
    "$@" -- vmpk
}
floor() {
  probe --title Floor --key 50,50 --key 150,50 "$@" \
    -- "$build/desktop/floor" /usr/share/sounds/sf2/FluidR3_GM.sf2 64
}

echo "calibrating the recorder"
"$build/desktop/calibrate_recorder" 30 >"$results/calibration.txt"
# The programs take turns, so a slow spell of the machine falls on all three alike.
for launch in $(seq "$launches"); do
  echo "launch $launch of $launches"
  virelo default --idle-ms "$idle_ms" --presses "$presses" --sounding-ms "$sounding_ms" \
    --chord-key a --sweep-to 448 >>"$results/virelo.txt"
  vmpk --idle-ms "$idle_ms" --presses "$presses" --sounding-ms "$sounding_ms" \
    --chord-key z --sweep-to 162 >>"$results/vmpk.txt"
  floor --idle-ms "$idle_ms" --presses "$presses" >>"$results/floor.txt"
done
for period in 64 128 256 512; do
  echo "Virelo at a period of $period frames"
  virelo "$period" --idle-ms 0 --presses "$curve_presses" --sounding-ms "$sounding_ms" \
    --chord-key a --sweep-to 448 >"$results/period-$period.txt"
done

# The same Virelo on a PipeWire desktop, as both Debian releases have it: through
# pipewire-pulse, and through FluidSynth's own PipeWire driver where it is built (Debian
# 13). Each route is measured with the other one out of Virelo's reach.
echo "Virelo on PipeWire"
desktop_use_pipewire "$work"
"$build/desktop/calibrate_recorder" 30 >"$results/pipewire-calibration.txt"
routes=(pulse)
fluidsynth=$(ldconfig -p | sed -n 's/.*libfluidsynth.so.3 .*=> //p' | head -n 1)
ldd "$fluidsynth" | grep -q libpipewire && routes+=(native)
for launch in $(seq "$launches"); do
  for route in "${routes[@]}"; do
    echo "launch $launch of $launches, PipeWire through $route"
    case $route in
      pulse) hidden=(PIPEWIRE_REMOTE=virelo-no-such-server) ;;
      native) hidden=(PULSE_SERVER="unix:$work/no-such-server") ;;
    esac
    virelo default --idle-ms "$idle_ms" --presses "$presses" >>"$results/pipewire-$route.txt"
  done
done
hidden=()

python3 "$here/table.py" "$results" "$(date -u '+%Y-%m-%d %H:%M UTC')" \
  "bench/desktop/run.sh ($launches launches, $presses presses each, $curve_presses a period)" \
  "$idle_ms"
