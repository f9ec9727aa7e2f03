#!/usr/bin/env bash
# on_private_desktop.sh COMMAND...: runs the command on an X server and a PulseAudio of its
# own, which stop with it.
set -uo pipefail
source "$(dirname "$0")/../../scripts/private-desktop.sh"
work=$(mktemp -d)
trap 'desktop_stop; rm -rf "$work"' EXIT
desktop_start "$work" || exit 1
"$@"
