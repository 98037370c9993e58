#!/usr/bin/env bash
# The Debian packages: built with cpack from this build, unpacked into a scratch root with
# dpkg -x, the game and the server run headless from there (the game on its installed content),
# their dependencies and the server's unit checked, and lintian run over them (its errors fail,
# its warnings are printed).
#   check_packages.sh BUILD_DIR
set -euo pipefail
build=$1
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (apt-get install dpkg-dev cmake)"
    exit 77
  fi
done
scratch=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill -9 "$server_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

(cd "$build" && cpack -G DEB -B "$scratch/stage" -D CPACK_OUTPUT_FILE_PREFIX="$scratch/out" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 3 ] || { echo "expected 3 packages, got: ${debs[*]}"; exit 1; }
root="$scratch/root"
for deb in "${debs[@]}"; do dpkg -x "$deb" "$root"; done

fail() { echo "FAIL: $*"; exit 1; }
field() { dpkg-deb -f "$scratch"/out/"$1"_*.deb "$2"; }
field knockoff Depends | grep -q libsdl2-2.0-0 || fail "knockoff does not depend on SDL2: $(field knockoff Depends)"
field knockoff-server Depends | grep -q libenet7 || fail "knockoff-server does not depend on ENet"
field knockoff-server Depends | grep -q adduser || fail "knockoff-server needs adduser for its user"
for file in usr/games/knockoff usr/share/knockoff/content/project.json usr/share/applications/knockoff.desktop \
            usr/share/icons/hicolor/scalable/apps/knockoff.svg usr/bin/knockoff-server lib/systemd/system/knockoff-server.service \
            etc/default/knockoff-server usr/bin/knockoff-collector; do
  [ -e "$root/$file" ] || fail "$file is not in the packages"
done
dpkg-deb --ctrl-tarfile "$scratch"/out/knockoff-server_*.deb | tar -t | grep -q '^./postinst$' || fail "knockoff-server has no postinst"
grep -q '^TimeoutStopSec=660$' "$root/lib/systemd/system/knockoff-server.service" || fail "the unit's stop does not outlast the drain"
grep -q -- '--metrics 127.0.0.1:' "$root/etc/default/knockoff-server" || fail "the unit's metrics are not on loopback"
if command -v systemd-analyze >/dev/null; then
  # A unit of a scratch root: only its syntax (the binary is not at /usr/bin here).
  systemd-analyze verify "$root/lib/systemd/system/knockoff-server.service" 2>&1 | grep -v "Command /usr/bin/knockoff-server" \
    | grep -iE "unknown|invalid|failed to parse" && fail "systemd finds fault with the unit"
fi

# The game from the scratch root, on the content beside it, not the source tree's.
game_log="$scratch/game.log"
"$root/usr/games/knockoff" --headless --seconds 1 --port 0 --log-level debug --data-dir "$scratch/data" >"$game_log" 2>&1 \
  || { cat "$game_log"; fail "the unpacked game did not run"; }
grep -q "Content from $root/usr/share/knockoff/content" "$game_log" || { cat "$game_log"; fail "the game did not use its installed content"; }
grep -q "Knockoff ran [0-9]* frames" "$game_log" || { cat "$game_log"; fail "the game did not run its frames"; }

# The server from the scratch root, with its metrics; a SIGTERM drains it (no rooms: at once).
server_log="$scratch/server.log"
"$root/usr/bin/knockoff-server" --port 0 --metrics 0 >"$server_log" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do grep -q "metrics on http" "$server_log" && break; sleep 0.1; done
metrics=$(grep -o 'metrics on http://127.0.0.1:[0-9]*' "$server_log" | grep -o '[0-9]*$') || { cat "$server_log"; fail "no metrics line"; }
if command -v curl >/dev/null; then
  curl -sf "http://127.0.0.1:$metrics/healthz" >/dev/null || fail "the unpacked server's /healthz did not answer"
fi
kill -TERM "$server_pid"
status=0
wait "$server_pid" || status=$?
server_pid=""
[ "$status" -eq 0 ] || { cat "$server_log"; fail "the unpacked server exited $status on SIGTERM"; }
grep -q "drained" "$server_log" || { cat "$server_log"; fail "the server did not drain"; }

if command -v lintian >/dev/null; then
  lintian_log="$scratch/lintian.log"
  lintian "${debs[@]}" >"$lintian_log" 2>&1 || true
  grep -v "running with root privileges" "$lintian_log" || true
  grep -q '^E: ' "$lintian_log" && fail "lintian reports errors"
else
  echo "lintian is not installed (apt-get install lintian): not run"
fi
echo "packages: ${debs[*]##*/}: unpacked, the game and the server ran"
