#!/usr/bin/env bash
# Configures and builds one flavour of the project.
#   build.sh [plain|release|address|thread|clang|fuzz|windows] [target...]   (default: plain, every target)
# windows: cross-built for 64-bit Windows with mingw-w64 (installs what it
# needs first); its test programs run under wine (scripts/test.sh windows).
# The build folder is build/<flavour>. Targets given: only those (and what
# they need) are built. The clang, fuzz and windows flavours install the
# packages of their own lists first (scripts/clang-packages.txt,
# scripts/windows-packages.txt); the others need scripts/packages.txt, which
# scripts/test.sh installs.
# Environment: JOBS, the compile jobs at once (default: every processor).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
flavour="${1:-plain}"
if [ $# -gt 0 ]; then shift; fi
build="$root/build/$flavour"
jobs="${JOBS:-$(nproc)}"

options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
case "$flavour" in
  plain)   ;;
  # Optimised, without debug information: the quickest build of the library
  # and the two programs (the demo's).
  release) options=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DNEWORISTRA_TESTS=OFF) ;;
  # Sanitizer builds: light optimisation and line tables only, which builds
  # much faster and still gives reports with file and line.
  address) options+=(-DNEWORISTRA_SANITIZE=address -DNEWORISTRA_BENCH=OFF
                     "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1") ;;
  thread)  options+=(-DNEWORISTRA_SANITIZE=thread -DNEWORISTRA_BENCH=OFF
                     "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1") ;;
  # The library and the programs built with clang, which checks the lock
  # annotations (-Wthread-safety) and its own warnings.
  clang)   PACKAGE_LIST="$root/scripts/clang-packages.txt" "$root/scripts/install-deps.sh"
           options+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                     -DNEWORISTRA_TESTS=OFF -DNEWORISTRA_BENCH=OFF) ;;
  # windows: also the Linux build's camera simulator and reference host, which
  # the Windows tests that need a camera run natively beside wine.
  # Its camera simulator compiles cpp-httplib and libjpeg-turbo from
  # Debian's source packages (scripts/windows-sources.sh).
  windows) PACKAGE_LIST="$root/scripts/windows-packages.txt" "$root/scripts/install-deps.sh"
           "$root/scripts/build.sh" plain neworistra-camera-sim neworistra-host
           "$root/scripts/windows-sources.sh" "$root/build/windows-sources"
           options+=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake"
                     -DNEWORISTRA_NATIVE_TOOLS="$root/build/plain/tools"
                     -DNEWORISTRA_WINDOWS_SOURCES="$root/build/windows-sources"
                     -DNEWORISTRA_NATIVE_SIMULATOR="$root/build/plain/tools/camera-simulator/neworistra-camera-sim") ;;
  fuzz)    PACKAGE_LIST="$root/scripts/clang-packages.txt" "$root/scripts/install-deps.sh"
           options+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DNEWORISTRA_FUZZ=ON
                     "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1"
                     -DNEWORISTRA_TESTS=OFF -DNEWORISTRA_BENCH=OFF -DNEWORISTRA_TOOLS=OFF) ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac

cmake -S "$root" -B "$build" "${options[@]}" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" -j "$jobs" "${targets[@]}"
