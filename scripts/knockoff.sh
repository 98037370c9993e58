#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine (as root), builds Knockoff, then plays or tests it.
#   scripts/knockoff.sh play [-j N] [knockoff options...]   build the game and the server, start the game
#   scripts/knockoff.sh test [-j N] [--sanitize] [ctest options...]
#                                                           build everything and run the whole test suite
#   scripts/knockoff.sh package [-j N]                      build the Debian packages into build/packages/
# -j N: parallel build jobs (and test processes); default: the machine's cores, at most one per
#       1.5 GiB of available memory.
# --sanitize: the suite built with AddressSanitizer and UndefinedBehaviorSanitizer in
#       build-sanitize/, run with both set to stop at the first finding.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(cmake ninja-build pkg-config g++ libbox2d-dev libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core
  libsdl2-mixer-dev libenet-dev redis-server libhiredis-dev libprotobuf-dev protobuf-compiler nlohmann-json3-dev libsqlite3-dev
  libfmt-dev libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev libtweeny-dev libstb-dev
  libcpp-httplib-dev libssl-dev xvfb xauth
  dpkg-dev file lintian prometheus)

usage() {
  echo "usage: $0 play [-j N] [game options...] | test [-j N] [--sanitize] [ctest options...] | package [-j N]" >&2
  exit 2
}

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# The machine's cores, capped so that every job has about 1.5 GiB of the available memory.
default_jobs() {
  local cores available_kib by_memory
  cores=$(nproc)
  available_kib=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || true)
  if [ -n "$available_kib" ]; then
    by_memory=$((available_kib * 2 / (3 * 1024 * 1024)))
    [ "$by_memory" -lt "$cores" ] && cores=$by_memory
  fi
  [ "$cores" -lt 1 ] && cores=1
  echo "$cores"
}

# configure BUILD_DIR [cmake options...]
configure() {
  local dir=$1
  shift
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
}

cmd=${1:-play}
[ $# -gt 0 ] && shift

jobs=""
sanitize=0
# The script's own options come first; everything after them goes to the game or to ctest.
while [ $# -gt 0 ]; do
  case "$1" in
    -j | --jobs)
      [ $# -ge 2 ] || usage
      jobs=$2
      shift 2
      ;;
    -j[0-9]*)
      jobs=${1#-j}
      shift
      ;;
    --sanitize)
      [ "$cmd" = test ] || usage
      sanitize=1
      shift
      ;;
    --)
      shift
      break
      ;;
    *) break ;;
  esac
done
[ -z "$jobs" ] && jobs=$(default_jobs)
case "$jobs" in
  '' | *[!0-9]* | 0) echo "-j needs a positive number of jobs, not '$jobs'" >&2; exit 2 ;;
esac

case "$cmd" in
  play)
    install_missing
    configure "$here/build"
    # Only what the game needs: the game, the server it can start, and the music it plays.
    cmake --build "$here/build" -j "$jobs" --target knockoff knockoff-server knockoff_tracks
    exec "$here/build/apps/knockoff/knockoff" "$@"
    ;;
  test)
    install_missing
    if [ "$sanitize" -eq 1 ]; then
      build="$here/build-sanitize"
      configure "$build" -DKNOCKOFF_SANITIZE=ON
      export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
      export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
    else
      build="$here/build"
      configure "$build"
    fi
    cmake --build "$build" -j "$jobs"
    cd "$build"
    exec ctest --output-on-failure -j "$jobs" "$@"
    ;;
  package)
    install_missing
    configure "$here/build"
    cmake --build "$here/build" -j "$jobs" --target knockoff knockoff-server knockoff-collector knockoff_tracks knockoff_package_files
    rm -f "$here"/build/packages/*.deb
    (cd "$here/build" && cpack -G DEB)
    ls -l "$here"/build/packages/*.deb
    ;;
  *) usage ;;
esac
