#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a short time.
#   fuzz.sh [seconds per target]   (default: 30)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
seconds="${1:-30}"

"$here/install-deps.sh"
"$here/build.sh" fuzz

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
shopt -s nullglob
for source in "$root"/fuzz/*.cpp; do
  name="$(basename "$source" .cpp)"
  corpus="$root/build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$root/fuzz/seeds/$name" ] && seeds=("$root/fuzz/seeds/$name")
  echo "== $name: ${seconds}s"
  "$root/build/fuzz/fuzz/$name" -max_total_time="$seconds" -max_len=70000 -rss_limit_mb=2048 \
    -print_final_stats=1 "$corpus" "${seeds[@]}" 2>&1 | tail -n 12
done
