#!/usr/bin/env bash
# Runs a test program beside the camera simulator program, both in one
# private network namespace (so the simulator may take RTSP port 554):
#   run-with-simulator.sh SIMULATOR "OPTIONS" PROGRAM [ARG...]
# The simulator gets OPTIONS (word-split) and serves on 127.0.0.2, port 80,
# with a password made for the run; the program learns where through
# NEWORISTRA_CAMERA_ADDRESS, the credentials through NEWORISTRA_CAMERA_USER
# and NEWORISTRA_CAMERA_PASSWORD, reads the
# simulator's lines from the file NEWORISTRA_CAMERA_LOG and writes commands
# to its standard input through the pipe NEWORISTRA_CAMERA_CONTROL. The
# simulator is stopped when the program ends, and the program's status is
# the result.
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: run-with-simulator.sh SIMULATOR \"OPTIONS\" PROGRAM [ARG...]" >&2
  exit 2
fi
if [ -z "${NEWORISTRA_IN_NAMESPACE:-}" ]; then
  export NEWORISTRA_IN_NAMESPACE=1
  exec unshare -rn "$0" "$@"
fi
ip link set lo up
simulator="$1"
read -r -a options <<<"$2"
shift 2

work="$(mktemp -d)"
log="$work/simulator.log"
control="$work/control"
mkfifo "$control"
address=127.0.0.2
user=admin
password="test-$$-$RANDOM"
printf '%s\n' "$password" >"$work/password"
"$simulator" --password-file "$work/password" --user "$user" --address "$address" \
  "${options[@]}" <"$control" >"$log" 2>&1 &
simulator_pid=$!
# Held open for writing, so that the simulator's input never ends between
# two commands of the program.
exec 3>"$control"
finish() {
  kill -TERM "$simulator_pid" 2>/dev/null || true
  wait "$simulator_pid" 2>/dev/null || true
  exec 3>&-
  rm -rf "$work"
}
trap finish EXIT

for _ in $(seq 1 200); do
  if grep -q '^ready' "$log"; then break; fi
  if ! kill -0 "$simulator_pid" 2>/dev/null; then
    echo "the simulator ended before it was ready:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.05
done
if ! grep -q '^ready' "$log"; then
  echo "the simulator is not ready after 10 s:" >&2
  cat "$log" >&2
  exit 1
fi

export NEWORISTRA_CAMERA_ADDRESS="$address"
export NEWORISTRA_CAMERA_USER="$user"
export NEWORISTRA_CAMERA_PASSWORD="$password"
export NEWORISTRA_CAMERA_LOG="$log"
export NEWORISTRA_CAMERA_CONTROL="$control"
status=0
"$@" || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- the simulator's lines:" >&2
  cat "$log" >&2
fi
exit "$status"
