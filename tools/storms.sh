#!/usr/bin/env bash
# Random storms of input against the control screen, under AddressSanitizer
# and UndefinedBehaviorSanitizer (build-asan): STORMS scripts (300 by
# default) of 2,000 to 3,000 keys, clicks, held buttons and moves, each of
# which must end by itself without a sanitizer report. ctest runs a few of
# the same storms; this is the long run.
#
#   tools/storms.sh [STORMS [FIRST_SEED]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PAVO_ASAN_BUILD:-$root/build-asan}"
storms="${1:-300}"
seed="${2:-29}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAVO_SANITIZE=ON >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target pavo test_e2e >/dev/null

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
cd "$build"
PAVO_STORMS="$storms" PAVO_STORM_SEED="$seed" ./tests/test_e2e --gtest_filter='Storms.*'
