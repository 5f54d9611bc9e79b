#!/usr/bin/env bash
# Installs what the benchmarks need (FFmpeg, GStreamer's tools and good
# plugins: scripts/bench-packages.txt; as root with apt-get, otherwise it
# prints the apt-get line and stops), builds them and runs them, the
# receivers pinned to two CPUs as a 2-core CI machine has them and the
# sender (the camera process) on others.
#   bench.sh [comparison|latency|streams|element|all]...   (default: all)
# Environment: BENCH_HOST_CPUS (default 0,1), BENCH_CAMERA_CPUS (default: the
# next four CPUs, or the rest), BENCH_STREAMS for the stream benchmark
# (default 16,64,256); each program's other BENCH_* options pass through.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"

PACKAGE_LIST="$here/bench-packages.txt" "$here/install-deps.sh"
"$here/install-deps.sh"
"$here/build.sh" plain bench_peer_comparison bench_latency bench_streams
# The element's benchmark needs the GStreamer plug-in (built when GStreamer is there).
element_built=no
"$here/build.sh" plain bench_gst_element >/dev/null 2>&1 && element_built=yes

host_cpus="${BENCH_HOST_CPUS:-0,1}"
if [ -z "${BENCH_CAMERA_CPUS:-}" ]; then
  cpus="$(nproc --all)"
  if [ "$cpus" -ge 6 ]; then BENCH_CAMERA_CPUS="2-5"
  elif [ "$cpus" -ge 3 ]; then BENCH_CAMERA_CPUS="2-$((cpus - 1))"
  else BENCH_CAMERA_CPUS=""  # a 2-core machine: the sender shares them
  fi
fi
export BENCH_CAMERA_CPUS
export BENCH_STREAMS="${BENCH_STREAMS:-16,64,256}"

run() {
  echo "== $1: taskset -c $host_cpus, sender on CPUs ${BENCH_CAMERA_CPUS:-(the same)}"
  taskset -c "$host_cpus" "$root/tests/run-isolated.sh" "$root/build/plain/bench/$1"
}

kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(all)
status=0
for kind in "${kinds[@]}"; do
  case "$kind" in
    comparison) run bench_peer_comparison || status=1 ;;
    latency)    run bench_latency || status=1 ;;
    streams)    run bench_streams || status=1 ;;
    element)    [ "$element_built" = yes ] || { echo "bench_gst_element is not built: GStreamer's development packages are missing" >&2; exit 1; }
                run bench_gst_element || status=1 ;;
    all)        run bench_peer_comparison || status=1
                run bench_latency || status=1
                run bench_streams || status=1
                [ "$element_built" = yes ] && { run bench_gst_element || status=1; } ;;
    *) echo "unknown benchmark: $kind (comparison, latency, streams, element, all)" >&2; exit 2 ;;
  esac
done
exit $status
