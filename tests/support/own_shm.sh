#!/bin/sh
# own_shm.sh COMMAND [ARGUMENT...]: runs a test with a /dev/shm of its own, which goes with it.
#
# libjack keeps what all the JACK programs of a user share in /dev/shm: the servers' sockets,
# their registry, and a database that every client opens, server or none. A server that ends
# deletes that database's files under the clients still opening it, and a database left half
# made crashes every JACK program that opens it afterwards with a bus error, until someone
# deletes it. With a /dev/shm of its own a test meets only the JACK programs it started, and
# what they leave there never reaches another test, another suite or the machine's desktop.
#
# Making one takes the right to mount (root, as in CI and the fresh roots); without it the
# test runs in the machine's /dev/shm, as it would by hand, and says so.
if [ -n "${VIRELO_OWN_SHM:-}" ]; then
  exec "$@"  # within a test that has its own already: its servers and programs share it
fi
# Only /dev/shm is made private, not the whole tree as unshare would by default, since in a
# chroot (a fresh root) the root is no mount point and cannot be; made private, it passes
# the mount of the test's own on to no other namespace.
own='mount --make-private /dev/shm && mount -t tmpfs -o mode=1777,nosuid,nodev own-shm /dev/shm'
if ! unshare --mount --propagation unchanged sh -c "$own" 2>/dev/null; then
  echo "own_shm.sh: cannot mount a /dev/shm of the test's own here; it shares the machine's" >&2
  exec "$@"
fi
export VIRELO_OWN_SHM=1
exec unshare --mount --propagation unchanged -- sh -c "$own"' && exec "$@"' own_shm.sh "$@"
