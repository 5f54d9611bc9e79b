#!/usr/bin/env bash
# Formats the tree's C and C++ sources by its .clang-format, or checks that
# they are formatted.
#   format.sh           format every tracked source in place
#   format.sh --check   list the sources that drift and end with 1
# The sources are the files git tracks (every source outside build/ when the
# tree is no git checkout); the formatter is Debian's
# clang-format (scripts/packages.txt), whose version the tree is kept by.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: format.sh [--check]" >&2; exit 2 ;;
esac
command -v clang-format >/dev/null || { echo "format.sh: clang-format is missing" >&2; exit 1; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h')
else
  # A tree without git (an unpacked archive): every source but the build's.
  mapfile -t sources < <(find . -path ./build -prune -o -type f \( -name '*.c' -o -name '*.cpp' \
    -o -name '*.h' \) -print | sed 's|^\./||' | sort)
fi
if [ "$check" = 0 ]; then
  clang-format -i "${sources[@]}"
  exit 0
fi
# Compared file by file, a batch of files on each processor.
mapfile -t drift < <(printf '%s\0' "${sources[@]}" | xargs -0 -n 16 -P "$(nproc)" sh -c \
  'for source; do clang-format "$source" | cmp -s - "$source" || echo "$source"; done' sh | sort)
if [ ${#drift[@]} -gt 0 ]; then
  echo "not formatted by .clang-format (scripts/format.sh formats them):" >&2
  printf '  %s\n' "${drift[@]}" >&2
  exit 1
fi
