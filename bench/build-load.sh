# Sourced by the benchmarks that run under load: a parallel build of Virelo in a tree of its
# own, cleaned and built again and again with one job per core it may use.
#   build_load_start FOLDER    starts it and returns once the compilers have every core busy
#   build_load_stop            ends it and every compiler it started
build_load_pid=""

build_load_start() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
  setsid bash -c "while true; do cmake --build '$1' --clean-first -j$(nproc) >/dev/null 2>&1; done" &
  build_load_pid=$!
  sleep 20 # the first compilers start after the build's own configure step
}

build_load_stop() {
  [ -n "$build_load_pid" ] || return 0
  kill -- "-$build_load_pid" 2>/dev/null || true
  wait "$build_load_pid" 2>/dev/null || true
  build_load_pid=""
}
