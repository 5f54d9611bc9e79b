#!/usr/bin/env bash
# The Windows console program under wine against the Linux camera simulator
# running natively beside it, in one private network:
#   console-under-wine.sh PREFIX CONSOLE.exe LINUX_SIMULATOR
# Its state must show the camera streaming, its live picture must send JPEG
# pictures, and a change without the page's token must be refused.
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: console-under-wine.sh PREFIX CONSOLE.exe LINUX_SIMULATOR" >&2
  exit 2
fi
export WINEPREFIX="$(cd "$1" && pwd)"
console="$2"
simulator="$3"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -x "$simulator" ]; then
  echo "console-under-wine.sh: '$simulator' is not there: build the Linux simulator first" \
    "(scripts/build.sh plain neworistra-camera-sim)" >&2
  exit 1
fi

# Private network, /tmp (a wineserver of its own, whose sockets are made in
# this network) and processes (nothing outlives the test).
if [ -z "${NEWORISTRA_WINE_CONSOLE_NAMESPACE:-}" ]; then
  export NEWORISTRA_WINE_CONSOLE_NAMESPACE=1
  exec unshare -rnm --pid --fork --mount-proc --kill-child=TERM "$0" "$@"
fi
# shellcheck source=tests/wine-private-tmp.sh
. "$(dirname "$0")/../../wine-private-tmp.sh"
wine_private_tmp "$(cd "$(dirname "$0")/../../.." && pwd)" "$WINEPREFIX" "$console" "$simulator"
ip link set lo up
work="$(mktemp -d /tmp/console.XXXXXX)"
printf 'test-%s\n' "$RANDOM$$" >"$work/password"
cleanup() {
  jobs -p | xargs -r kill -TERM 2>/dev/null || true
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }
# Waits until the file $1 holds the pattern $2 (within $3 seconds).
wait_for() {
  for _ in $(seq $(($3 * 10))); do
    if grep -qa -- "$2" "$1"; then return 0; fi
    sleep 0.1
  done
  echo "not within $3 s: $2 in $1:" >&2
  cat -v "$1" >&2
  return 1
}
# One HTTP exchange with the console: the request $1, the answer into $2,
# at most $3 bytes of it (bash's own TCP).
exchange() {
  exec 4<>/dev/tcp/127.0.0.1/8080
  printf '%b' "$1" >&4
  head -c "$3" <&4 >"$2" || true
  exec 4<&-
}

"$simulator" --password-file "$work/password" --address 127.0.0.2 </dev/null \
  >"$work/simulator.log" 2>&1 &
wait_for "$work/simulator.log" '^ready' 10
wine "$console" --address 127.0.0.2 --password-file "Z:$work/password" \
  --listen 127.0.0.1:8080 </dev/null >"$work/console.log" 2>&1 &
wait_for "$work/console.log" 'console: open http://127.0.0.1:8080/' 60

host='Host: 127.0.0.1:8080\r\n'
for _ in $(seq 300); do
  exchange "GET /api/state HTTP/1.0\r\n$host\r\n" "$work/state" 100000
  if grep -q '"pictures": [1-9]' "$work/state"; then break; fi
  sleep 0.1
done
grep -q '"pictures": [1-9]' "$work/state" || fail "no picture in the console's state: $(cat "$work/state")"
grep -q '"model": "Pixord' "$work/state" || fail "no capability report in the state"
if grep -qF "$(cat "$work/password")" "$work/state"; then fail "the state holds the password"; fi

exchange "GET /camera/0/live.mjpg HTTP/1.1\r\n$host\r\n" "$work/live" 20000
head -1 "$work/live" | grep -q '^HTTP/1.1 200' || fail "the live picture: $(head -1 "$work/live")"
grep -qa 'Content-Type: image/jpeg' "$work/live" || fail "the live picture sends no JPEG part"

exchange "POST /camera/0/relay HTTP/1.0\r\n${host}Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 12\r\n\r\nindex=0&on=1" \
  "$work/refused" 4000
head -1 "$work/refused" | grep -q '^HTTP/1.1 403' || fail "a change without the token: $(head -1 "$work/refused")"

if [ "$failed" != 0 ]; then
  echo "--- console output ---" >&2
  cat "$work/console.log" >&2
  exit 1
fi
echo "the Windows console streamed the camera and refused a change without its token"
