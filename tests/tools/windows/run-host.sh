#!/usr/bin/env bash
# Runs the Windows reference host (neworistra-host.exe, with neworistra.dll
# beside it) under wine against the camera simulator running natively, in a
# private network namespace, and checks it against the Linux reference host
# run on the same simulator:
#   - --version names the program, its version and neworistra.dll;
#   - a 5-second Motion JPEG stream (capability query first, an output
#     switched on): the capability report of --json is the Linux host's, the
#     pictures are byte for byte the Linux host's (found by content, in
#     order, where one host dropped a picture), the contact sheet decodes
#     cleanly, the camera saw the output switched, and the DLL was found
#     beside the program;
#   - the stream's steps, which the host reads from the driver's trace: the
#     trace reached it (the host asks for it through the environment, which
#     the DLL reads from the process's environment block);
#   - the diagnosis ends with 12 for a wrong password and with 10 where
#     nothing listens;
#   - --record is not in this build, and --help says so.
#   run-host.sh --host-folder DIR --simulator SIM --reference-host HOST --work DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
isolate="$here/../../run-isolated.sh"
# shellcheck source=../../wine-beside-simulator.sh
source "$here/../../wine-beside-simulator.sh"

declare -A option
while [ $# -gt 1 ]; do option["${1#--}"]="$2"; shift 2; done
for name in host-folder simulator reference-host work; do
  if [ -z "${option[$name]:-}" ]; then
    echo "usage: run-host.sh --host-folder DIR --simulator SIM --reference-host HOST --work DIR" >&2
    exit 2
  fi
done

# Once more inside the private namespace: the camera's RTSP port 554 without
# root, and a loopback of its own for the simulator, both hosts and wine's
# server, which makes wine's sockets.
if [ -z "${WINDOWS_HOST_ISOLATED:-}" ]; then
  export WINDOWS_HOST_ISOLATED=1
  exec "$isolate" "$0" --host-folder "${option[host-folder]}" --simulator "${option[simulator]}" \
    --reference-host "${option[reference-host]}" --work "${option[work]}"
fi

work="${option[work]}"
rm -rf "$work/bin" "$work/linux" "$work/windows"
mkdir -p "$work/bin" "$work/linux" "$work/windows"
cp "${option[host-folder]}/neworistra-host.exe" "${option[host-folder]}/neworistra.dll" "$work/bin/"
printf 'wine-secret\n' > "$work/password"
printf 'not-the-password\n' > "$work/wrong-password"
address=127.0.0.2
quiet_address=127.0.0.9

start_wine_prefix "$work/prefix"
simulator_log="$work/simulator.log"
start_simulator "${option[simulator]}" "$simulator_log" --password-file "$work/password" \
  --address "$address" --inputs 2 --relays 1 --report-every 3600 || exit 1
# The host under wine, started from another folder than its own, so that
# the DLL is found beside the program: STATUS is its exit status. Its
# standard streams are in text mode, with Windows line ends: taken off here.
windows_host() {
  STATUS=0
  (cd "$work" && wine "$work/bin/neworistra-host.exe" "$@") || STATUS=$?
}
windows_lines() { tr -d '\r' < "$1" > "$1.lines" && mv "$1.lines" "$1"; }
stream_options=(--address "$address" --seconds 5 --json --set-output 0=on)

"${option[reference-host]}" "${stream_options[@]}" --password-file "$work/password" \
  --output "$work/linux/mjpeg" > "$work/linux/stream.json" 2> "$work/linux/stream.log" ||
  { cat "$work/linux/stream.log"; exit 1; }
linux_end=$(wc -l < "$simulator_log")

windows_host --version > "$work/windows/version.txt"
windows_lines "$work/windows/version.txt"
check "--version" grep -qx "neworistra-host $("${option[reference-host]}" --version |
  sed -n 's/^neworistra-host \([^ ]*\) .*/\1/p') (loads neworistra.dll)" "$work/windows/version.txt"

