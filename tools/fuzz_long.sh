#!/usr/bin/env bash
# A long fuzz run: each target for SECONDS (3600 by default) on JOBS
# processes (FUZZ_JOBS, 2 by default), going on after a failure so that a
# night's run finds more than the first fault. The corpus grows in
# build-fuzz/long/TARGET/corpus and is kept between runs; failing inputs go
# to build-fuzz/long/TARGET/. The summary gives executions and speed.
#
#   tools/fuzz_long.sh [SECONDS] [TARGET ...]
#   FUZZ_JOBS=6 tools/fuzz_long.sh 7200 targa board_picture
# FUZZ_NO_BUILD=1 uses the fuzzers as they are built (for several runs at
# once). The fork driver starts each job from the binary afresh, so a run
# that must outlast a rebuild of build-fuzz gets a build of its own:
#   PAVO_FUZZ_BUILD=$PWD/build-fuzz-night tools/fuzz_long.sh 28800
# A run stopped early counts the jobs it killed as crashes; a real one
# leaves its input in build-fuzz/long/TARGET/.
set -euo pipefail
source "$(dirname "$0")/fuzz_common.sh"

seconds="${1:-3600}"
shift || true
targets=("$@")
((${#targets[@]})) || targets=("${fuzz_targets[@]}")
for t in "${targets[@]}"; do fuzz_check_target "$t"; done
jobs="${FUZZ_JOBS:-2}"

[ -n "${FUZZ_NO_BUILD:-}" ] || fuzz_build
for t in "${targets[@]}"; do
  out="$build/long/$t"
  mkdir -p "$out/corpus"
  log="$out/run-$(date +%Y%m%d-%H%M%S).log"
  # shellcheck disable=SC2046
  "$build/fuzz_$t" $(fuzz_options "$t") -max_total_time="$seconds" -fork="$jobs" -ignore_crashes=1 \
    -ignore_timeouts=1 -ignore_ooms=1 -artifact_prefix="$out/" "$out/corpus" "$corpus/$t" >"$log" 2>&1 || true
  fuzz_long_summary "$t" "$log" "$jobs"
done
