# Shell functions for the test scripts that run Windows programs under wine
# beside the native camera simulator, inside a private network namespace
# (sourced, not run).

# Makes the wine prefix DIR (once) and starts its wine server here, kept
# running between the programs: a prefix of the calling test alone, so that
# its server, which makes wine's sockets, lives in this namespace (one left
# by an earlier run is ended first).
start_wine_prefix() {  # start_wine_prefix DIR
  export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  wineserver -k 2>/dev/null || true
  wineserver -p
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wine wineboot --init >/dev/null 2>&1
  fi
}

# Starts the simulator program SIM with its options, its output in LOG, and
# waits until it is ready; the simulator and the wine server end with the
# script.
start_simulator() {  # start_simulator SIM LOG [OPTION...]
  local program="$1" log="$2"
  shift 2
  "$program" "$@" > "$log" 2>&1 &
  simulator_pid=$!
  trap stop_simulator_and_wine EXIT
  for _ in $(seq 100); do
    grep -q '^ready' "$log" && return 0
    sleep 0.1
  done
  echo "the simulator did not start:"
  cat "$log"
  return 1
}

stop_simulator_and_wine() {
  kill "$simulator_pid" 2>/dev/null || true
  wait "$simulator_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
}

# Runs COMMAND and prints "ok: DESCRIPTION" or "FAILED: DESCRIPTION"; a
# failure sets `failed` to 1.
failed=0
check() {  # check DESCRIPTION COMMAND...
  local what="$1"
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failed=1; fi
}
