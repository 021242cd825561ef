# Shared by tools/fuzz_ci.sh and tools/fuzz_long.sh (sourced, not run).
# The fuzzers are a CMake project of their own in fuzz/, built with clang-14
# and libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PAVO_FUZZ_BUILD:-$root/build-fuzz}"
corpus="$root/tests/corpus"

# Every fuzzer, with the dictionary it uses ("" none). The corpus of target T
# is tests/corpus/T.
fuzz_targets=(targa board_picture switches parameter_file ev680 script gif_roundtrip pcx_roundtrip pcx_picture
              video_picture batch video_clip photo_png photo_jpeg photo_webp photo_heif targa_reader targa_packets)
fuzz_dictionary() {
  case "$1" in
    targa|board_picture|video_picture|batch|targa_reader) echo "$root/fuzz/targa.dict" ;;
    switches|parameter_file) echo "$root/fuzz/switches.dict" ;;
    ev680) echo "$root/fuzz/ev680.dict" ;;
    script) echo "$root/fuzz/script.dict" ;;
    *) echo "" ;;
  esac
}

# Options every run shares: a single input that takes 25 s or 2 GB is a
# fault (a hang, or a picture size that was not refused); the program's
# own notes on its standard output and error are silenced.
fuzz_options() {
  local dict
  dict="$(fuzz_dictionary "$1")"
  echo "-timeout=25 -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 ${dict:+-dict=$dict}"
}

# The fuzzers' drive C: is a temporary directory: in memory where there is
# /dev/shm, which saves a disk write for every picture.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

fuzz_build() {
  cmake -S "$root/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j"${FUZZ_BUILD_JOBS:-$(nproc)}" >/dev/null
}

fuzz_check_target() {
  local t
  for t in "${fuzz_targets[@]}"; do [ "$t" = "$1" ] && return 0; done
  echo "unknown fuzz target: $1 (targets: ${fuzz_targets[*]})" >&2
  return 1
}

# One line on a long run from its log: the fork driver's last status line
# is "#EXECS: cov: .. oom/timeout/crash: a/b/c time: Ts job: ..".
fuzz_long_summary() {
  local target="$1" log="$2" jobs="$3" last execs seconds faults
  last="$(grep -E '^#[0-9]+: cov:' "$log" | tail -1)"
  execs="$(sed -n 's/^#\([0-9]*\):.*/\1/p' <<<"$last")"
  seconds="$(sed -n 's/.* time: \([0-9]*\)s.*/\1/p' <<<"$last")"
  faults="$(sed -n 's/.*oom\/timeout\/crash: \([0-9/]*\).*/\1/p' <<<"$last")"
  printf 'fuzz %-16s %12s executions in %6s s, %6s a second on %s jobs, oom/timeout/crash %s\n' \
    "$target" "${execs:-?}" "${seconds:-?}" "$(( ${seconds:-0} > 0 ? ${execs:-0} / ${seconds:-1} : 0 ))" \
    "$jobs" "${faults:-?}"
}
