# Sourced by the wine test scripts, inside their private mount namespace.
#   wine_private_tmp PATH...
# Gives the test a /tmp of its own: Debian's wine keeps its server's folder
# in /tmp and records it in the prefix, so with a /tmp of its own the test's
# wine starts a wineserver of its own, whose sockets are made in the test's
# network namespace, even while other tests use the same prefix outside.
# The folders of the system's /tmp that hold any PATH (a clone or a build
# folder under /tmp) are bound into it, so the tree stays where it was.
wine_private_tmp() {
  local path top
  exec 9</tmp
  mount -t tmpfs tmpfs /tmp
  for path in "$@"; do
    case "$path" in
      /tmp/?*)
        top="${path#/tmp/}"
        top="${top%%/*}"
        if [ ! -e "/tmp/$top" ] && [ -e "/proc/self/fd/9/$top" ]; then
          if [ -d "/proc/self/fd/9/$top" ]; then mkdir "/tmp/$top"; else : >"/tmp/$top"; fi
          mount --no-canonicalize --bind "/proc/self/fd/9/$top" "/tmp/$top"
        fi
        ;;
    esac
  done
  exec 9<&-
}
