#!/usr/bin/env bash
# The Windows camera simulator program under wine, driven by the Linux
# reference host running natively beside it in one private network:
#   camera-simulator-under-wine.sh PREFIX SIMULATOR.exe LINUX_SIMULATOR LINUX_HOST
# Its capability query must read as the Linux simulator's does, and a short
# Motion JPEG and MPEG-4 stream from it must deliver pictures (the host ends
# with 0 and counts some). The Linux simulator serves the reference query.
set -euo pipefail
if [ $# -ne 4 ]; then
  echo "usage: camera-simulator-under-wine.sh PREFIX SIMULATOR.exe LINUX_SIMULATOR LINUX_HOST" >&2
  exit 2
fi
export WINEPREFIX="$(cd "$1" && pwd)"
windows_simulator="$2"
linux_simulator="$3"
linux_host="$4"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
for program in "$linux_simulator" "$linux_host"; do
  if [ ! -x "$program" ]; then
    echo "camera-simulator-under-wine.sh: '$program' is not there: build the Linux programs" \
      "first (scripts/build.sh plain neworistra-camera-sim neworistra-host)" >&2
    exit 1
  fi
done

# Private network, /tmp (so wine starts a wineserver of its own, whose
# sockets are made in this network) and processes (nothing outlives the test).
if [ -z "${NEWORISTRA_WINE_SIMULATOR_NAMESPACE:-}" ]; then
  export NEWORISTRA_WINE_SIMULATOR_NAMESPACE=1
  exec unshare -rnm --pid --fork --mount-proc --kill-child=TERM "$0" "$@"
fi
# shellcheck source=tests/wine-private-tmp.sh
. "$(dirname "$0")/../../wine-private-tmp.sh"
wine_private_tmp "$(cd "$(dirname "$0")/../../.." && pwd)" "$WINEPREFIX" "$windows_simulator" \
  "$linux_simulator" "$linux_host"
ip link set lo up
work="$(mktemp -d /tmp/camera.XXXXXX)"
printf 'test-%s\n' "$RANDOM$$" >"$work/password"
mkfifo "$work/control"
exec 3<>"$work/control"
cleanup() {
  jobs -p | xargs -r kill -TERM 2>/dev/null || true
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

# Waits until the log $1 says "ready" (within $2 seconds).
wait_ready() {
  for _ in $(seq $(($2 * 10))); do
    if grep -q '^ready' "$1"; then return 0; fi
    sleep 0.1
  done
  echo "the simulator was not ready within $2 s:" >&2
  cat "$1" >&2
  return 1
}
# The lines of the host's capability report.
query_lines() { grep -E '^(camera:|  (channels|resolution|setting) )' "$1" || true; }
# Runs the host against $1 with the further options; its output in $work/$2.
run_host() {
  local address="$1" name="$2"
  shift 2
  local status=0
  "$linux_host" --address "$address" --password-file "$work/password" --quiet "$@" \
    >"$work/$name" 2>&1 || status=$?
  if [ "$status" != 0 ]; then
    echo "the host ($name, $*) ended with $status:" >&2
    cat "$work/$name" >&2
    return 1
  fi
}

"$linux_simulator" --password-file "$work/password" --address 127.0.0.3 </dev/null \
  >"$work/linux-simulator.log" 2>&1 &
wait_ready "$work/linux-simulator.log" 10
# The Windows simulator at 127.0.0.1: wine binds a UDP socket asked for any
# other local address to all addresses instead (so that it hears broadcasts),
# and its RTP would then leave from 127.0.0.1, which the host rightly drops
# as not the camera's. Windows itself binds where asked.
windows_address=127.0.0.1
wine "$windows_simulator" --password-file "Z:$work/password" --address "$windows_address" --verbose \
  <"$work/control" >"$work/windows-simulator.log" 2>&1 &
wait_ready "$work/windows-simulator.log" 60

failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }
run_host 127.0.0.3 linux-query --seconds 6 || fail "the host against the Linux simulator"
run_host "$windows_address" windows-mjpeg --seconds 6 --format mjpeg || fail "Motion JPEG from the Windows simulator"
run_host "$windows_address" windows-mpeg4 --seconds 6 --format mpeg4 || fail "MPEG-4 from the Windows simulator"

if [ "$failed" = 0 ]; then
  query_lines "$work/linux-query" >"$work/linux-query.lines"
  query_lines "$work/windows-mjpeg" >"$work/windows-query.lines"
  if [ ! -s "$work/linux-query.lines" ]; then
    fail "no capability report from the host"
  elif ! diff -u "$work/linux-query.lines" "$work/windows-query.lines" >&2; then
    fail "the capability query reads differently from the Windows simulator"
  fi
  for run in windows-mjpeg windows-mpeg4; do
    summary="$(grep -m1 '^summary:' "$work/$run" || true)"
    pictures="$(sed -n 's/^summary: \([0-9]*\) pictures.*/\1/p' <<<"$summary")"
    echo "$run: $summary"
    if [ -z "$pictures" ] || [ "$pictures" -lt 5 ]; then
      fail "$run: too few pictures (${pictures:-none}): $(cat "$work/$run")"
    fi
  done
fi
if [ "$failed" != 0 ]; then
  echo "--- Windows simulator output ---" >&2
  cat "$work/windows-simulator.log" >&2
  exit 1
fi
echo "the Windows simulator served the query, Motion JPEG and MPEG-4"
