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
  no_crash_debugger
}

# A program that crashes ends at once, after wine's one line on it, instead
# of waiting for a debugger that never comes (a test would hang on it).
no_crash_debugger() {
  wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f \
    >/dev/null 2>&1 || true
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

# A picture's bytes follow from its number in the camera's session (the
# pattern repeats after 100, more than a test's run holds), so the Windows
# host's Motion JPEG pictures are looked up among the Linux host's by
# content, in order: one host may drop a picture the other kept (a late
# datagram), and the Windows host may run on past the pictures the Linux
# host saw. A Windows picture the Linux host lacks is sound only where the
# Linux host has no picture between the two found around it (it dropped that
# one), or after the last one found; it must decode cleanly. At least
# MINIMUM must be found.
pictures_in_order() {  # pictures_in_order WINDOWS_DIR LINUX_DIR MINIMUM
  local found=0 index=0 last=0 pending=0 sum windows
  local -A linux_index=()
  for sum in $(md5sum "$2"/stream00_*.jpg 2>/dev/null | cut -d' ' -f1); do
    index=$((index + 1))
    linux_index[$sum]=$index
  done
  for windows in "$1"/stream00_*.jpg; do
    sum=$(md5sum "$windows" | cut -d' ' -f1)
    index=${linux_index[$sum]:-0}
    if [ "$index" -eq 0 ]; then
      [ -z "$(ffmpeg -nostdin -v error -i "$windows" -f null - 2>&1)" ] ||
        { echo "  $(basename "$windows") is none of the Linux host's and does not decode cleanly"; return 1; }
      pending=$((pending + 1))
      continue
    fi
    if [ "$index" -le "$last" ] || { [ "$pending" -ne 0 ] && [ "$last" -ne 0 ] && [ "$index" -ne $((last + 1)) ]; }; then
      echo "  $(basename "$windows") is the Linux host's picture $index, out of order or after a picture that differs"
      return 1
    fi
    found=$((found + 1)) last=$index pending=0
  done
  echo "  $found pictures found among the Linux host's in order, $pending after the last"
  [ "$found" -ge "$3" ]
}
