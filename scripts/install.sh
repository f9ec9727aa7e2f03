#!/usr/bin/env bash
# Builds Virelo, makes its Debian package and installs it with apt: `virelo` on the PATH,
# its entry in the desktop's menu and its manual page (`man virelo`). The package stays in
# build/play.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" install
"$here/scripts/build-play.sh"
rm -f "$here"/build/play/virelo_*.deb
(cd "$here/build/play" && cpack -G DEB >/dev/null)
package=$(echo "$here"/build/play/virelo_*.deb)
echo "install: made $package"

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# apt's own output is shown only when the install fails.
if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --reinstall "$package" \
  >"$log" 2>&1; then
  cat "$log"
  echo "install: apt could not install $package"
  exit 1
fi
echo "install: virelo $(dpkg-query -W -f='${Version}' virelo) installed; start it with virelo"