windows_host "${stream_options[@]}" --password-file "Z:$work/password" \
  --output "Z:$work/windows/mjpeg" > "$work/windows/stream.json" 2> "$work/windows/stream.log"
windows_lines "$work/windows/stream.json"
windows_lines "$work/windows/stream.log"
check "the stream ends with 0" test "$STATUS" -eq 0
capabilities() { sed -n '/^  "capabilities"/,/^  "pictureFolder"/p' "$1" | sed '$d'; }
check "the capability report is the Linux host's" \
  diff <(capabilities "$work/linux/stream.json") <(capabilities "$work/windows/stream.json")
check "the capability report is there" grep -q '"model": "Pixord' <(capabilities "$work/windows/stream.json")
check "neworistra.dll loaded from beside the program" \
  grep -q '"library": ".*\\\\bin\\\\neworistra.dll"' "$work/windows/stream.json"
same_pictures() { pictures_in_order "$work/windows/mjpeg" "$work/linux/mjpeg" 10; }
check "the pictures are byte for byte pictures of the Linux host" same_pictures
# The two hosts may keep a picture more or fewer (a late datagram), and a
# host that starts late samples fewer intervals, so their contact sheets may
# hold other pictures and other rows: the Windows sheet is checked by what
# FFmpeg reads of it, the size its host reported, a row as wide as the Linux
# host's, and that it decodes without a word.
sheet_size() {
  ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$work/$1/mjpeg/contact-sheet.jpg" |
    tr , x
}
reported_sheet_size() {
  sed -n 's/^contact sheet: .* ([0-9]* pictures, \([0-9]*x[0-9]*\))\r*$/\1/p' "$work/$1/stream.log"
}
sheet_decodes() {
  [ -z "$(ffmpeg -nostdin -v error -i "$work/$1/mjpeg/contact-sheet.jpg" -f null - 2>&1)" ]
}
check "the contact sheet decodes cleanly, at the size its host reported, as wide as the Linux host's" \
  eval '[ -n "$(sheet_size linux)" ] && [ "$(sheet_size windows)" = "$(reported_sheet_size windows)" ] &&
    [ "$(sheet_size windows | cut -dx -f1)" = "$(sheet_size linux | cut -dx -f1)" ] &&
    sheet_decodes windows'
sleep 0.5
windows_log="$work/simulator-windows.log"
tail -n +"$((linux_end + 1))" "$simulator_log" > "$windows_log"
check "the camera saw output 0 switched on" grep -q '^relay 1 set to 1' "$windows_log"
check "the host told of it" grep -q 'output 0 set to 2 .*queued' "$work/windows/stream.log"
check "the driver's trace reached the host (its steps)" \
  grep -q '^stream 0 plays (session ' "$work/windows/stream.log"

windows_host --address "$address" --password-file "Z:$work/wrong-password" --seconds 2 \
  > "$work/windows/wrong-password.txt" 2>&1
check "a wrong password: exit status 12" test "$STATUS" -eq 12
windows_host --address "$quiet_address" --seconds 2 > "$work/windows/refused.txt" 2>&1
check "nothing listening: exit status 10" test "$STATUS" -eq 10
windows_host --help > "$work/windows/help.txt" 2>&1
check "--help says --record is not in this build" grep -q -- '--record FILE .*not in this build' \
  "$work/windows/help.txt"
windows_host --record "Z:$work/windows/recording.mkv" > "$work/windows/record.txt" 2>&1
check "--record is refused as a bad option" test "$STATUS" -eq 64

check "no Windows program crashed" eval '! grep -l "^wine: Unhandled" "$work"/windows/*.txt "$work"/windows/stream.*'
if [ "$failed" -ne 0 ]; then
  for file in "$work"/windows/*.txt "$work/windows/stream.log" "$work/windows/stream.json"; do
    echo "--- $file"
    cat "$file"
  done
  echo "--- the camera's log of the Windows host's run:"
  cat "$windows_log"
fi
exit "$failed"
