#!/usr/bin/env bash
# no_jack_start_test.sh PROGRAM: the real program, with nothing to play on before JACK in its
# synthesizer's order, never starts a JACK server. libjack runs the command in ~/.jackdrc for
# a client that does not ask it not to, as FluidSynth's JACK driver does not; here that
# command only leaves a mark. The program's window shows once its start-up boxes are
# answered, so the synthesizer has tried JACK by then.
set -uo pipefail
source "$(dirname "$0")/../../scripts/private-desktop.sh"
work=$(mktemp -d)
piano=""
cleanup() {
  [ -z "$piano" ] || { kill "$piano" 2>/dev/null; wait "$piano" 2>/dev/null; }
  desktop_stop
  rm -rf "$work"
}
trap cleanup EXIT
desktop_start "$work" || exit 1
mkdir -p "$work/home" "$work/empty"
chmod 700 "$work/empty"
printf '#!/bin/sh\necho "$@" >"%s/jackd-started"\nexit 1\n' "$work" >"$work/home/jackd"
chmod +x "$work/home/jackd"
echo "$work/home/jackd -d dummy" >"$work/home/.jackdrc"
: >"$work/asound.conf"  # an ALSA without devices
env -u JACK_NO_START_SERVER HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
  XDG_RUNTIME_DIR="$work/empty" PULSE_SERVER="unix:$work/no-pulse" \
  JACK_DEFAULT_SERVER="virelo-no-start-$$" ALSA_CONFIG_PATH="$work/asound.conf" \
  "$1" >"$work/program.log" 2>&1 &
piano=$!
desktop_main_window "$piano" 30 >/dev/null ||
  { echo "FAIL: the window did not show"; cat "$work/program.log"; exit 1; }
[ ! -e "$work/jackd-started" ] ||
  { echo "FAIL: the program started a JACK server: jackd $(cat "$work/jackd-started")"; exit 1; }
echo "no JACK server started"
