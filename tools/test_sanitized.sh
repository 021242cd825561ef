#!/usr/bin/env bash
# The whole test suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer (cmake -DPAVO_SANITIZE=ON) in build-asan, and
# run there. Any report of either sanitizer fails the test it occurs in.
#
#   tools/test_sanitized.sh [CTEST ARGUMENTS...]     e.g. -R Corpus
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PAVO_ASAN_BUILD:-$root/build-asan}"
jobs="${JOBS:-$(nproc)}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAVO_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$jobs"

# Every report ends the process that made it, with its stack.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
cd "$build"
# Runs that open an SDL window load the desktop's libraries (the X client,
# D-Bus), which keep allocations for the life of the process that the leak
# checker cannot tell from ours (their stacks end in libraries SDL has closed
# again). Those runs are checked by both sanitizers with the leak check off;
# every other test keeps it.
WINDOW_RUNS='^Window(Runs|Test)\.'
ctest --output-on-failure -j"$jobs" -E "$WINDOW_RUNS" "$@"
ASAN_OPTIONS="${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0}" \
  ctest --output-on-failure -j"$jobs" -R "$WINDOW_RUNS" "$@"
