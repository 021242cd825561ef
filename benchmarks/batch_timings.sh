#!/usr/bin/env bash
# Wall time of whole pavo batch runs, measured with hyperfine (Debian package
# hyperfine), in one hyperfine run: every display mode on a 512 x 486
# photograph (GIF output, and PCX and PIK for mode 10), the 800 x 600 run
# beside ImageMagick doing the same job (and ImageMagick's same command on
# the 512 x 486 photograph, so that each pavo run has its ratio), a 1 x 1 picture's batch run,
# `pavo --version`, and the process floor (benchmarks/floor: read the
# picture, copy it, write a file of the GIF's size). Prints the median and
# the fastest run of each in milliseconds, the ratio of medians to
# ImageMagick, and the peak resident memory of each pavo run (with a
# 4000 x 3000 picture for the largest, as a TARGA, a baseline and a
# progressive JPEG, a PNG stored line by line and interlaced, a lossy WebP
# without and with alpha, a lossless one, and a HEIC). Then, from strace (Debian package strace),
# the host calls of a few runs and the bytes they read from the host beside
# the picture's size, for the photograph as make_sample writes it (rows
# from the bottom) and as many programs do (TOP.TGA: the same picture, rows
# from the top, which the reader walks from the file's end; RLE.TGA:
# run-length coded, expanded into the run's work file; PIC.jpg).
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
# The other build's program, named from where the script was started.
before=$([ -n "${PAVO_BEFORE:-}" ] && realpath "$PAVO_BEFORE" || true)
runs=${2:-30}
pavo="$build/pavo"
floor="$build/benchmarks/process_floor"
for tool in hyperfine convert python3 strace; do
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
# TOP.TGA: PIC.TGA with its rows from the top (descriptor bit 5 set).
python3 - "$work/PIC.TGA" "$work/TOP.TGA" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
width, height = data[12] | data[13] << 8, data[14] | data[15] << 8
row = width * 3
rows = [data[18 + y * row:18 + (y + 1) * row] for y in range(height)]
header = bytearray(data[:18])
header[17] |= 0x20
open(sys.argv[2], 'wb').write(bytes(header) + b''.join(reversed(rows)) + data[18 + height * row:])
PY
cd "$work"
# RLE.TGA: PIC.TGA run-length coded, which the reader expands into its work file.
convert PIC.TGA -compress RLE RLE.TGA
# The same photographs as a JPEG (ImageMagick's, quality 90) and a PNG, as
# people bring them; the 4000 x 3000 ones for peak memory.
convert PIC.TGA -quality 90 PIC.jpg
convert BIG.TGA -quality 90 BIG.jpg
convert BIG.TGA -interlace JPEG -quality 90 BIGP.jpg
convert BIG.TGA BIG.png
convert BIG.TGA -interlace PNG BIGI.png
convert BIG.TGA -quality 90 BIG.webp
convert BIG.TGA -define webp:lossless=true BIGL.webp
convert BIG.TGA \( -size 4000x3000 gradient: \) -alpha off -compose copy_opacity -composite -quality 90 BIGA.webp
convert BIG.TGA -quality 90 BIG.heic
PAVO_DISPLAY=none "$pavo" PIC.TGA M10 F3 >/dev/null
gif_bytes=$(stat -c %s PIC.gif)

commands=()
for m in 1 2 3 4 5 6 7 8 9 10 11; do commands+=("$pavo P512.TGA M$m F3"); done
commands+=("$pavo P512.TGA M10 F1" "$pavo P512.TGA M10 F2")
commands+=("$pavo PIC.TGA M10 F3" "$pavo TOP.TGA M10 F3" "$pavo RLE.TGA M10 F3")
commands+=("convert PIC.TGA -resize 800x600 -dither FloydSteinberg -colors 256 out.gif")
commands+=("convert P512.TGA -resize 800x600 -dither FloydSteinberg -colors 256 out512.gif")
commands+=("$pavo PIC.jpg M10 F3")
commands+=("convert PIC.jpg -resize 800x600 -dither FloydSteinberg -colors 256 out.gif")
commands+=("$pavo DOT.TGA M10 F3" "$pavo --version")
commands+=("$floor PIC.TGA FLOOR.OUT $gif_bytes")
if [ -n "$before" ]; then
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

