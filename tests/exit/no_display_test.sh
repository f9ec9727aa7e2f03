#!/usr/bin/env bash
# no_display_test.sh PROGRAM: the program started where no display can be reached ends with
# Qt's message and status 1, as any failure before its window shows, and no signal.
set -uo pipefail
# A display number no X server listens on: no socket file and nothing in the abstract space.
display=:64999
status=0
DISPLAY=$display QT_QPA_PLATFORM=xcb "$1" 2>"${TMPDIR:-/tmp}/no_display.$$" || status=$?
message=$(cat "${TMPDIR:-/tmp}/no_display.$$")
rm -f "${TMPDIR:-/tmp}/no_display.$$"
[ "$status" -eq 1 ] || { echo "FAIL: status $status"; echo "$message"; exit 1; }
grep -q "could not connect to display $display" <<<"$message" ||
  { echo "FAIL: no message naming the display:"; echo "$message"; exit 1; }
# Qt 6.5 and later blame a missing libxcb-cursor0 for any failure of their xcb plugin, also
# when it is installed (Qt's own package needs it) and the display is what is missing.
if grep -q "xcb-cursor0" <<<"$message"; then
  echo "FAIL: a hint about libxcb-cursor0, which is installed:"
  echo "$message"
  exit 1
fi
echo "no display: status 1 with Qt's message"
