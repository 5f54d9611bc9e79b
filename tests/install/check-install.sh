#!/usr/bin/env bash
# Installs this build into a fresh prefix, builds the minimal host against the
# installed tree twice (through pkg-config and through the CMake package),
# with every warning an error, and runs each against the installed
# simulator, loading the installed library. The headers are reached as
# <neworistra/...> only, so a host's own headers of the same names stay its
# own; the documents (README, guides, the example, the report schema) are
# installed.
# The installed reference host finds that library by itself (its RUNPATH is
# relative to the program), and no installed program holds a path of the
# build.
#   check-install.sh BUILD-FOLDER SOURCE-FOLDER WORK-FOLDER
# Runs in a private network namespace (the simulator takes ports 80 and 554).
set -euo pipefail
build="$1" source="$2" work="$3"
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

pcdir=$(dirname "$(find "$prefix" -name neworistra.pc)")
export PKG_CONFIG_PATH="$pcdir"
pc_library=$(pkg-config --variable=library neworistra)
docs="$prefix/share/doc/neworistra"
for file in README.md docs/support.md docs/integrating.md report.schema.json LICENSE examples/minimal-host.cpp; do
  [ -f "$docs/$file" ] || { echo "not installed: $docs/$file"; exit 1; }
done
[ -f "$prefix/include/neworistra/NewOristra.h" ] || { echo "no include/neworistra/NewOristra.h"; exit 1; }
cflags=$(pkg-config --cflags neworistra)
included=$(printf '%s' "$cflags" | sed -n 's/^-I\([^ ]*\) *$/\1/p')
if [ -z "$included" ] || [ "$(realpath "$included")" != "$(realpath "$prefix/include")" ]; then
  echo "Cflags are not the include folder alone: $cflags"
  exit 1
fi
strict=(-std=c++17 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Werror)
# shellcheck disable=SC2046
c++ "${strict[@]}" $cflags "$docs/examples/minimal-host.cpp" \
  $(pkg-config --libs neworistra) -o "$work/minimal-host-pkgconfig"
# A host with headers of the same names as the driver's keeps its own.
mkdir -p "$work/nvr"
for header in Frames.h Ptz.h Exports.h; do
  printf '#pragma once\n#define NVR_OWN_%s 1\n' "${header%.h}" > "$work/nvr/$header"
done
cat > "$work/nvr-host.cpp" <<'HOST'
#include <neworistra/NewOristra.h>
#include <Frames.h>
#include <Ptz.h>
#include <Exports.h>
#if !defined(NVR_OWN_Frames) || !defined(NVR_OWN_Ptz) || !defined(NVR_OWN_Exports)
#error a header of the host's own was taken from the driver's
#endif
int main() { return korvel::ipcapture::kMaxStreams == 16 ? 0 : 1; }
HOST
c++ "${strict[@]}" $cflags -I"$work/nvr" "$work/nvr-host.cpp" -o "$work/nvr-host"
"$work/nvr-host"

cmake -S "$source/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DEXAMPLE_SOURCE="$source/examples/minimal-host.cpp" >/dev/null
cmake --build "$work/consumer" >/dev/null
cmake_library=$(cat "$work/consumer/library-path.txt")

for library in "$pc_library" "$cmake_library"; do
  case "$library" in "$prefix"/*) ;; *) echo "library outside the install tree: $library"; exit 1 ;; esac
  [ -e "$library" ] || { echo "no installed library at $library"; exit 1; }
done

head -c 12 /dev/urandom | base64 > "$work/password"
"$prefix/bin/neworistra-camera-sim" --address 127.0.0.9 --password-file "$work/password" \
  > "$work/camera.log" 2>&1 &
camera=$!
trap 'kill $camera 2>/dev/null; wait $camera 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q '^ready' "$work/camera.log" && break; sleep 0.1; done
grep -q '^ready' "$work/camera.log" || { echo "the simulator did not start:"; cat "$work/camera.log"; exit 1; }

"$work/minimal-host-pkgconfig" "$pc_library" 127.0.0.9 admin "$work/password" | tee "$work/pkgconfig.out"
"$work/consumer/minimal-host" "$cmake_library" 127.0.0.9 admin "$work/password" | tee "$work/cmake.out"
grep -q "DRIVER IS OPENED" "$work/pkgconfig.out"
grep -q "DRIVER IS OPENED" "$work/cmake.out"
echo "installed tree: both minimal hosts streamed"

# The installed reference host: no --library, a relative RUNPATH.
runpath=$(readelf -d "$prefix/bin/neworistra-host" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
case "$runpath" in
  '$ORIGIN/../'*) ;;
  *) echo "the installed host's RUNPATH is not relative to it: '$runpath'"; exit 1 ;;
esac
case ":$runpath:" in *::*) echo "the RUNPATH has an empty entry (the current folder): '$runpath'"; exit 1 ;; esac
"$prefix/bin/neworistra-host" --version | grep -qx "neworistra-host $(cat "$build/package/version.txt") (loads libneworistra.so.1)"
"$prefix/bin/neworistra-camera-sim" --version | grep -qx "neworistra-camera-sim $(cat "$build/package/version.txt")"
"$prefix/bin/neworistra-host" --address 127.0.0.9 --password-file "$work/password" --seconds 4 \
  --snapshot "$work/snapshot.jpg" | tee "$work/reference-host.out"
grep -q "^snapshot: $work/snapshot.jpg (Motion JPEG " "$work/reference-host.out"

# No path of the build in a program (its debug information aside).
for program in "$prefix/bin/neworistra-host" "$prefix/bin/neworistra-camera-sim"; do
  objcopy --strip-debug "$program" "$work/stripped"
  if grep -qF "$build" "$work/stripped"; then
    echo "$program holds the build path $build"
    exit 1
  fi
done
echo "installed tree: the reference host found the installed library by itself"
