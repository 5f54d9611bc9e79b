#!/usr/bin/env bash
# Runs a Windows test program under wine, in the wine prefix of the build
# folder, with wine's own messages off.
#   run-wine.sh --prefix DIR --init                 make the prefix (once)
#   run-wine.sh --prefix DIR program.exe [arg...]   run a program in it
set -euo pipefail
if [ "${1:-}" != "--prefix" ] || [ $# -lt 3 ]; then
  echo "usage: run-wine.sh --prefix DIR (--init | program.exe [arg...])" >&2
  exit 2
fi
export WINEPREFIX="$2"
shift 2
export WINEDEBUG=-all
# No prompts to install wine's Mono and Gecko: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ "$1" = "--init" ]; then
  mkdir -p "$WINEPREFIX"
  wine wineboot --init
  wineserver --wait
  exit 0
fi
exec wine "$@"
