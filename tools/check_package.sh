#!/usr/bin/env bash
# Builds PAVO's Debian package and tries it as a new user would, on a clean
# Debian 12 made with debootstrap in a scratch folder: installs the package
# with apt (which brings its dependencies), then runs pavo --version, man
# pavo and a batch conversion of the installed sample there. Needs root and
# the package mirror this machine's apt uses; takes a few minutes.
#
#   tools/check_package.sh [BUILD_DIR]      (default build)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
[ "$(id -u)" -eq 0 ] || { echo "check_package: needs root (debootstrap, chroot)" >&2; exit 2; }
command -v debootstrap >/dev/null || apt-get install -y --no-install-recommends debootstrap

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target pavo >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/pavo_*.deb | head -n 1)"

root="$(mktemp -d "${TMPDIR:-/tmp}/pavo-chroot-XXXXXX")"
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

# The mirror this machine's apt already uses: the first URIs: of a deb822
# source in sources.list.d (not the security archive), else the first plain
# "deb" line of sources.list.
apt_mirror() {
  local uri
  uri="$(grep -hE '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' |
         grep -v -- '-security' | head -n 1)"
  [ -n "$uri" ] || uri="$(grep -hE '^deb[[:space:]]' /etc/apt/sources.list 2>/dev/null |
                          sed -E 's/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?//' | awk '{print $1}' |
                          grep -v -- '-security' | head -n 1)"
  echo "$uri"
}
mirror="$(apt_mirror)"
[ -n "$mirror" ] || { echo "check_package: no package mirror found in the apt sources" >&2; exit 2; }
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 ||
  { tail -20 "$root.log" >&2; exit 1; }
rm -f "$root.log"
mount -t proc proc "$root/proc"
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb "$@"; }
in_root apt-get update -q >/dev/null
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends man-db "/tmp/$(basename "$deb")" >/dev/null

echo "--- pavo --version"
in_root pavo --version
echo "--- man pavo (first lines)"
in_root man -P cat pavo 2>/dev/null | head -n 8
echo "--- a batch conversion of the installed sample"
in_root sh -c 'mkdir -p /tmp/work && cd /tmp/work && cp /usr/share/pavo/SAMPLE.TGA . && pavo SAMPLE.TGA M9 F3 >/dev/null && ls -l SAMPLE.gif && head -c 6 SAMPLE.gif && echo'
echo "check_package: the package installs and runs on a clean Debian 12"
