#!/usr/bin/env bash
# Installs what PAVO needs to build and test on a fresh Debian 12 machine.
# Idempotent: packages already present are left as they are.
set -euo pipefail

packages=(
  build-essential cmake pkg-config        # the build
  libpng-dev                              # screenshots of the emulated monitor
  kbd                                     # code page 437 console fonts (8x16, 8x8)
  libgtest-dev libgmock-dev               # tests
  libbenchmark-dev                        # benchmarks
  libgif-dev giflib-tools netpbm imagemagick   # independent checkers of the files we write
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
