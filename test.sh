#!/usr/bin/env bash
# Builds PAVO with its tests and runs them all: a short fuzz run of every
# fuzzer from the regression corpus, the whole suite under AddressSanitizer
# and UndefinedBehaviorSanitizer, then the whole suite as released.
# FUZZ_SECONDS (default 60) sets the fuzz time of each target.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/tools/setup.sh" --tests

"$here/tools/fuzz_ci.sh"
"$here/tools/test_sanitized.sh"

cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" -j"$(nproc)"
cd "$here/build"
ctest --output-on-failure -j"$(nproc)"
