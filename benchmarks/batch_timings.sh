#!/usr/bin/env bash
# Wall time of whole pavo batch runs, measured with hyperfine (Debian package
# hyperfine), in one hyperfine run: every display mode on a 512 x 486
# photograph (GIF output, and PCX and PIK for mode 10), the 800 x 600 run
# beside ImageMagick doing the same job, a 1 x 1 picture's batch run,
# `pavo --version`, and the process floor (benchmarks/floor: read the
# picture, copy it, write a file of the GIF's size). Prints the median and
# the fastest run of each in milliseconds, the ratio of medians to
# ImageMagick, and the peak resident memory of each pavo run (with a
# 4000 x 3000 picture for the largest, as a TARGA, a baseline and a
# progressive JPEG and a PNG).
#
#   benchmarks/batch_timings.sh [BUILD_DIR] [RUNS]     (defaults: build, 30)
#   PAVO_BEFORE=OLD/pavo benchmarks/batch_timings.sh ...  also times another
#                                  build's program on every pavo run ("before")
#
# BUILD_DIR is a build with -DPAVO_BENCHMARKS=ON (for process_floor). The
# photographs are drawn by make_sample, so every run sees the same pictures.
# Run it on a quiet machine: the figures are wall time of child processes.
set -euo pipefail

build=$(realpath "${1:-build}")
runs=${2:-30}
pavo="$build/pavo"
floor="$build/benchmarks/process_floor"
for tool in hyperfine convert python3; do
    command -v "$tool" >/dev/null || { echo "batch_timings: $tool is missing (tools/setup.sh, apt-get install hyperfine)" >&2; exit 1; }
done
for program in "$pavo" "$build/make_sample" "$floor"; do
    [ -x "$program" ] || { echo "batch_timings: no $program (build with -DPAVO_BENCHMARKS=ON)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/pavo_timings_XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/make_sample" "$work/P512.TGA" 512 486
"$build/make_sample" "$work/PIC.TGA" 800 600
"$build/make_sample" "$work/DOT.TGA" 1 1
"$build/make_sample" "$work/BIG.TGA" 4000 3000
cd "$work"
# The same photographs as a JPEG (ImageMagick's, quality 90) and a PNG, as
# people bring them; the 4000 x 3000 ones for peak memory.
convert PIC.TGA -quality 90 PIC.jpg
convert BIG.TGA -quality 90 BIG.jpg
convert BIG.TGA -interlace JPEG -quality 90 BIGP.jpg
convert BIG.TGA BIG.png
PAVO_DISPLAY=none "$pavo" PIC.TGA M10 F3 >/dev/null
gif_bytes=$(stat -c %s PIC.gif)

commands=()
for m in 1 2 3 4 5 6 7 8 9 10 11; do commands+=("$pavo P512.TGA M$m F3"); done
commands+=("$pavo P512.TGA M10 F1" "$pavo P512.TGA M10 F2")
commands+=("$pavo PIC.TGA M10 F3")
commands+=("convert PIC.TGA -resize 800x600 -dither FloydSteinberg -colors 256 out.gif")
commands+=("$pavo PIC.jpg M10 F3")
commands+=("convert PIC.jpg -resize 800x600 -dither FloydSteinberg -colors 256 out.gif")
commands+=("$pavo DOT.TGA M10 F3" "$pavo --version")
commands+=("$floor PIC.TGA FLOOR.OUT $gif_bytes")
if [ -n "${PAVO_BEFORE:-}" ]; then
    before=$(realpath "$PAVO_BEFORE")
    for c in "${commands[@]}"; do
        case "$c" in "$pavo "*) commands+=("$before ${c#"$pavo "}") ;; esac
    done
fi

PAVO_DISPLAY=none hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/times.json" "${commands[@]}" >/dev/null
PAVO_DISPLAY=none python3 - "$work/times.json" "$pavo" "$floor" "${before:-}" <<'PY'
import json, subprocess, sys
results, pavo, floor, before = json.load(open(sys.argv[1]))['results'], sys.argv[2], sys.argv[3], sys.argv[4]

def peak_mb(command):
    # GNU time's own process is smaller than any run measured here, so the
    # child's peak is the program's (a fork of this Python would not be).
    r = subprocess.run(['/usr/bin/time', '-f', '%M'] + command, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True)
    return int(r.stderr.strip().splitlines()[-1]) / 1024

print(f"{'run':<66} {'median':>8} {'fastest':>8} {'peak MB':>8}")
medians = {}
for r in results:
    name = r['command'].replace(pavo, 'pavo').replace(floor, 'process_floor')
    if before and r['command'].startswith(before + ' '):
        name = 'before ' + r['command'][len(before) + 1:]
    medians[name] = r['median']
    peak = f"{peak_mb(r['command'].split()):8.1f}" if name.startswith(('pavo', 'before')) else ''
    print(f"{name:<66} {r['median'] * 1000:8.2f} {r['min'] * 1000:8.2f} {peak}")
print(f"{'pavo BIG.TGA M10 F3 (4000 x 3000), peak memory only':<84} {peak_mb([pavo, 'BIG.TGA', 'M10', 'F3']):8.1f}")
for big in ('BIG.jpg', 'BIGP.jpg', 'BIG.png'):
    print(f"{'pavo ' + big + ' M10 F3 (4000 x 3000), peak memory only':<84} {peak_mb([pavo, big, 'M10', 'F3']):8.1f}")
magick = next(v for k, v in medians.items() if k.startswith('convert PIC.TGA'))
print(f"ImageMagick / pavo PIC.TGA M10 F3, ratio of medians: {magick / medians['pavo PIC.TGA M10 F3']:.1f}")
magick_jpeg = next(v for k, v in medians.items() if k.startswith('convert PIC.jpg'))
print(f"ImageMagick / pavo PIC.jpg M10 F3, ratio of medians: {magick_jpeg / medians['pavo PIC.jpg M10 F3']:.1f}")
if 'before PIC.TGA M10 F3' in medians:
    print(f"ImageMagick / before PIC.TGA M10 F3, ratio of medians: {magick / medians['before PIC.TGA M10 F3']:.1f}")
PY
