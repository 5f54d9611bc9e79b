#!/usr/bin/env bash
# Fetches and unpacks the Debian source packages that the Windows build of
# the camera simulator compiles with the mingw-w64 compiler (Debian has no
# Windows builds of them): cpp-httplib (the whole header; the Linux package
# holds only its declarations) and libjpeg-turbo, each with Debian's patches.
#   windows-sources.sh DIR    unpacks into DIR/cpp-httplib and DIR/libjpeg-turbo
# The source index is kept in DIR/apt, apart from the system's own apt
# configuration, which stays untouched. Nothing is fetched again once there.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: windows-sources.sh DIR" >&2; exit 2; }
mkdir -p "$1"
dir="$(cd "$1" && pwd)"
packages=(cpp-httplib libjpeg-turbo)

missing=()
for package in "${packages[@]}"; do
  [ -f "$dir/$package/.unpacked" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

apt_dir="$dir/apt"
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" \
  "$dir/download"
# The source suites of the system's own Debian release, with its signing key.
release="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
if [ -z "$release" ]; then
  echo "windows-sources.sh: /etc/os-release names no Debian release" >&2
  exit 1
fi
cat >"$apt_dir/sources/debian-sources.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $release $release-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $release-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
  -o APT::Sandbox::User=root)
apt-get "${apt_options[@]}" -qq update
for package in "${missing[@]}"; do
  rm -rf "${dir:?}/$package" "$dir/download/$package"
  mkdir -p "$dir/download/$package"
  # apt-get checks each file against the signed index; dpkg-source checks
  # them against the .dsc and applies Debian's patches (it cannot check the
  # maintainer's own signature without the maintainers' keyring, and says so
  # in the log).
  (cd "$dir/download/$package" &&
    apt-get "${apt_options[@]}" -qq source --download-only "$package" &&
    if ! dpkg-source -x ./*.dsc "$dir/$package" >unpack.log 2>&1; then
      cat unpack.log >&2
      exit 1
    fi)
  touch "$dir/$package/.unpacked"
done
