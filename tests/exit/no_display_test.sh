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
echo "no display: status 1 with Qt's message"
