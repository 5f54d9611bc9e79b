#!/usr/bin/env bash
# Runs the MSVC-ABI test host under wine against the camera simulator running
# natively, in a private network namespace of their own, and checks what the
# host cannot see itself:
#   - its pictures are byte for byte those the Linux build delivers from the
#     same simulator (the Linux reference host's, run first; Motion JPEG
#     pictures found by content, in order, where one host dropped one);
#   - the camera saw the relay switched on, the pan to the left and its stop,
#     the preset stored, and both of the host's stream sessions ended (the
#     second one by the driver's slot 0);
#   - the preset file beside the host holds the preset.
#   run.sh --host msvc-host.exe --library neworistra.dll --simulator SIM
#          --reference-host HOST --work DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
isolate="$here/../../run-isolated.sh"
# shellcheck source=../../wine-beside-simulator.sh
source "$here/../../wine-beside-simulator.sh"

declare -A option
while [ $# -gt 1 ]; do option["${1#--}"]="$2"; shift 2; done
for name in host library simulator reference-host work; do
  if [ -z "${option[$name]:-}" ]; then
    echo "usage: run.sh --host EXE --library DLL --simulator SIM --reference-host HOST --work DIR" >&2
    exit 2
  fi
done

# Once more inside the private namespace: the camera's RTSP port 554 without
# root, and a loopback of its own for the simulator, the reference host and
# wine's server, which makes wine's sockets.
if [ -z "${MSVC_HOST_ISOLATED:-}" ]; then
  export MSVC_HOST_ISOLATED=1
  exec "$isolate" "$0" --host "${option[host]}" --library "${option[library]}" \
    --simulator "${option[simulator]}" --reference-host "${option[reference-host]}" \
    --work "${option[work]}"
fi

work="${option[work]}"
rm -rf "$work/bin" "$work/linux" "$work/windows"
mkdir -p "$work/bin" "$work/linux" "$work/windows"
cp "${option[host]}" "${option[library]}" "$work/bin/"
printf 'wine-secret\n' > "$work/password"
pictures=10
address=127.0.0.2

start_wine_prefix "$work/prefix"
simulator_log="$work/simulator.log"
start_simulator "${option[simulator]}" "$simulator_log" --password-file "$work/password" \
  --address "$address" --inputs 2 --relays 1 --report-every 3600 || exit 1

# The Linux build's pictures from the same camera, with the same settings
# (the reference host takes the capability query's defaults, as the test
# host does, and is told to ask 640x480 every 100 ms at quality 60 as the
# test host does, instead of the camera's own settings).
for format in mjpeg mpeg4; do
  "${option[reference-host]}" --address "$address" --password-file "$work/password" \
    --format "$format" --standard ntsc --size 640x480 --period 100 --quality 60 \
    --seconds 6 --quiet --output "$work/linux/$format" \
    > "$work/linux/$format.log" 2>&1 || { cat "$work/linux/$format.log"; exit 1; }
done
linux_end=$(wc -l < "$simulator_log")

echo "--- msvc-host under wine"
status=0
(cd "$work/bin" && wine ./msvc-host.exe --library neworistra.dll --address "$address" \
  --port 80 --user admin --password-file "Z:$work/password" --inputs 2 --outputs 1 \
  --input-states 12 --output "Z:$work/windows" --pictures "$pictures" \
  --preset-folder "Z:$work/bin" --camera-log "Z:$simulator_log") || status=$?
echo "--- msvc-host ended with status $status"
check "the test host's own checks" test "$status" -eq 0

# The camera logs the end of the second session (the driver's slot 0) a
# moment after the host has gone.
sessions_ended() { tail -n +"$((linux_end + 1))" "$simulator_log" | grep -c '^RTSP session [0-9]* stopped'; }
for _ in $(seq 50); do [ "$(sessions_ended)" -ge 2 ] && break; sleep 0.1; done
windows_log="$work/simulator-windows.log"
tail -n +"$((linux_end + 1))" "$simulator_log" > "$windows_log"
linux_log="$work/simulator-linux.log"
head -n "$linux_end" "$simulator_log" > "$linux_log"

same_pictures() { pictures_in_order "$work/windows/mjpeg" "$work/linux/mjpeg" $((pictures - 2)); }
check "$pictures Motion JPEG pictures byte for byte as the Linux build's" same_pictures
mpeg4_prefix() {
  local windows="$work/windows/mpeg4/stream00.m4v" linux="$work/linux/mpeg4/stream00.m4v"
  local size
  [ -f "$windows" ] && [ -f "$linux" ] || return 1
  size=$(stat -c %s "$windows")
  [ "$size" -gt 0 ] && [ "$(stat -c %s "$linux")" -ge "$size" ] && cmp -s -n "$size" "$windows" "$linux"
}
check "$pictures MPEG-4 pictures byte for byte as the Linux build's" mpeg4_prefix
configurations() { grep '^configuration request' "$1" | sort -u; }
check "the camera configured as for the Linux build" \
  diff <(configurations "$linux_log") <(configurations "$windows_log")
check "the relay switched on" grep -q '^relay 1 set to 1' "$windows_log"
check "the pan to the left" grep -q 'Pelco-D pan left' "$windows_log"
check "the stop" grep -q ': Pelco-D stop$' "$windows_log"
check "the preset stored" grep -q 'Pelco-D store preset' "$windows_log"
check "both stream sessions ended" test "$(grep -c '^RTSP session [0-9]* stopped' "$windows_log")" -eq 2
check "the preset file holds the preset" grep -q 'Gate' "$work"/bin/Pixord_*.preset
if [ "$failed" -ne 0 ]; then
  echo "--- the camera's log of the test host's run:"
  cat "$windows_log"
fi
exit "$failed"
