#!/usr/bin/env bash
# Wall time of whole pavo batch runs, measured with hyperfine (Debian package
# hyperfine): every display mode on a 512 x 486 photograph (GIF output), and
# the 800 x 600 run beside ImageMagick doing the same job. Prints the median
# and the fastest run of each, in milliseconds.
#
#   benchmarks/batch_timings.sh [BUILD_DIR] [RUNS]     (defaults: build, 30)
#
# Run it on a quiet machine: the figures are wall time of child processes.
set -euo pipefail

build=${1:-build}
runs=${2:-30}
pavo=$(realpath "$build/pavo")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
for tool in hyperfine pngtopnm pamscale ppmtotga convert python3; do
    command -v "$tool" >/dev/null || { echo "batch_timings: $tool is missing (tools/setup.sh, apt-get install hyperfine)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/pavo_timings_XXXXXX)
trap 'rm -rf "$work"' EXIT
picture() {   # name width height: the test photograph as an uncompressed 24-bit TARGA file
    pngtopnm "$source_dir/tests/data/convert/chelsea.png" 2>/dev/null | pamscale -xsize "$2" -ysize "$3" 2>/dev/null |
        ppmtotga -rgb -norle >"$work/$1" 2>/dev/null
}
picture P512.TGA 512 486
picture PIC.TGA 800 600

commands=()
for m in 1 2 3 4 5 6 7 8 9 10 11; do commands+=("$pavo P512.TGA M$m F3"); done
commands+=("$pavo PIC.TGA M10 F3")
commands+=("convert PIC.TGA -resize 800x600 -dither FloydSteinberg -colors 256 out.gif")

cd "$work"
PAVO_DISPLAY=none hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/times.json" "${commands[@]}" >/dev/null
python3 - "$work/times.json" "$pavo" <<'EOF'
import json, sys
results, pavo = json.load(open(sys.argv[1]))['results'], sys.argv[2]
print(f"{'run':<72} {'median':>8} {'fastest':>8}")
for r in results:
    name = r['command'].replace(pavo, 'pavo')
    print(f"{name:<72} {r['median'] * 1000:8.2f} {r['min'] * 1000:8.2f}")
EOF
