#!/usr/bin/env bash
# The main job in one command: builds the capture library, the camera
# simulator, the reference host and the console (nothing else), starts a
# simulated camera on loopback and shows the whole library against it, each
# step with the camera's side of it: the capability query, live video for a while into
# build/demo-pictures/ with a contact sheet, an input change seen and a relay
# switched, a PTZ move and a preset stored, listed and recalled (group 1),
# and the support console serving the camera's page. It ends with the paths
# of what it wrote and the console's address.
#   demo.sh [--group 1|2] [--format mjpeg|mpeg4] [--seconds N] [--source ffmpeg]
#           [--no-build] [--build-dir DIR] [--pictures DIR]
# With --gateway it shows the RTSP gateway instead: the simulated camera
# served at rtsp://127.0.0.1:8554/camera, read once by ffprobe, then served
# for --seconds with the player command printed (--play runs ffplay).
# Ports 80 and 554 are the camera's: both programs run in a private network
# namespace of their own when the system allows one (unshare -rn), else
# directly as root; otherwise the script explains and stops.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"

usage() {
  cat <<'TEXT'
usage: scripts/demo.sh [options]
  --group 1|2            camera group of the simulated camera (default 1)
  --format mjpeg|mpeg4   video format (default mjpeg)
  --seconds N            how long the host streams, 1..3600 (default 10)
  --source ffmpeg        pictures made by the ffmpeg program instead of the
                         simulator's built-in test pattern
  --no-build             install and build nothing: use the programs built already
  --build-dir DIR        the build folder of the programs (default build/release)
  --pictures DIR         where the pictures go (default build/demo-pictures; the
                         pictures of an earlier run there are removed)
  --gateway              the RTSP gateway instead: the camera served at
                         rtsp://127.0.0.1:8554/camera for --seconds, with the
                         ffplay and VLC commands to watch it
  --play                 with --gateway: run ffplay on the stream as well
TEXT
}

die() {
  echo "demo: $*" >&2
  exit 1
}

group=1
format=mjpeg
seconds=10
source=pattern
build=yes
build_dir="$root/build/release"
pictures="$root/build/demo-pictures"
gateway=no
play=no
inside=""
while [ $# -gt 0 ]; do
  case "$1" in
    --group)   group="${2:-}"; shift 2 || die "--group needs a value" ;;
    --format)  format="${2:-}"; shift 2 || die "--format needs a value" ;;
    --seconds) seconds="${2:-}"; shift 2 || die "--seconds needs a value" ;;
    --source)  source="${2:-}"; shift 2 || die "--source needs a value" ;;
    --no-build) build=no; shift ;;
    --build-dir) build_dir="${2:-}"; shift 2 || die "--build-dir needs a value" ;;
    --pictures) pictures="${2:-}"; shift 2 || die "--pictures needs a value" ;;
    --gateway) gateway=yes; shift ;;
    --play)    play=yes; shift ;;
    --inside)  inside="${2:-}"; shift 2 ;;  # the script's own second stage
    -h|--help) usage; exit 0 ;;
    *) usage >&2; die "unknown option: $1" ;;
  esac
done
case "$group" in 1|2) ;; *) die "--group must be 1 or 2, not '$group'" ;; esac
case "$format" in mjpeg|mpeg4) ;; *) die "--format must be mjpeg or mpeg4, not '$format'" ;; esac
case "$source" in pattern|ffmpeg) ;; *) die "--source must be ffmpeg (or pattern), not '$source'" ;; esac
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ] || [ "$seconds" -gt 3600 ]; then
  die "--seconds must be a whole number from 1 to 3600, not '$seconds'"
fi

[ -n "$build_dir" ] && [ -n "$pictures" ] || die "--build-dir and --pictures need a folder"
build_dir="$(realpath -m "$build_dir")"
pictures="$(realpath -m "$pictures")"
simulator="$build_dir/tools/camera-simulator/neworistra-camera-sim"
host="$build_dir/tools/reference-host/neworistra-host"
rtsp_gateway="$build_dir/gst/neworistra-rtsp-gateway"
console="$build_dir/tools/console/neworistra-console"
console_address=127.0.0.1:8080
library="$build_dir/libneworistra.so.1"
address=127.0.0.2

# The simulated camera's MAC setting names its preset file.
preset_file="$(dirname "$host")/Pixord_000A1B2C3D4E.preset"

step() {
  echo
  echo "== $* =="
}

