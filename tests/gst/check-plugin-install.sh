#!/usr/bin/env bash
# Installs this build into a fresh prefix and streams from the installed
# simulator through the installed plug-in, which finds the installed driver
# by itself (no library property): the driver the loader takes is the
# prefix's, and neither program holds a path of the build.
#   check-plugin-install.sh BUILD-FOLDER WORK-FOLDER
# Runs in a private network namespace (the simulator takes ports 80 and 554).
set -euo pipefail
build="$1" work="$2"
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
plugin=$(find "$prefix" -name libgstneworistra.so)
case "$plugin" in
  "$prefix"/lib/*/gstreamer-1.0/libgstneworistra.so) ;;
  *) echo "the plug-in is not in lib/<multiarch>/gstreamer-1.0: '$plugin'"; exit 1 ;;
esac
[ -x "$prefix/bin/neworistra-rtsp-gateway" ] || { echo "no installed gateway"; exit 1; }

(umask 077 && head -c 12 /dev/urandom | base64 > "$work/password")
"$prefix/bin/neworistra-camera-sim" --address 127.0.0.9 --password-file "$work/password" \
  > "$work/camera.log" 2>&1 &
camera=$!
trap 'kill $camera 2>/dev/null; wait $camera 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q '^ready' "$work/camera.log" && break; sleep 0.1; done
grep -q '^ready' "$work/camera.log" || { echo "the simulator did not start:"; cat "$work/camera.log"; exit 1; }

export GST_PLUGIN_PATH="$(dirname "$plugin")" GST_REGISTRY_1_0="$work/registry.bin"
LD_DEBUG=files gst-launch-1.0 -q neworistrasrc address=127.0.0.9 password-file="$work/password" \
  num-buffers=3 ! jpegdec ! fakesink > "$work/launch.log" 2>&1 ||
  { echo "the installed plug-in did not stream:"; grep -v 'file=' "$work/launch.log" | tail -20; exit 1; }
# The loader's own account of the file it loaded for the plug-in.
loaded=$(sed -n "s|.*file=\(.*libneworistra\.so\.1\) .*dynamically loaded by $plugin.*|\1|p" \
  "$work/launch.log" | head -1)
[ -n "$loaded" ] && [ "$(realpath "$loaded")" = "$(realpath "$prefix/lib/libneworistra.so.1")" ] ||
  { echo "the plug-in did not load the installed driver: '$loaded'"; exit 1; }
echo "installed tree: the plug-in streamed through the installed driver"

for program in "$plugin" "$prefix/bin/neworistra-rtsp-gateway"; do
  objcopy --strip-debug "$program" "$work/stripped"
  if grep -qF "$build" "$work/stripped"; then
    echo "$program holds the build path $build"
    exit 1
  fi
done
