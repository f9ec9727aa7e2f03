#!/usr/bin/env bash
# Installs the Debian packages of deps/debian-packages.txt that are missing, and says so in
# one line; apt's own output is shown only when the install fails.
#   scripts/install-deps.sh run         packages for building and playing
#   scripts/install-deps.sh test        those and the ones the tests need
#   scripts/install-deps.sh test docs   and also those for the README's screenshot
#   scripts/install-deps.sh bench       the run packages and the desktop benchmark's
#   scripts/install-deps.sh install     the run packages and those for making and installing
#                                       the Debian package
#   scripts/install-deps.sh pw-jack     the run packages and pw-jack
set -euo pipefail
kinds=" ${*:-run} "
here=$(cd "$(dirname "$0")/.." && pwd)

wanted() {
  awk -v kinds="$kinds" '!/^#/ && NF >= 2 && ($2 == "run" || index(kinds, " " $2 " ")) { print $1 }' \
    "$here/deps/debian-packages.txt" | sort -u
}

missing=()
for pkg in $(wanted); do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "packages: all $(wanted | wc -l) installed already"
  exit 0
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
start=$SECONDS
echo "packages: installing ${#missing[@]} (${missing[*]}) and what they need..."
apt_get() {
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@"
}
# jackd2 asks about realtime priority unless the front end is non-interactive, and dpkg asks
# about a configuration file that is there already (one that an older release's package
# left, say) unless told to keep it; apt's input is no terminal, so either question fails.
install=(install -y --no-install-recommends
  -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${missing[@]}")
{ apt_get update -qq &&
  total=$(apt_get -s -qq "${install[@]}" | grep -c '^Inst ') &&
  echo "total: $total" &&
  apt_get -q "${install[@]}"; } >"$log" 2>&1 &
apt=$!
# A line every 10 s while apt works: how many of the packages it has fetched, unpacked and
# set up.
last=$SECONDS
while kill -0 "$apt" 2>/dev/null; do
  sleep 1
  if [ $((SECONDS - last)) -ge 10 ]; then
    total=$(sed -n 's/^total: //p' "$log")
    echo "packages: $((SECONDS - start)) s, of ${total:-?} fetched $(grep -c '^Get:' "$log" || true)," \
      "unpacked $(grep -c '^Unpacking ' "$log" || true), set up $(grep -c '^Setting up ' "$log" || true)"
    last=$SECONDS
  fi
done
if ! wait "$apt"; then
  cat "$log"
  echo "packages: the install failed"
  exit 1
fi
installed=$(grep -c '^Setting up ' "$log" || true)
echo "packages: ${#missing[@]} asked for, $installed set up in all, in $((SECONDS - start)) s"
