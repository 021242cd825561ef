#!/usr/bin/env bash
# The short fuzz run of CI: builds the fuzzers and runs each for a bounded
# time (FUZZ_SECONDS, 60 by default; FUZZ_CI_JOBS targets at once) starting
# from its corpus in tests/corpus. New inputs go to a scratch folder, not
# into the repository.
# An input that fails is kept in build-fuzz/artifacts/; replay it with
#   build-fuzz/fuzz_TARGET build-fuzz/artifacts/TARGET-crash-...
# and, once understood, add it to tests/corpus/TARGET/ as fault-<what>.
#
#   tools/fuzz_ci.sh [TARGET ...]
set -euo pipefail
source "$(dirname "$0")/fuzz_common.sh"

seconds="${FUZZ_SECONDS:-60}"
targets=("$@")
((${#targets[@]})) || targets=("${fuzz_targets[@]}")
for t in "${targets[@]}"; do fuzz_check_target "$t"; done

fuzz_build
mkdir -p "$build/artifacts"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/pavo-fuzz-ci-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# The targets run side by side, one process each on half the cores (at
# least two: a fuzzer uses one core), so the whole run takes about SECONDS
# times the number of targets divided by that count.
jobs="${FUZZ_CI_JOBS:-$(( $(nproc) / 2 > 2 ? $(nproc) / 2 : 2 ))}"
run_target() {
  local t="$1" log="$scratch/$1.log"
  mkdir -p "$scratch/$t"
  # shellcheck disable=SC2046
  if "$build/fuzz_$t" $(fuzz_options "$t") -max_total_time="$seconds" \
       -artifact_prefix="$build/artifacts/$t-" "$scratch/$t" "$corpus/$t" >"$log" 2>&1; then
    echo ok >"$scratch/$t.result"
  else
    echo failed >"$scratch/$t.result"
  fi
}
running=0
for t in "${targets[@]}"; do
  run_target "$t" &
  running=$((running + 1))
  if ((running >= jobs)); then wait -n || true; running=$((running - 1)); fi
done
wait

failed=()
for t in "${targets[@]}"; do
  log="$scratch/$t.log"
  if [ "$(cat "$scratch/$t.result" 2>/dev/null)" = ok ]; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    speed="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
    printf 'fuzz %-16s ok    %10s executions, %6s a second\n' "$t" "${runs:-?}" "${speed:-?}"
  else
    printf 'fuzz %-16s FAILED\n' "$t"
    grep -E '^pavo fuzz:|ERROR:|SUMMARY:|Test unit written|^artifact_prefix' "$log" | head -20 | sed 's/^/    /'
    failed+=("$t")
  fi
done

if ((${#failed[@]})); then
  echo "fuzz: failing targets: ${failed[*]}" >&2
  exit 1
fi
