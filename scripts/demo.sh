#!/usr/bin/env bash
# The main job in one command: builds the capture library, the camera
# simulator and the reference host (nothing else), starts a simulated camera
# on loopback and streams live video from it through the library for a
# while, into build/demo-pictures/.
#   demo.sh [--group 1|2] [--format mjpeg|mpeg4] [--seconds N] [--source ffmpeg]
#           [--no-build] [--build-dir DIR] [--pictures DIR]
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
library="$build_dir/libneworistra.so"
address=127.0.0.2

# Second stage, in the network namespace (or directly as root): the camera,
# then the host against it. $inside is the temporary folder of the first.
run_demo() {
  local work="$1" sim_pid="" host_status=0
  if [ -n "${NEWORISTRA_DEMO_NAMESPACE:-}" ]; then
    ip link set lo up || die "cannot bring up the loopback interface in the network namespace"
  fi
  stop_camera() {
    if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
      kill -TERM "$sim_pid"
      wait "$sim_pid" || true
    fi
  }
  trap stop_camera EXIT

  # The log exists before the line reader below opens it: the camera's own
  # redirection happens only once its process has started.
  : >"$work/camera.log"
  "$simulator" --group "$group" --address "$address" --password-file "$work/password" \
    --source "$source" >>"$work/camera.log" 2>&1 &
  sim_pid=$!
  # Lines from both programs, in the order they come; this ends with the camera.
  tail -n +1 -f --pid="$sim_pid" "$work/camera.log" | sed -u 's/^/camera | /' &
  local camera_lines=$!
  local waited=0
  until grep -q '^ready' "$work/camera.log"; do
    if ! kill -0 "$sim_pid" 2>/dev/null; then
      wait "$sim_pid" || true
      wait "$camera_lines" || true
      die "the camera simulator did not start (its output is above)"
    fi
    [ "$waited" -lt 300 ] || die "the camera simulator was not ready within 30 s"
    sleep 0.1
    waited=$((waited + 1))
  done

  # Ctrl-C ends the host's run early (it still prints its summary): this
  # shell and the line filter go on meanwhile.
  trap '' INT
  set +e
  "$host" --library "$library" --address "$address" --password-file "$work/password" \
    --group "$group" --format "$format" --seconds "$seconds" --output "$pictures" 2>&1 |
    sed -u 's/^/host   | /'
  local statuses=("${PIPESTATUS[@]}")
  set -e
  host_status=${statuses[0]}
  stop_camera
  wait "$camera_lines" || true
  trap - EXIT

  echo
  local count
  if [ "$format" = mjpeg ]; then
    count=$(find "$pictures" -maxdepth 1 -name '*.jpg' 2>/dev/null | wc -l)
  else
    count=$(find "$pictures" -maxdepth 1 -name '*.m4v' -size +0 2>/dev/null | wc -l)
  fi
  if [ "$host_status" -ne 0 ] || [ "$count" -eq 0 ]; then
    die "the host got no pictures (host exit status $host_status); see the lines above"
  fi
  if [ "$format" = mjpeg ]; then
    echo "Pictures: $count JPEG files in $pictures (one per picture; any image viewer shows them)"
  else
    echo "Pictures: the MPEG-4 stream $pictures/stream00.m4v" \
      "($(stat -c %s "$pictures/stream00.m4v") bytes; ffplay or VLC play it)"
  fi
  if [ "$source" = pattern ] && [ "$format" = mpeg4 ]; then
    echo "  (the built-in MPEG-4 source is synthetic: only its headers are real video;"
    echo "   --source ffmpeg sends pictures that players show)"
  fi
}

if [ -n "$inside" ]; then
  run_demo "$inside"
  exit 0
fi

# First stage: what is needed, then a place for the password, then the
# second stage where port 554 may be bound.
if [ "$build" = yes ] && [ "$build_dir" != "$root/build/release" ]; then
  die "--build-dir needs --no-build: the demo builds into build/release"
fi
if [ "$build" = yes ]; then
  packages=(build-essential cmake ninja-build pkg-config libcurl4-openssl-dev libpugixml-dev
            libcpp-httplib-dev libjpeg-dev libgtest-dev libgmock-dev libbenchmark-dev
            util-linux iproute2)
  [ "$source" = ffmpeg ] && packages+=(ffmpeg)
  "$here/install-deps.sh" "${packages[@]}" || die "install the packages above first"
  echo "demo: building the library, the camera simulator and the reference host"
  "$here/build.sh" release neworistra neworistra-host neworistra-camera-sim
fi
for program in "$simulator" "$host" "$library"; do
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
  find "$pictures" -maxdepth 1 -type f \( -name 'stream*.jpg' -o -name 'stream*.m4v' \) -delete
fi

stage=(bash "$0" --group "$group" --format "$format" --seconds "$seconds" --source "$source"
       --no-build --build-dir "$build_dir" --pictures "$pictures" --inside "$work")
if unshare -rn true 2>/dev/null; then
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