# Second stage helpers: the camera's log lines after line $1, as the
# camera's side of a step.
log_lines() { wc -l <"$work/camera.log"; }
camera_side() {
  sleep 0.3  # the camera's last lines of the step
  tail -n +"$(($1 + 1))" "$work/camera.log" | sed 's/^/camera | /'
}

# Second stage, in the network namespace (or directly as root): the camera,
# then the host against it, step by step. $inside is the temporary folder of
# the first stage.
run_demo() {
  local work="$1" sim_pid="" status=0
  if [ -n "${NEWORISTRA_DEMO_NAMESPACE:-}" ]; then
    ip link set lo up || die "cannot bring up the loopback interface in the network namespace"
  fi
  stop_camera() {
    exec 3>&- 2>/dev/null || true
    if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
      kill -TERM "$sim_pid"
      wait "$sim_pid" || true
    fi
  }
  trap stop_camera EXIT

  # The camera takes input changes on its standard input: a FIFO this
  # script writes into. The log exists before this script reads it: the
  # camera's own redirection happens only once its process has started.
  mkfifo "$work/camera-input"
  : >"$work/camera.log"
  "$simulator" --group "$group" --address "$address" --password-file "$work/password" \
    --source "$source" --serial-device 2 <"$work/camera-input" >>"$work/camera.log" 2>&1 &
  sim_pid=$!
  exec 3>"$work/camera-input"
  local waited=0
  until grep -q '^ready' "$work/camera.log"; do
    if ! kill -0 "$sim_pid" 2>/dev/null; then
      wait "$sim_pid" || true
      camera_side 0
      die "the camera simulator did not start (its output is above)"
    fi
    [ "$waited" -lt 300 ] || die "the camera simulator was not ready within 30 s"
    sleep 0.1
    waited=$((waited + 1))
  done

  camera_side 0
  # Ctrl-C ends the host's run early (it still prints its summary): this
  # shell and the line filters go on meanwhile.
  trap '' INT
  step "1. the capability query, then live video for $seconds s into $pictures," \
       "with relay 0 switched on and input 1 changed at the camera"
  local mark
  mark=$(log_lines)
  { sleep 2; echo "input 1 1" >&3; } &
  local input_change=$!
  set +e
  "$host" --address "$address" --password-file "$work/password" --group "$group" \
    --format "$format" --seconds "$seconds" --output "$pictures" --set-output 0=on 2>&1 |
    sed -u 's/^/host   | /'
  status=${PIPESTATUS[0]}
  set -e
  wait "$input_change" 2>/dev/null || true
  camera_side "$mark"
  [ "$status" -eq 0 ] || { stop_camera; die "the host got no pictures (host exit status $status); see the lines above"; }

  local ptz=no
  if [ "$group" = 1 ]; then
    ptz=yes
    step "2. PTZ: a move to the right for 1 s, presets Door and Gate stored, the" \
         "list read, Door recalled (the camera decodes each serial write)"
    rm -f "$preset_file"
    mark=$(log_lines)
    set +e
    "$host" --address "$address" --password-file "$work/password" --group 1 \
      --preset-add Door --ptz right:8 --for 1s --preset-add Gate --preset-list \
      --preset-goto Door 2>&1 | sed -u 's/^/host   | /'
    status=${PIPESTATUS[0]}
    set -e
    camera_side "$mark"
    [ "$status" -eq 0 ] || { stop_camera; die "the PTZ steps failed (host exit status $status)"; }
  else
    step "2. PTZ: group 2 cameras have none; skipped (--group 1 shows it)"
  fi
  step "3. the support console: the camera's page at http://$console_address/"
  mark=$(log_lines)
  show_console "$work"
  camera_side "$mark"
  mark=$(log_lines)
  stop_camera
  camera_side "$mark"
  trap - EXIT
  cp "$work/camera.log" "$pictures/camera.log"

  step "What the demo wrote"
  local count
  if [ "$format" = mjpeg ]; then
    count=$(find "$pictures" -maxdepth 1 -name 'stream*.jpg' 2>/dev/null | wc -l)
    echo "Pictures: $count JPEG files in $pictures (one per picture; any image viewer shows them)"
    if [ -s "$pictures/contact-sheet.jpg" ]; then
      echo "Contact sheet: $pictures/contact-sheet.jpg (pictures taken at even intervals," \
        "each labelled with its stream, number and time; the camera draws its own number" \
        "and a moving square into each)"
    fi
  else
    echo "Pictures: the MPEG-4 stream $pictures/stream00.m4v" \
      "($(stat -c %s "$pictures/stream00.m4v") bytes; ffplay or VLC play it)"
  fi
  echo "Camera log: $pictures/camera.log"
  if [ "$ptz" = yes ]; then
    echo "Presets: $preset_file (the host keeps them beside its program)"
  fi
  echo
  echo "The support console served this camera's page at http://$console_address/ while the" \
    "demo ran; for a camera of your own, run"
  echo "  $console --address ADDRESS --password-file FILE"
  echo "and open its address in a browser: http://$console_address/"
}

