#!/usr/bin/env bash
# Runs a Windows test program under wine, in the wine prefix of the build
# folder, with wine's own messages off.
#   run-wine.sh --prefix DIR --init                 make the prefix (once)
#   run-wine.sh --prefix DIR program.exe [arg...]   run a program in it
#   run-wine.sh --prefix DIR --isolated program.exe [arg...]
#       run it in a private network namespace of its own (see below), where
#       the simulated cameras it makes serve from 127.0.0.1 on
#       (NEWORISTRA_OWN_NETWORK=1)
#   run-wine.sh --prefix DIR --simulator SIM --camera "OPTIONS" program.exe [arg...]
#       run it against the camera simulator SIM (the native Linux program),
#       started with OPTIONS, in a private network namespace
#
# Isolated or with a camera, everything runs in namespaces of its own: a network (its own
# loopback, so the simulator may bind ports 80 and 554), a mount namespace
# with its own /tmp (wine-private-tmp.sh: so wine starts a wineserver of
# its own, whose sockets are made in this network, even while other
# programs use the same prefix outside; a tree under /tmp stays visible) and a process namespace (when this script ends, however it
# ends, the kernel ends every process started in it: no simulator or wine
# process is left behind). The program learns of the camera from
#   NEWORISTRA_CAMERA_ADDRESS  dotted address of the camera (HTTP port 80)
#   NEWORISTRA_CAMERA_USER, NEWORISTRA_CAMERA_PASSWORD  its credentials
#   NEWORISTRA_CAMERA_LOG      the simulator's output (Z: path)
#   NEWORISTRA_CAMERA_CONTROL  the simulator's standard input (Z: path of a
#                              pipe: write a command line, e.g. "fail reads 401")
#   NEWORISTRA_QUIET_ADDRESS   an address in the same network where nothing listens
# The script ends with the program's exit code.
set -euo pipefail
usage() {
  echo "usage: run-wine.sh --prefix DIR (--init | [--isolated |" \
    "--simulator SIM --camera OPTIONS] program.exe [arg...])" >&2
  exit 2
}
if [ "${1:-}" != "--prefix" ] || [ $# -lt 3 ]; then usage; fi
export WINEPREFIX="$2"
shift 2
export WINEDEBUG=-all
# No prompts to install wine's Mono and Gecko: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ "$1" = "--init" ]; then
  mkdir -p "$WINEPREFIX"
  wine wineboot --init
  # A program that crashes ends at once instead of waiting for a debugger.
  wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f \
    >/dev/null 2>&1 || true
  wineserver --wait
  exit 0
fi

simulator=""
camera_options=""
camera=0
isolated=0
while [ $# -gt 0 ]; do
  case "$1" in
    --simulator) [ $# -ge 2 ] || usage; simulator="$2"; shift 2 ;;
    --camera) [ $# -ge 2 ] || usage; camera_options="$2"; camera=1; shift 2 ;;
    --isolated) isolated=1; shift ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || usage
if [ "$camera" = 0 ] && [ "$isolated" = 0 ]; then
  exec wine "$@"
fi
if [ "$camera" = 1 ] && { [ -z "$simulator" ] || [ ! -x "$simulator" ]; }; then
  echo "run-wine.sh: the native camera simulator '$simulator' is not there;" \
    "build the Linux programs first (scripts/build.sh plain neworistra-camera-sim)" >&2
  exit 1
fi

if [ -z "${NEWORISTRA_WINE_CAMERA_NAMESPACE:-}" ]; then
  if ! unshare -rnm --pid --fork true 2>/dev/null; then
    echo "run-wine.sh: a camera or an isolated run needs private namespaces" \
      "(unshare -rnm --pid), which this system does not offer" >&2
    exit 1
  fi
  export NEWORISTRA_WINE_CAMERA_NAMESPACE=1
  mode=(--isolated)
  if [ "$camera" = 1 ]; then
    mode=(--simulator "$simulator" --camera "$camera_options")
  fi
  # --kill-child: if unshare itself is ended (a test time-out), this script
  # inside is told to stop, and with it the whole process namespace ends.
  exec unshare -rnm --pid --fork --mount-proc --kill-child=TERM \
    "$0" --prefix "$WINEPREFIX" "${mode[@]}" "$@"
fi

# In the namespaces.
# shellcheck source=tests/wine-private-tmp.sh
. "$(dirname "$0")/wine-private-tmp.sh"
wine_private_tmp "$(cd "$(dirname "$0")/.." && pwd)" "$WINEPREFIX" "$simulator" "$@"
ip link set lo up
if [ "$camera" = 0 ]; then
  status=0
  NEWORISTRA_OWN_NETWORK=1 wine "$@" || status=$?
  wineserver -k 2>/dev/null || true
  exit "$status"
fi
work="$(mktemp -d /tmp/camera.XXXXXX)"
address=127.0.0.2
quiet_address=127.0.0.9
user=admin
password="test-$$-$RANDOM"
printf '%s\n' "$password" >"$work/password"
mkfifo "$work/control"
# Held open for writing by this script, so the simulator's input never ends
# while the program opens and closes the pipe between its commands.
exec 3<>"$work/control"

simulator_pid=""
stop_simulator() {
  if [ -n "$simulator_pid" ] && kill -0 "$simulator_pid" 2>/dev/null; then
    kill -TERM "$simulator_pid" 2>/dev/null || true
    for _ in $(seq 50); do
      kill -0 "$simulator_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$simulator_pid" 2>/dev/null || true
  fi
  simulator_pid=""
}
cleanup() {
  stop_simulator
  wineserver -k 2>/dev/null || true
}
trap 'cleanup; exit 143' TERM INT HUP
trap cleanup EXIT

# shellcheck disable=SC2086  # the options are words of their own
"$simulator" --password-file "$work/password" --user "$user" --address "$address" \
  $camera_options <"$work/control" >"$work/camera.log" 2>&1 &
simulator_pid=$!
for _ in $(seq 100); do
  if grep -q '^ready' "$work/camera.log"; then break; fi
  if ! kill -0 "$simulator_pid" 2>/dev/null; then
    echo "run-wine.sh: the camera simulator ended before it was ready:" >&2
    cat "$work/camera.log" >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -q '^ready' "$work/camera.log"; then
  echo "run-wine.sh: the camera simulator was not ready within 10 s:" >&2
  cat "$work/camera.log" >&2
  exit 1
fi

status=0
NEWORISTRA_CAMERA_ADDRESS="$address" NEWORISTRA_CAMERA_USER="$user" \
  NEWORISTRA_CAMERA_PASSWORD="$password" NEWORISTRA_CAMERA_LOG="Z:$work/camera.log" \
  NEWORISTRA_CAMERA_CONTROL="Z:$work/control" NEWORISTRA_QUIET_ADDRESS="$quiet_address" \
  wine "$@" 3>&- || status=$?
stop_simulator
if [ "$status" != 0 ]; then
  echo "--- camera simulator output ---" >&2
  cat "$work/camera.log" >&2
fi
exit "$status"
