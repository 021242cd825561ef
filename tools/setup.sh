#!/usr/bin/env bash
# Installs what PAVO needs on a fresh Debian 12 machine: to build and run it,
# and with --tests also what its tests, fuzzers and benchmarks use.
# Idempotent: packages already present are left as they are.
#
#   tools/setup.sh            the build (./run.sh)
#   tools/setup.sh --tests    the build and the tests (./test.sh)
set -euo pipefail

packages=(
  build-essential cmake pkg-config        # the build
  libpng-dev                              # screenshots of the emulated monitor
  libsdl2-dev                             # the window front end (PAVO_DISPLAY=window): window, keys, mouse, sound
  libchafa-dev                            # the terminal front end's pictures (sixel, kitty, half blocks)
  console-data                            # code page 437 console fonts: default8x16, cp865/cp850 8x14 and 8x8
  libjpeg62-turbo-dev libwebp-dev libheif-dev   # photos opened as pictures: JPEG, WebP, HEIC and AVIF
  liblcms2-dev                            # photos' embedded colour profiles converted to sRGB
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libavdevice-dev   # the board's live video from files and cameras
)
test_packages=(
  libgtest-dev libgmock-dev               # tests
  libbenchmark-dev hyperfine strace       # benchmarks (hyperfine: whole batch runs; strace: their host calls; benchmarks/batch_timings.sh)
  libgif-dev giflib-tools netpbm imagemagick   # independent checkers of the files we write
  clang-14 libclang-rt-14-dev valgrind     # fuzzers (libFuzzer), memory checks of batch runs
  libvterm-dev                            # tests: a terminal emulator reads back what the terminal front end draws
  tmux                                    # tests: the terminal front end tried in a real terminal window
  xvfb xauth                              # the window front end's tests run on a virtual X server
  dpkg-dev fakeroot man-db                # the Debian package: dpkg-shlibdeps for its dependencies, man for its page
  ffmpeg webp libheif-examples            # tests: video clips and photos made by other programs' encoders
  xterm                                   # tests: the terminal front end's sixel pictures in a VT340
  parallel                                # GNU parallel: many conversions at once (README; the 200-picture test)
  python3                                 # tests: the floor check of the include graph (tools/include_graph.py)
)

if [ "${1:-}" = "--tests" ]; then packages+=("${test_packages[@]}"); fi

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
