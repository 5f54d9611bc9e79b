#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. As root it runs
# apt-get; otherwise it prints the apt-get line to run and stops.
#   install-deps.sh [package...]   (default: every package in packages.txt;
#                                   names given must be listed there too)
# PACKAGE_LIST names another list than packages.txt: clang-packages.txt and
# windows-packages.txt (the flavours of scripts/build.sh that need them),
# bench-packages.txt (the benchmarks).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
list="${PACKAGE_LIST:-$here/packages.txt}"
mapfile -t listed < <(grep -v '^\s*$' "$list")
if [ $# -gt 0 ]; then
  for package in "$@"; do
    if ! printf '%s\n' "${listed[@]}" | grep -qx -- "$package"; then
      echo "install-deps.sh: $package is not in $list" >&2
      exit 2
    fi
  done
  packages=("$@")
else
  packages=("${listed[@]}")
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run as root:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
