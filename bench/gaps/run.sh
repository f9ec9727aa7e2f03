#!/usr/bin/env bash
# The sound of the real program as a user plays it, from the null sink's monitor of a private
# sound server: key A held while the mouse sweeps the keyboard back and forth and the
# instrument changes three times, 8 s in all. Prints, per server, the gaps in the sound while
# it rang (gaps.py).
#
#   bench/gaps/run.sh [PROGRAM]   PROGRAM: the virelo to play (built in build/gaps if none)
#   SERVERS="pulseaudio pipewire" (both)  RUNS=3 (runs per server)
#   PLAY=changes   instead: key A struck again at each of 30 instrument changes, 10 s
#   PLAY=pitch     instead: A4 held a second with the mouse; prints its pitch (pitch.py)
#   FLOOR=1        the desktop benchmark's bare floor program instead of Virelo, at the
#                  period VIRELO_AUDIO_PERIOD gives, else Virelo's own there (128)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
program=${1:-}
if [ -n "${FLOOR:-}" ]; then
  cmake -S "$root/bench/desktop" -B "$root/build/gaps/desktop" -G Ninja >/dev/null
  cmake --build "$root/build/gaps/desktop" --target floor >/dev/null
  program=$root/build/gaps/desktop/floor
elif [ -z "$program" ]; then
  cmake -S "$root" -B "$root/build/gaps" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVIRELO_TESTS=OFF >/dev/null
  cmake --build "$root/build/gaps" --target virelo >/dev/null
  program=$root/build/gaps/virelo
fi
source "$root/scripts/private-desktop.sh"

# Window coordinates, the menu bar included: a white key's row, the keyboard's ends, the
# instrument list, and A4 (key 33, note 69 at the start's transposition; the floor's keys
# are 8 pixels wide from note 36, in a row at 50).
key_row=170 left=12 right=610 instruments_x=376 instruments_y=70
if [ -z "${FLOOR:-}" ]; then a4_x=320 a4_y=$key_row; else a4_x=268 a4_y=50; fi

# One xdotool for the whole sweep: a process started for each step would load the machine
# as a user's mouse never does.
sweep() {
  local window=$1 x steps=()
  for x in $(seq "$left" 12 "$right") $(seq "$right" -12 "$left"); do
    steps+=(mousemove --window "$window" "$x" "$key_row" sleep 0.01)
  done
  xdotool mousemove --window "$window" "$left" "$key_row" mousedown 1 "${steps[@]}" mouseup 1
}

next_instrument() {
  local window=$1
  xdotool mousemove --window "$window" "$instruments_x" "$instruments_y" click 1
  sleep 0.2
  xdotool key Down Return
}

play_sweeps() {
  local window=$1
  xdotool windowfocus "$window"
  sleep 0.3
  xdotool keydown a
  sleep 0.5
  for _ in 1 2 3; do
    sweep "$window"
    next_instrument "$window"
    sleep 0.3
  done
  xdotool keyup a
  sleep 0.5
}

# The instrument list takes the keyboard's focus (opened and closed again), then Down goes to
# the next instrument, with A released before and struck again after it. A key is polled
# 10 times a second: it stays up a tenth of a second. The floor takes Down itself.
play_changes() {
  local window=$1
  xdotool windowfocus "$window"
  sleep 0.3
  if [ -z "${FLOOR:-}" ]; then
    xdotool mousemove --window "$window" "$instruments_x" "$instruments_y" click 1
    sleep 0.3
    xdotool key Escape
    sleep 0.2
  fi
  xdotool keydown a
  sleep 0.3
  for _ in $(seq 30); do xdotool keyup a sleep 0.1 key Down keydown a sleep 0.2; done
  xdotool keyup a
  sleep 0.5
}

# parecord on pipewire-pulse loses the last two seconds or so when it is stopped: the run
# goes on that long after the note.
play_pitch() {
  xdotool mousemove --window "$1" "$a4_x" "$a4_y" mousedown 1 sleep 1 mouseup 1
  sleep 3
}

# What a run prints of its recording.
measure() {  # measure RECORDING
  if [ "${PLAY:-}" = pitch ]; then
    python3 "$here/pitch.py" "$1" 440
  else
    python3 "$here/gaps.py" "$1"
  fi
}

# The floor plays on the server's own API, as Virelo's stream does.
start_program() {  # start_program SERVER WORK
  if [ -z "${FLOOR:-}" ]; then
    exec env -u VIRELO_MIDI_PORT XDG_CONFIG_HOME="$2/config" "$program"
  else
    local api=pulse
    [ "$1" = pulseaudio ] || api=pipewire
    exec "$program" "$api" /usr/share/sounds/sf2/FluidR3_GM.sf2 "${VIRELO_AUDIO_PERIOD:-128}"
  fi
}

run_once() {
  local server=$1 work program_pid recorder window
  work=$(mktemp -d)
  desktop_start "$work"
  [ "$server" = pulseaudio ] || desktop_use_pipewire "$work"
  start_program "$server" "$work" >"$work/program.log" 2>&1 &
  program_pid=$!
  if ! window=$(desktop_main_window "$program_pid" 20); then
    cat "$work/program.log" >&2
    kill "$program_pid" 2>/dev/null || true
    desktop_stop
    return 1
  fi
  sleep 1
  parecord -d "$(pactl get-default-sink).monitor" --raw --format=float32le --rate=48000 \
    --channels=1 "$work/monitor.raw" &
  recorder=$!
  sleep 0.5
  "play_${PLAY:-sweeps}" "$window"
  kill "$recorder"
  wait "$recorder" 2>/dev/null || true
  echo "$server: $(measure "$work/monitor.raw")"
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  desktop_stop
  rm -rf "$work"
}

echo "Run of $(date -u '+%Y-%m-%d %H:%M UTC'), $program, load $(cut -d' ' -f1-3 /proc/loadavg)"
for server in ${SERVERS:-pulseaudio pipewire}; do
  for _ in $(seq "${RUNS:-3}"); do run_once "$server"; done
done
