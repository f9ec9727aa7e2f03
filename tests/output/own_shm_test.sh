#!/usr/bin/env bash
# own_shm_test.sh LAUNCHER JACK_CLIENT_PROBE: a JACK database that one test leaves broken in
# its /dev/shm crashes no JACK program of the next test, and never reaches the machine's
# /dev/shm. The database is broken as a server that ends under a client opening it leaves
# it: made whole by a client, then its last region file emptied. Within one test, its
# programs share the test's /dev/shm, as a test's server and its clients must.
set -uo pipefail
launcher=$1
probe=$2
fail() { echo "FAIL: $*"; exit 1; }

if "$launcher" true 2>&1 | grep -q "cannot mount"; then
  echo "skipped: a test cannot have a /dev/shm of its own here (it takes the right to mount)"
  exit 0
fi
[ "$("$launcher" stat -c %d /dev/shm)" != "$(stat -c %d /dev/shm)" ] ||
  fail "the test ran in the machine's /dev/shm"

export JACK_NO_START_SERVER=1
db="/dev/shm/jack_db-$(id -u)"
# A JACK client's status: 1 where no server runs, 128 and more where a signal ended it.
client="$probe 2>/dev/null; echo \$?"
break_database="$client >/dev/null; [ -s $db/__db.003 ] && : >$db/__db.003"

# Debian 12's libjack dies of a bus error on it; Debian 13's was seen to go on.
status=$("$launcher" sh -c "$break_database && $client")
echo "a client in the test that broke the database ended with status $status"
status=$("$launcher" sh -c "[ -e $db/__db.003 ] && echo found; $client")
[ "$status" != "${status#found}" ] && fail "the next test found the broken database"
[ "$status" -lt 128 ] || fail "the next test's client ended with status $status"

"$launcher" sh -c "touch /dev/shm/virelo-own-shm-test && $launcher test -e /dev/shm/virelo-own-shm-test" ||
  fail "a program the test started did not share its /dev/shm"
echo "PASS"
