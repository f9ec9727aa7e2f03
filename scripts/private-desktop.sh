# shellcheck shell=bash
# Runs the real program on a display and a sound server of its own, so nothing reaches the
# user's screen or sound card and no message box waits for a person. Sourced, not run:
#   desktop_start DIR          starts Xvfb and PulseAudio (one null sink), their files in
#                              DIR, and points DISPLAY and the sound server at them, and
#                              JACK at a server name that none has
#   desktop_use_pipewire DIR   stops that PulseAudio and starts, as a PipeWire desktop
#                              has them, a D-Bus session bus, pipewire, WirePlumber and
#                              pipewire-pulse with one null sink (scripts/pipewire-config),
#                              pointing the sound server at pipewire-pulse
#   desktop_use_jack DIR       stops the sound server that runs and starts, as a JACK
#                              desktop has it, jackd with its dummy driver (no card) at
#                              64 frames and 48 kHz under a name of its own, and points
#                              JACK clients at it
#   desktop_main_window PID N  prints the id of the program's main window once it shows,
#                              pressing Return on any message box before it; fails when
#                              the program ends or N seconds pass first
#   desktop_stop               stops them all, by their process ids
# desktop_sound_servers holds the process ids of the sound server's processes that run now
# (PulseAudio; pipewire, WirePlumber and pipewire-pulse; jackd), for their CPU.

desktop_xvfb=""
desktop_pulse=""
desktop_pipewire=""
desktop_jack=""
desktop_sound_servers=""

# Waits up to five seconds for a file to appear and hold something.
desktop_wait_for() {
  local tries=50
  until [ -s "$1" ] || [ -S "$1" ]; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || { echo "$1 did not appear" >&2; return 1; }
    sleep 0.1
  done
}

desktop_start() {
  local dir=$1
  mkdir -p "$dir/run"
  chmod 700 "$dir/run"
  # Xvfb picks a free display itself and writes its number to the descriptor. Without
  # -noreset it resets whenever its last client leaves, as xdotool's and xprop's do between
  # programs, and refuses the connections that come meanwhile: a program started then
  # cannot reach its display.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$dir/display" \
    2>"$dir/xvfb.log" &
  desktop_xvfb=$!
  desktop_wait_for "$dir/display"
  DISPLAY=":$(cat "$dir/display")"
  export DISPLAY
  export QT_QPA_PLATFORM=xcb
  # Without a display PulseAudio does not try to start a D-Bus session; without a cookie
  # the program's client is let in anyway.
  env -u DISPLAY HOME="$dir" XDG_RUNTIME_DIR="$dir/run" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=stderr \
    -L module-null-sink -L 'module-native-protocol-unix auth-anonymous=1' \
    2>"$dir/pulseaudio.log" &
  desktop_pulse=$!
  desktop_sound_servers=$desktop_pulse
  desktop_wait_for "$dir/run/pulse/native"
  export XDG_RUNTIME_DIR="$dir/run"
  export PULSE_SERVER="unix:$dir/run/pulse/native"
  # A JACK server that runs for the user, under JACK's default name, is none of the desktop's:
  # the program joins only a server that the caller starts and names afterwards.
  export JACK_DEFAULT_SERVER="virelo-private-desktop-$$"
}

# Stops whichever sound server runs, by its process ids.
desktop_stop_sound() {
  local pid
  for pid in $desktop_jack $desktop_pipewire $desktop_pulse; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  desktop_jack=""
  desktop_pipewire=""
  desktop_pulse=""
  desktop_sound_servers=""
}

desktop_use_pipewire() {
  local dir=$1 server
  desktop_stop_sound
  rm -rf "$dir/run/pulse"
  mkdir -p "$dir/pipewire-config"
  cp -r "$(dirname "${BASH_SOURCE[0]}")/pipewire-config/pipewire" \
    "$(dirname "${BASH_SOURCE[0]}")/pipewire-config/wireplumber" "$dir/pipewire-config/"
  # Without a display nothing tries to start a D-Bus session of its own; WirePlumber needs one.
  local env=(env -u DISPLAY HOME="$dir" XDG_RUNTIME_DIR="$dir/run" XDG_CONFIG_HOME="$dir/pipewire-config"
             XDG_STATE_HOME="$dir/pipewire-state" DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/run/bus")
  "${env[@]}" dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/run/bus" \
    2>"$dir/dbus.log" &
  desktop_pipewire=$!
  desktop_wait_for "$dir/run/bus"
  "${env[@]}" pipewire 2>"$dir/pipewire.log" &
  desktop_pipewire="$! $desktop_pipewire"
  desktop_sound_servers=$!
  desktop_wait_for "$dir/run/pipewire-0"
  for server in wireplumber pipewire-pulse; do
    "${env[@]}" "$server" 2>"$dir/$server.log" &
    desktop_pipewire="$! $desktop_pipewire"
    desktop_sound_servers="$desktop_sound_servers $!"
  done
  desktop_wait_for "$dir/run/pulse/native"
}

desktop_use_jack() {
  local dir=$1 tries=50
  desktop_stop_sound
  rm -rf "$dir/run/pulse" "$dir/run/pipewire-0"
  # One name a user, as the test servers have (tests/output/jack_server.*): libjack keeps a
  # slot for each server name in a registry of eight, which a server stopped by a signal
  # leaves taken until the next server of its name.
  export JACK_DEFAULT_SERVER="virelo-desktop-$(id -u)"
  export JACK_NO_START_SERVER=1
  export JACK_NO_AUDIO_RESERVATION=1
  jackd --realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 64 >"$dir/jackd.log" 2>&1 &
  desktop_jack=$!
  desktop_sound_servers=$desktop_jack
  # Ready once it listens on its socket: jack_lsp, which would tell, comes with no package of
  # Debian 13's that the tests install.
  until [ -S "/dev/shm/jack_${JACK_DEFAULT_SERVER}_$(id -u)_0" ]; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] && kill -0 "$desktop_jack" 2>/dev/null ||
      { echo "jackd did not start:" >&2; cat "$dir/jackd.log" >&2; return 1; }
    sleep 0.1
  done
}

desktop_main_window() {
  local pid=$1 deadline=$((SECONDS + $2)) window
  while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$pid" 2>/dev/null; do
    for window in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      case $(xprop -id "$window" _NET_WM_WINDOW_TYPE) in
        *_NET_WM_WINDOW_TYPE_DIALOG*) xdotool windowfocus "$window" key Return ;;
        *) echo "$window"; return 0 ;;
      esac
    done
    sleep 0.2
  done
  return 1
}

desktop_stop() {
  desktop_stop_sound
  kill "$desktop_xvfb" 2>/dev/null || true
  wait "$desktop_xvfb" 2>/dev/null || true
  desktop_xvfb=""
}
