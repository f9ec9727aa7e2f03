#!/usr/bin/env bash
# The real program under X meets its message boxes as a user does: on a private display,
# with real X input (xdotool), each box answered with a press of Return.
#
#   tests/desktop/message_boxes.sh [BUILD]      BUILD: a build folder with virelo (build/test)
#   SHOTS=DIR tests/desktop/message_boxes.sh   also keeps a picture of every box in DIR
#                                              (ImageMagick, a docs package)
#
# 1. A box raised by a key press. The default route names a port that is not there, so the
#    three start-up boxes come up. The mouse goes down on key 3 and a box comes up for its
#    note-off; the button is let go while the box is up, and Return answers it and the
#    note-on's box. The JACK port of a private server is chosen in 设备: a click opens the
#    list, the keys Down and Return choose the port.
#    Then a move over the mute strip must send the 65 note-offs, and a click on key 9 the
#    note-off of key 3 and the note-on of key 9, as a JACK client captures them.
# 2. A performance with no sound output at all: no sound server, no JACK, so the built-in
#    synthesizer cannot start. After the three start-up boxes, 演奏家Tarv is clicked; its
#    start shows the boxes of its bank select and program change, and its steps at most two.
#
# Prints what it saw; exits nonzero when a scenario did not go as told.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/test}
program=$build/virelo
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }

source "$here/scripts/private-desktop.sh"
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  desktop_stop
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "  ok: $1: $3"; else echo "  FAILED: $1: expected $2, saw $3"; failed=1; fi
}

# Window pixels, below the 20-pixel menu bar: the centres of keys 3 and 9, the mute strip,
# the device list and the performance button.
key3=(40 132)
key9=(96 172)
strip=(312 98)
devices=(150 69)
command2=(344 40)

# windows_of PID box|other: the ids of the program's visible windows of that kind.
windows_of() {
  local window kind
  for window in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    case $(xprop -id "$window" _NET_WM_WINDOW_TYPE 2>/dev/null) in
      *_NET_WM_WINDOW_TYPE_DIALOG*) kind=box ;;
      *) kind=other ;;
    esac
    [ "$kind" != "$2" ] || echo "$window"
  done
}
# Waits up to N seconds for a box of PID; prints its id.
wait_box() {
  local pid=$1 deadline=$((SECONDS + $2)) box
  while [ "$SECONDS" -lt "$deadline" ]; do
    box=$(windows_of "$pid" box | head -n 1)
    [ -z "$box" ] || { echo "$box"; return 0; }
    sleep 0.05
  done
  return 1
}
shots=0
answer() {
  if [ -n "${SHOTS:-}" ]; then
    shots=$((shots + 1))
    mkdir -p "$SHOTS"
    import -window "$1" "$SHOTS/box-$(printf %03d "$shots").png"
  fi
  xdotool windowfocus --sync "$1" key Return
}
# Answers every box of PID with Return until none has come for QUIET seconds; prints how
# many it answered.
answer_all() {
  local pid=$1 quiet=$2 count=0 box
  while box=$(wait_box "$pid" "$quiet"); do
    answer "$box"
    count=$((count + 1))
  done
  echo "$count"
}
# The captured MIDI messages, one a line, as "80 27 00".
captured() {
  sed -nE 's/^ *[0-9]+: ([0-9a-f]{2}( [0-9a-f]{2})+).*/\1/p' "$work/capture.log" | tr a-f A-F
}
# Waits up to N seconds for the capture to hold COUNT messages.
wait_captured() {
  local count=$1 deadline=$((SECONDS + $2))
  until [ "$(captured | wc -l)" -ge "$count" ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# start_piano LOG [VARIABLE=value...]: starts the program with that environment, answers
# its three start-up boxes and sets piano (its process) and window (its main window).
start_piano() {
  local log=$1 started=0
  shift
  env "$@" XDG_CONFIG_HOME="$work/config" "$program" >"$work/$log" 2>&1 &
  piano=$!
  pids+=("$piano")
  for _ in 1 2 3; do answer "$(wait_box "$piano" 15)" && started=$((started + 1)); done
  check "start-up boxes" 3 "$started"
  for _ in $(seq 100); do
    window=$(windows_of "$piano" other | head -n 1)
    [ -z "$window" ] || break
    sleep 0.05
  done
}

desktop_start "$work"

echo "== 1. a box raised by a key press, the button let go while it is up"
# JACK test servers run one at a time for a user (tests/output/jack_server.h).
exec 9>"/dev/shm/virelo-jack-server-$(id -u).lock"
flock -w 300 9
server=virelo-scenario-$$
JACK_NO_AUDIO_RESERVATION=1 jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 \
  >"$work/jackd.log" 2>&1 &
pids+=($!)
export JACK_DEFAULT_SERVER=$server JACK_NO_START_SERVER=1
for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
stdbuf -oL jack_midi_dump >"$work/capture.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do jack_lsp 2>/dev/null | grep -q '^midi-monitor:input$' && break; sleep 0.1; done

start_piano program1.log VIRELO_MIDI_PORT=nosuch:port
xdotool mousemove --window "$window" "${key3[@]}" mousedown 1
box=$(wait_box "$piano" 5)
xdotool mouseup 1  # while the note-off's box is up
answer "$box"
answer "$(wait_box "$piano" 5)"  # the note-on's
check "further boxes of the press" 0 "$(answer_all "$piano" 1)"
# The list holds the default route and then the capture port.
xdotool mousemove --window "$window" "${devices[@]}" click 1
for _ in $(seq 100); do
  windows_of "$piano" other | grep -qv "^$window\$" && break  # the list is open
  sleep 0.05
done
xdotool key Down Return
before=$(captured | wc -l)
xdotool mousemove --window "$window" "${strip[@]}" mousemove --window "$window" \
  $((strip[0] + 1)) "${strip[1]}"
wait_captured $((before + 65)) 5 || true
offs=$(captured | tail -n +$((before + 1)))
check "note-offs of the strip" 65 "$(echo "$offs" | grep -c '^80 ' || true)"
check "the strip's notes" "24..64" \
  "$(printf '%s' "$offs" | head -n 1 | cut -d' ' -f2)..$(printf '%s' "$offs" | sed -n '65p' | cut -d' ' -f2)"
before=$(captured | wc -l)
xdotool mousemove --window "$window" "${key9[@]}" click 1
wait_captured $((before + 2)) 5 || true
check "the click on key 9" "80 27 00,90 2D 7F" "$(captured | tail -n +$((before + 1)) | paste -sd,)"
check "boxes after the strip and the click" 0 "$(answer_all "$piano" 1)"
kill "$piano"
unset JACK_DEFAULT_SERVER JACK_NO_START_SERVER

echo "== 2. a performance with no sound output"
kill "$desktop_pulse"  # the private sound server; nothing else is there to play on
wait "$desktop_pulse" 2>/dev/null || true
desktop_pulse=""
start_piano program2.log -u PULSE_SERVER XDG_RUNTIME_DIR="$work/empty" JACK_NO_START_SERVER=1 \
  JACK_DEFAULT_SERVER=none
xdotool mousemove --window "$window" "${command2[@]}" click 1
# A step every 150 ms: two seconds without a box means the performance is over.
shown=$(answer_all "$piano" 2)
check "boxes of the performance, its start's two and its steps' two" 4 "$shown"
kill "$piano"

[ "$failed" -eq 0 ] && echo "all as told" || echo "NOT as told"
exit "$failed"
