#!/usr/bin/env bash
# The output check: a fixed set of batch conversions, each run in a directory
# of its own, with its return code and the SHA-256 of everything it printed
# and of every file it left behind, compared with the stored list.
#
#   tools/output_check.sh BUILD_DIR            # compare with tests/data/batch_outputs.txt
#   tools/output_check.sh BUILD_DIR --renew    # write the list anew from this build
#
# The pictures are the generated sample (BUILD_DIR/SAMPLE.TGA) and the small
# fixtures in tests/data/output_check. When an output changes on purpose, the
# list is renewed in the same commit, and the commit message says why.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: output_check.sh BUILD_DIR [--renew]}" && pwd)"
renew="${2:-}"
list="$here/tests/data/batch_outputs.txt"
fixtures="$here/tests/data/output_check"
pavo="$build/pavo"
[ -x "$pavo" ] || { echo "output check: no program at $pavo" >&2; exit 2; }
[ -f "$build/SAMPLE.TGA" ] || { echo "output check: no $build/SAMPLE.TGA" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One run a line: the picture, then the switches.
runs() {
    local m f e o
    for m in 1 2 3 4 5 6 7 8 9 10 11; do
        for f in 1 2 3; do
            for e in 1 2 3; do echo "SAMPLE.TGA M$m F$f E$e"; done
        done
        for o in 1 2 3 4 5 6; do echo "SAMPLE.TGA M$m F3 o$o"; done
        echo "SAMPLE.TGA M$m F2 o$((m % 6 + 1)) p2"
        echo "SAMPLE.TGA M$m F3 D0"
        echo "SAMPLE.TGA M$m F2 D10"
        echo "SAMPLE.TGA M$m F3 B-5.0"
        echo "SAMPLE.TGA M$m F1 B5.0"
        for z in 1 2 3; do echo "SAMPLE.TGA M$m F3 Z$z"; done
        for f in 1 2 3; do
            echo "RLE24.TGA M$m F$f"
            echo "HI16.TGA M$m F$f"
            echo "MAP8.TGA M$m F$f"
        done
        echo "RLE24.TGA M$m F3 o$((m % 6 + 1)) D3 E$((m % 3 + 1))"
        echo "HI16.TGA M$m F2 p2 B2.5 E$(((m + 1) % 3 + 1))"
    done
    # Chips and modes they refuse, in both orders; switches out of range.
    echo "SAMPLE.TGA E2 M8 F3"
    echo "SAMPLE.TGA M8 E2 F2"
    echo "SAMPLE.TGA M12 F3"
    echo "SAMPLE.TGA M0 F2"
    echo "SAMPLE.TGA M6 o7"
    echo "SAMPLE.TGA M6 p3"
    echo "SAMPLE.TGA M6 D11"
    echo "SAMPLE.TGA M6 B6"
    echo "SAMPLE.TGA M6 E4 F3"
    echo "SAMPLE.TGA M6 F4"
    echo "SAMPLE.TGA M6 Z4 F3"
    echo "SAMPLE.TGA M6 X1"
    echo "SAMPLE.TGA M6 F3 B1.25e0 D+4"
    # Names: no extension, another extension, a missing picture, directories.
    echo "SAMPLE M7 F3"
    echo "SAMPLE M7 F2"
    echo "RLE24 M9 F1"
    echo "MISSING.TGA M6 F3"
    echo "MISSING M6 F2"
    echo "SAMPLE.TGA M6 F1 OOUT\\"
    echo "SAMPLE.TGA M6 F3 OOUT\\"
    echo "SAMPLE.TGA M6 F2 PPICS\\"
    echo "SAMPLE.TGA M6 F1 ONOWHERE\\"
    echo "SAMPLE.TGA M6 F3 PNOWHERE\\"
}

# Runs one line in a fresh directory and prints its record.
run_one() {
    local n="$1" line="$2" dir="$work/run$1"
    mkdir -p "$dir/OUT" "$dir/PICS"
    cp "$build/SAMPLE.TGA" "$dir/SAMPLE.TGA"
    cp "$fixtures"/*.TGA "$dir/"
    cp "$build/SAMPLE.TGA" "$dir/PICS/SAMPLE.TGA"
    read -r -a words <<<"$line"
    (cd "$dir" && env -i PATH="$PATH" HOME="$dir" PAVO_DISPLAY=none PAVO_CLOCK=virtual \
        "$pavo" "${words[@]}" >"$work/out$n" 2>"$work/err$n" </dev/null)
    local rc=$?
    echo "run $line"
    echo "  rc $rc"
    echo "  stdout $(sha256sum <"$work/out$n" | cut -d' ' -f1)"
    echo "  stderr $(sha256sum <"$work/err$n" | cut -d' ' -f1)"
    # Every file the run made or changed (the pictures it was given, as they
    # were, are left out).
    (cd "$dir" && find . -type f | LC_ALL=C sort | while read -r file; do
        local digest
        digest="$(sha256sum <"$file" | cut -d' ' -f1)"
        grep -qxF "${file#./} $digest" "$work/inputs" || echo "  file ${file#./} $digest"
    done)
    rm -rf "$dir"
}

# The pictures every run is given, by name and digest.
for file in "$build/SAMPLE.TGA" "$fixtures"/*.TGA; do
    echo "$(basename "$file") $(sha256sum <"$file" | cut -d' ' -f1)"
done >"$work/inputs"
echo "PICS/SAMPLE.TGA $(sha256sum <"$build/SAMPLE.TGA" | cut -d' ' -f1)" >>"$work/inputs"

# The runs go side by side, one a processor; the records are put together in
# the order of the list.
jobs="$(nproc 2>/dev/null || echo 2)"
n=0
while IFS= read -r line; do
    n=$((n + 1))
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    run_one "$n" "$line" >"$work/record$n" &
done < <(runs)
wait
for i in $(seq 1 "$n"); do cat "$work/record$i"; done >"$work/now.txt"

if [ "$renew" = "--renew" ]; then
    cp "$work/now.txt" "$list"
    echo "output check: wrote $(grep -c '^run ' "$list") runs to $list"
    exit 0
fi
if diff -u "$list" "$work/now.txt" >"$work/diff.txt"; then
    echo "output check: all $(grep -c '^run ' "$list") runs match"
    exit 0
fi
echo "output check: outputs differ from $list (- stored, + now):" >&2
cat "$work/diff.txt" >&2
exit 1
