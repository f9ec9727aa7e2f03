#!/usr/bin/env bash
# on_private_desktop.sh [--sound pipewire|jack] COMMAND...: runs the command on an X server
# and a sound server of its own (PulseAudio, unless another is named), which stop with it.
# DESKTOP_SOUND_SERVERS holds the process ids of the sound server's processes.
set -uo pipefail
source "$(dirname "$0")/../../scripts/private-desktop.sh"
sound=pulse
if [ "${1-}" = --sound ]; then
  sound=$2
  shift 2
fi
work=$(mktemp -d)
trap 'desktop_stop; rm -rf "$work"' EXIT
desktop_start "$work" || exit 1
case $sound in
  pipewire) desktop_use_pipewire "$work" || exit 1 ;;
  jack) desktop_use_jack "$work" || exit 1 ;;
esac
export DESKTOP_SOUND_SERVERS="$desktop_sound_servers"
"$@"