# The console's state as JSON (bash's own TCP, no HTTP client needed).
console_state() {
  exec 4<>"/dev/tcp/${console_address%:*}/${console_address#*:}" || return 1
  printf 'GET /api/state HTTP/1.0\r\nHost: %s\r\n\r\n' "$console_address" >&4
  cat <&4
  exec 4<&-
}

# Runs the console on the camera until its page has pictures, and says what
# the page shows.
show_console() {
  local work="$1" console_pid waited=0 state=""
  "$console" --address "$address" --password-file "$work/password" --format "$format" \
    --listen "$console_address" \
    >"$work/console.log" 2>&1 &
  console_pid=$!
  until grep -q '"pictures": [1-9]' <<<"$state"; do
    if ! kill -0 "$console_pid" 2>/dev/null || [ "$waited" -ge 300 ]; then
      sed 's/^/console| /' "$work/console.log"
      kill -TERM "$console_pid" 2>/dev/null || true
      die "the console showed no picture within 30 s"
    fi
    sleep 0.1
    waited=$((waited + 1))
    state="$(console_state 2>/dev/null || true)"
  done
  sed 's/^/console| /' "$work/console.log"
  echo "console| the page shows $(grep -o '"model": "[^"]*"' <<<"$state" | cut -d'"' -f4)," \
    "$(grep -o '"pictures": [0-9]*' <<<"$state" | head -1 | cut -d' ' -f2) pictures so far," \
    "inputs, relays$([ "$group" = 1 ] && echo ", the PTZ pad and the presets")"
  kill -TERM "$console_pid"
  wait "$console_pid" || true
}

# Second stage of --gateway: the camera, then the gateway serving it, read
# once by ffprobe and then left to the user's player for --seconds.
run_gateway_demo() {
  local work="$1" sim_pid="" gateway_pid=""
  if [ -n "${NEWORISTRA_DEMO_NAMESPACE:-}" ]; then
    ip link set lo up || die "cannot bring up the loopback interface in the network namespace"
  fi
  stop_all() {
    for pid in $gateway_pid $sim_pid; do
      if kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid"
        wait "$pid" || true
      fi
    done
  }
  trap stop_all EXIT
  : >"$work/camera.log"
  "$simulator" --group "$group" --address "$address" --password-file "$work/password" \
    --source "$source" </dev/null >>"$work/camera.log" 2>&1 &
  sim_pid=$!
  : >"$work/gateway.log"
  GST_PLUGIN_PATH="$build_dir/gst${GST_PLUGIN_PATH:+:$GST_PLUGIN_PATH}" \
    GST_REGISTRY_1_0="$work/gstreamer-registry.bin" \
    "$rtsp_gateway" --camera camera --address "$address" --password-file "$work/password" \
    --format "$format" --library "$library" >>"$work/gateway.log" 2>&1 &
  gateway_pid=$!
  local waited=0
  until grep -q '^ready' "$work/camera.log" && grep -q '^clients' "$work/gateway.log"; do
    if ! kill -0 "$sim_pid" 2>/dev/null || ! kill -0 "$gateway_pid" 2>/dev/null; then
      sed 's/^/camera  | /' "$work/camera.log"
      sed 's/^/gateway | /' "$work/gateway.log"
      die "the camera or the gateway did not start (their output is above)"
    fi
    [ "$waited" -lt 300 ] || die "the camera and the gateway were not ready within 30 s"
    sleep 0.1
    waited=$((waited + 1))
  done
  sed 's/^/gateway | /' "$work/gateway.log"
  local url=rtsp://127.0.0.1:8554/camera
  step "1. ffprobe reads the stream through the gateway (the camera session starts with it)"
  set +e
  ffprobe -v error -rtsp_transport tcp -show_entries stream=codec_name,width,height -of default \
    "$url" 2>&1 | sed -u 's/^/ffprobe | /'
  local status=${PIPESTATUS[0]}
  set -e
  [ "$status" -eq 0 ] || die "ffprobe could not read $url (exit status $status)"
  step "2. the gateway serves $url for $seconds s"
  echo "Watch it with:"
  echo "  ffplay -rtsp_transport tcp $url"
  echo "  vlc $url"
  echo "An NVR adds it as an RTSP camera with that URL (docs/gstreamer.md)."
  if [ -n "${NEWORISTRA_DEMO_NAMESPACE:-}" ]; then
    echo "(The gateway runs in a private network namespace: players outside it cannot reach"
    echo " it. Run the demo as root to watch from this machine, or give --play.)"
  fi
  if [ "$play" = yes ]; then
    command -v ffplay >/dev/null || die "--play needs ffplay (apt-get install ffmpeg)"
    timeout "$seconds" ffplay -loglevel error -rtsp_transport tcp "$url" || true
  else
    sleep "$seconds"
  fi
  stop_all
  trap - EXIT
  step "What the gateway said"
  sed 's/^/gateway | /' "$work/gateway.log"
}

if [ -n "$inside" ]; then
  if [ "$gateway" = yes ]; then
    run_gateway_demo "$inside"
  else
    run_demo "$inside"
  fi
  exit 0
fi

# First stage: what is needed, then a place for the password, then the
# second stage where port 554 may be bound.
if [ "$build" = yes ] && [ "$build_dir" != "$root/build/release" ]; then
  die "--build-dir needs --no-build: the demo builds into build/release"
fi
if [ "$build" = yes ]; then
  # The release build needs no test libraries.
  packages=(build-essential cmake ninja-build pkg-config libcurl4-openssl-dev libpugixml-dev
            libcpp-httplib-dev libjpeg-dev libavformat-dev util-linux iproute2)
  [ "$source" = ffmpeg ] && packages+=(ffmpeg)
  if [ "$gateway" = yes ]; then
    packages+=(libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstrtspserver-1.0-dev
               gstreamer1.0-plugins-good ffmpeg)
  fi
  "$here/install-deps.sh" "${packages[@]}" || die "install the packages above first"
  if [ "$gateway" = yes ]; then
    echo "demo: building the library, the camera simulator, the GStreamer plug-in and the gateway"
    "$here/build.sh" release neworistra neworistra-camera-sim gstneworistra neworistra-rtsp-gateway
  else
    echo "demo: building the library, the camera simulator, the reference host and the console"
    "$here/build.sh" release neworistra neworistra-host neworistra-camera-sim neworistra-console
  fi
fi
if [ "$gateway" = yes ]; then
  needed=("$simulator" "$rtsp_gateway" "$library" "$build_dir/gst/libgstneworistra.so")
  command -v ffprobe >/dev/null || die "--gateway needs ffprobe (apt-get install ffmpeg)"
else
  needed=("$simulator" "$host" "$console" "$library")
fi
for program in "${needed[@]}"; do
  [ -e "$program" ] || die "$program is missing: run without --no-build"
done
if [ "$source" = ffmpeg ] && ! command -v ffmpeg >/dev/null; then
  die "--source ffmpeg needs the ffmpeg program (apt-get install ffmpeg)"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/neworistra-demo.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# A fresh random camera password, readable by this user alone.
(umask 077 && head -c 18 /dev/urandom | base64 >"$work/password")
chmod 600 "$work/password"
# Pictures of an earlier run go; nothing else in the folder is touched.
if [ -d "$pictures" ]; then
  find "$pictures" -maxdepth 1 -type f \( -name 'stream*.jpg' -o -name 'stream*.m4v' \
    -o -name contact-sheet.jpg -o -name camera.log \) -delete
fi

stage=(bash "$0" --group "$group" --format "$format" --seconds "$seconds" --source "$source"
       --no-build --build-dir "$build_dir" --pictures "$pictures" --inside "$work")
[ "$gateway" = yes ] && stage+=(--gateway)
[ "$play" = yes ] && stage+=(--play)
if [ "$gateway" = yes ] && [ "$(id -u)" -eq 0 ]; then
  # As root the gateway serves on this machine's loopback, where its players are.
  echo "demo: running as root on this machine's loopback, camera at $address"
  "${stage[@]}"
elif unshare -rn true 2>/dev/null; then
  echo "demo: camera and host in a private network namespace (unshare -rn), camera at $address"
  NEWORISTRA_DEMO_NAMESPACE=1 unshare -rn "${stage[@]}"
elif [ "$(id -u)" -eq 0 ]; then
  echo "demo: no network namespace here; running as root on this machine's loopback, camera at $address"
  "${stage[@]}"
else
  die "the camera's RTSP port 554 needs root or a private network namespace, and this system
  offers no unprivileged namespaces (unshare -rn failed). Run the demo as root, or allow user
  namespaces (sysctl kernel.unprivileged_userns_clone=1 where that setting exists)."
fi
