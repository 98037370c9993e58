#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine (as root), builds Knockoff, then plays or tests it.
#   scripts/knockoff.sh play [knockoff options...]   build and start the game
#   scripts/knockoff.sh test                         build everything and run the whole test suite
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$here/build"

packages=(cmake ninja-build pkg-config g++ libbox2d-dev libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core
  libsdl2-mixer-dev libenet-dev libprotobuf-dev protobuf-compiler nlohmann-json3-dev libsqlite3-dev
  libfmt-dev libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev libtweeny-dev libstb-dev
  xvfb xauth)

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

configure_and_build() {
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" -j "$(nproc)"
}

cmd=${1:-play}
[ $# -gt 0 ] && shift
case "$cmd" in
  play)
    install_missing
    configure_and_build
    exec "$build/apps/knockoff/knockoff" "$@"
    ;;
  test)
    install_missing
    configure_and_build
    cd "$build"
    exec ctest --output-on-failure -j "$(nproc)" "$@"
    ;;
  *)
    echo "usage: $0 play [options] | test" >&2
    exit 2
    ;;
esac