print(f"{'run':<66} {'median':>8} {'fastest':>8} {'peak MB':>8} {'ImageMagick /':>13}")
# ImageMagick's median on each picture it converted.
magick = {r['command'].split()[1]: r['median'] for r in results if r['command'].startswith('convert ')}
medians = {}
for r in results:
    name = r['command'].replace(pavo, 'pavo').replace(floor, 'process_floor')
    if before and r['command'].startswith(before + ' '):
        name = 'before ' + r['command'][len(before) + 1:]
    medians[name] = r['median']
    peak = f"{peak_mb(r['command'].split()):8.1f}" if name.startswith(('pavo', 'before')) else ''
    # Each run of a photograph beside ImageMagick's run on the same picture: the ratio of medians.
    words = name.split()
    picture = words[1] if len(words) > 1 else ''
    ratio = f"{magick[picture] / r['median']:13.1f}" if peak and picture in magick else ''
    print(f"{name:<66} {r['median'] * 1000:8.2f} {r['min'] * 1000:8.2f} {peak:8} {ratio}")
print(f"{'pavo BIG.TGA M10 F3 (4000 x 3000), peak memory only':<84} {peak_mb([pavo, 'BIG.TGA', 'M10', 'F3']):8.1f}")
for big, what in (('BIG.jpg', 'baseline'), ('BIGP.jpg', 'progressive'), ('BIG.png', ''), ('BIGI.png', 'interlaced'),
                  ('BIG.webp', 'lossy'), ('BIGA.webp', 'lossy with alpha'), ('BIGL.webp', 'lossless'), ('BIG.heic', '')):
    for label, program in (('pavo', pavo),) + ((('before', before),) if before else ()):
        label = f"{label} {big} M10 F3 (4000 x 3000{', ' + what if what else ''}), peak memory only"
        print(f"{label:<84} {peak_mb([program, big, 'M10', 'F3']):8.1f}")
print(f"ImageMagick / pavo PIC.TGA M10 F3, ratio of medians: {magick['PIC.TGA'] / medians['pavo PIC.TGA M10 F3']:.1f}")
print(f"ImageMagick / pavo PIC.jpg M10 F3, ratio of medians: {magick['PIC.jpg'] / medians['pavo PIC.jpg M10 F3']:.1f}")
if 'before PIC.TGA M10 F3' in medians:
    print(f"ImageMagick / before PIC.TGA M10 F3, ratio of medians: {magick['PIC.TGA'] / medians['before PIC.TGA M10 F3']:.1f}")
PY
PAVO_DISPLAY=none python3 - "$pavo" "${before:-}" <<'PY'
import os, re, subprocess, sys, tempfile
pavo, before = sys.argv[1], sys.argv[2]
call = re.compile(r'^(?:\d+\s+)?(\w+)\(.*\)\s+=\s+(-?\d+)')

def host_calls(command):
    # Every system call of the run, and the bytes its reads brought in.
    with tempfile.NamedTemporaryFile('r', suffix='.strace') as trace:
        subprocess.run(['strace', '-f', '-qq', '-o', trace.name] + command, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        calls = reads = seeks = read_bytes = 0
        for line in trace:
            m = call.match(line)
            if not m:
                continue
            calls += 1
            name, result = m.group(1), int(m.group(2))
            if name in ('read', 'pread64', 'readv', 'preadv'):
                reads += 1
                read_bytes += max(result, 0)
            elif name == 'lseek':
                seeks += 1
    return calls, reads, seeks, read_bytes

print(f"\n{'host calls (strace)':<40} {'calls':>7} {'reads':>7} {'seeks':>7} {'MB read':>9} {'x picture':>10}")
programs = [('pavo', pavo)] + ([('before', before)] if before else [])
for label, program in programs:
    for picture, switches in (('PIC.TGA', 'M10 F3'), ('TOP.TGA', 'M10 F3'), ('RLE.TGA', 'M10 F3'),
                              ('PIC.jpg', 'M10 F3'), ('P512.TGA', 'M10 F3'), ('P512.TGA', 'M1 F3'), ('BIG.TGA', 'M10 F3'),
                              ('DOT.TGA', 'M10 F3')):
        calls, reads, seeks, read_bytes = host_calls([program, picture] + switches.split())
        size = os.path.getsize(picture)
        # A picture of a few bytes is outweighed by the program's own files (the font).
        ratio = f"{read_bytes / size:10.2f}" if size >= 65536 else ''
        print(f"{label + ' ' + picture + ' ' + switches:<40} {calls:7d} {reads:7d} {seeks:7d} "
              f"{read_bytes / 1e6:9.2f} {ratio}")
PY
