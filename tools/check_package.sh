#!/usr/bin/env bash
# Builds PAVO's Debian package and tries it as a new user would, on a clean
# Debian 12 made with debootstrap in a scratch folder: installs the package
# with apt (which brings its dependencies), then runs pavo --version, man
# pavo and a batch conversion of the installed sample there. Needs root and
# Debian's package mirror; takes a few minutes.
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
debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >"$root.log" 2>&1 ||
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
