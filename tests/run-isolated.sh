#!/bin/sh
# Runs a test program in a private network namespace: its own loopback and
# its own port space, so that tests may bind the camera's fixed ports (RTSP
# 554, RTP from 3556) without root and without meeting each other. Where the
# system offers no namespaces, the program runs as it is.
if unshare -rn true 2>/dev/null; then
  exec unshare -rn sh -c 'ip link set lo up && exec "$0" "$@"' "$@"
fi
exec "$@"
