#!/usr/bin/env python3
"""Writes the seed inputs of the fuzzers into tests/corpus/<target>/seed-*.

TARGA pictures of every image type, pixel depth, origin, colour map and
packet shape the reader meets, board pictures, switch words, parameter files,
EV680 and TSTAMP values, scripts and screens for the writers' round trips;
PCX pictures for the toolkit's reader of the start-up logos; video clips
made by the ffmpeg command for the board's video source; then pictures
written by ImageMagick and netpbm when they are installed.

The seeds are kept in the repository (the corpus replay test runs them), so
this script is only run again when the seeds should change:

    fuzz/make_seeds.py            # from the top of the tree
    fuzz/make_seeds.py photos     # only the photos' seeds
    fuzz/make_seeds.py video_clip # the video clips alone
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "tests", "corpus")


def target_dir(target):
    path = os.path.join(CORPUS, target)
    os.makedirs(path, exist_ok=True)
    return path


def clear_seeds(target):
    path = target_dir(target)
    for name in os.listdir(path):
        if name.startswith("seed-"):
            os.remove(os.path.join(path, name))


# The board's video source reads the same TARGA pictures as the program.
ALSO = {"targa": ["video_picture", "batch", "targa_reader"]}


def put(target, name, data):
    if isinstance(data, str):
        data = data.encode("latin-1")
    for folder in [target] + ALSO.get(target, []):
        with open(os.path.join(target_dir(folder), "seed-" + name), "wb") as f:
            f.write(data)


# ---------------------------------------------------------------------------
# TARGA
# ---------------------------------------------------------------------------

def header(id_length=0, map_type=0, image_type=2, map_first=0, map_length=0, map_entry=0,
           x_origin=0, y_origin=0, width=1, height=1, depth=24, descriptor=0):
    return struct.pack("<BBBHHBHHHHBB", id_length, map_type, image_type, map_first, map_length,
                       map_entry, x_origin, y_origin, width, height, depth, descriptor)


def colour(x, y):
    """A picture with runs along rows, a row of one colour in three (runs that
    cross into the next row) and steps in between."""
    if y % 3 == 1:
        return (40 + y) & 255, 200, (7 * y) & 255
    c = x // 2
    return (c * 53 + y * 17) & 255, (c * 29 + y * 71 + 5) & 255, (255 - c * 13 - y * 3) & 255


def pixel_bytes(r, g, b, x, depth):
    if depth == 8:
        return bytes([r])
    if depth in (15, 16):
        word = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3 | ((x & 1) << 15)
        return struct.pack("<H", word)
    if depth == 24:
        return bytes([b, g, r])
    if depth == 32:
        return bytes([b, g, r, (x * 9 + 1) & 255])
    return bytes((depth + 7) // 8)


def rle(pixels, size, shape):
    """Run-length packets of `size`-byte pixels in one of several shapes."""
    n = len(pixels) // size
    px = [pixels[i * size:(i + 1) * size] for i in range(n)]
    out = bytearray()
    i = 0
    if shape == "single":          # every pixel its own raw packet
        for p in px:
            out += b"\x00" + p
        return bytes(out)
    if shape == "raw":             # raw packets only, as long as allowed
        while i < n:
            k = min(128, n - i)
            out.append(k - 1)
            for p in px[i:i + k]:
                out += p
            i += k
        return bytes(out)
    if shape == "runs":            # run packets only, one per pixel or longer
        while i < n:
            k = 1
            while i + k < n and k < 128 and px[i + k] == px[i]:
                k += 1
            out.append(0x80 | (k - 1))
            out += px[i]
            i += k
        return bytes(out)
    # "mixed": runs of two or more, raw stretches otherwise
    while i < n:
        k = 1
        while i + k < n and k < 128 and px[i + k] == px[i]:
            k += 1
        if k >= 2:
            out.append(0x80 | (k - 1))
            out += px[i]
            i += k
            continue
        k = 1
        while i + k < n and k < 128 and not (i + k + 1 < n and px[i + k] == px[i + k + 1]):
            k += 1
        out.append(k - 1)
        for p in px[i:i + k]:
            out += p
        i += k
    return bytes(out)


def targa_picture(image_type, depth, width, height, top_down=False, map_entry=0, map_first=0,
                  map_length=0, id_length=0, shape="mixed"):
    mapped = image_type in (1, 9, 32, 33)
    grey = image_type in (3, 11)
    colour_map = b""
    if mapped:
        for e in range(map_length):
            r, g, b = colour(2 * e, 0)
            colour_map += pixel_bytes(r, g, b, e, map_entry)
    rows = []
    for y in range(height):
        row = b""
        for x in range(width):
            r, g, b = colour(x, y)
            if mapped:
                row += bytes([(map_first + (x // 2 + y) % max(map_length, 1)) & 255])
            elif grey:
                row += bytes([r])
            else:
                row += pixel_bytes(r, g, b, x, depth)
        rows.append(row)
    if top_down:
        rows.reverse()
    data = b"".join(rows)
    if image_type > 8:
        data = rle(data, max(1, (depth + 7) // 8), shape)
    h = header(id_length, 1 if mapped else 0, image_type, map_first, map_length if mapped else 0,
               map_entry if mapped else 0, 0, 0, width, height, depth, 0x20 if top_down else 0)
    ident = bytes((i * 7 + 1) & 255 for i in range(id_length))
    return h + ident + colour_map + data


def targa_seeds():
    clear_seeds("targa")
    clear_seeds("video_picture")
    clear_seeds("batch")
    clear_seeds("targa_reader")
    n = 0
    for image_type, depths in ((2, (15, 16, 24, 32)), (10, (15, 16, 24, 32)), (3, (8,)), (11, (8,))):
        for depth in depths:
            for top_down in (False, True):
                for width, height in ((3, 3), (4, 2), (1, 1), (5, 4)):
                    shapes = ("mixed", "runs", "raw", "single") if image_type > 8 else ("plain",)
                    for shape in shapes:
                        if shape != "mixed" and (width, height) != (5, 4):
                            continue
                        put("targa", "t%d-d%d-%s-%dx%d-%s.tga" % (image_type, depth, "top" if top_down else "bottom",
                                                               width, height, shape),
                            targa_picture(image_type, depth, width, height, top_down, shape=shape))
                        n += 1
    for image_type in (1, 9):
        for entry in (15, 16, 24, 32):
            for first, length in ((0, 16), (3, 40), (0, 256)):
                for top_down in (False, True):
                    put("targa", "t%d-map%d-first%d-len%d-%s.tga" % (image_type, entry, first, length,
                                                                   "top" if top_down else "bottom"),
                        targa_picture(image_type, 8, 5, 3, top_down, entry, first, length))
                    n += 1
    # The sizes where the reader's rules change, and the identification field.
    put("targa", "id200.tga", targa_picture(2, 24, 3, 2, id_length=200))
    put("targa", "id255-rle.tga", targa_picture(10, 16, 3, 2, id_length=255))
    put("targa", "map768.tga", targa_picture(1, 8, 4, 2, map_entry=24, map_length=256))
    put("targa", "map1024.tga", targa_picture(1, 8, 4, 2, map_entry=32, map_length=256))
    put("targa", "map-beyond-buffer.tga", targa_picture(1, 8, 4, 2, map_entry=24, map_first=1200, map_length=200))
    put("targa", "type2-depth8.tga", targa_picture(2, 8, 4, 3))
    put("targa", "type1-depth16.tga", targa_picture(1, 16, 2, 2, map_entry=16, map_length=4))
    put("targa", "type32.tga", header(image_type=32, width=2, height=2, depth=8) + bytes(4))
    put("targa", "type33.tga", header(image_type=33, width=2, height=2, depth=8) + bytes(4))
    put("targa", "type4.tga", header(image_type=4, width=2, height=2, depth=8) + bytes(4))
    put("targa", "type0.tga", header(image_type=0))
    put("targa", "header-only.tga", header(width=3, height=3, depth=24))
    put("targa", "header-cut.tga", header(width=3, height=3, depth=24)[:11])
    put("targa", "empty.tga", b"")
    put("targa", "width6200-d32.tga", header(image_type=10, width=6200, height=2, depth=32) + b"\xff\x01\x02\x03\x04" * 98)
    put("targa", "width6201-d32.tga", header(image_type=2, width=6201, height=1, depth=32))
    put("targa", "width24800-d8.tga", header(image_type=3, width=24800, height=1, depth=8) + bytes(64))
    put("targa", "height65535-rle.tga", header(image_type=11, width=1, height=65535, depth=8) + b"\xff\x07")
    put("targa", "run-past-end.tga", header(image_type=10, width=2, height=2, depth=16) + b"\xff\x34\x12")
    put("targa", "raw-past-end.tga", header(image_type=10, width=2, height=1, depth=24) + b"\x7f" + bytes(30))
    put("targa", "raw-cut.tga", header(image_type=10, width=4, height=4, depth=24) + b"\x0f\x01\x02")
    put("targa", "expands-to-gigabytes.tga", header(image_type=10, width=6200, height=65535, depth=32) + b"\xff\x01\x02\x03\x04" * 4)
    put("targa", "map2048x16.tga", header(map_type=1, image_type=9, map_length=2048, map_entry=16, width=2, height=1, depth=8)
        + bytes(4096) + b"\x01\x07\xc8")
    put("targa", "map2049x16.tga", header(map_type=1, image_type=1, map_length=2049, map_entry=16, width=2, height=1, depth=8)
        + bytes(4098) + b"\x07\xc8")
    put("targa", "map1366x24.tga", header(map_type=1, image_type=9, map_length=1366, map_entry=24, width=2, height=1, depth=8)
        + bytes(4098) + b"\x81\xc8")
    put("targa", "map-first-65535.tga", header(map_type=1, image_type=1, map_first=65535, map_length=1, map_entry=24,
                                               width=1, height=1, depth=8) + b"\x01\x02\x03\x00")
    put("targa", "index-beyond-map.tga", header(map_type=1, image_type=1, map_first=3, map_length=2, map_entry=24,
                                                width=4, height=1, depth=8) + bytes(6) + b"\x00\x03\x04\xff")
    put("targa", "id-cut-short.tga", header(id_length=200, image_type=10, width=4, height=3, depth=16) + bytes(50))
    put("targa", "depth0.tga", header(image_type=2, width=2, height=2, depth=0))
    put("targa", "depth255.tga", header(image_type=2, width=2, height=2, depth=255) + bytes(128))
    return n


def packet_seeds():
    """Packet streams for the decoder alone: two bytes (pixel size, row
    width), then the stream in each shape, whole and cut short."""
    clear_seeds("targa_packets")
    for size in (1, 2, 3, 4):
        for width in (1, 5, 200):
            pixels = b"".join(bytes(((x // 3) * 7 + b) & 0xFF for b in range(size)) for x in range(width * 3))
            for shape in ("mixed", "runs", "raw", "single"):
                stream = rle(pixels, size, shape)
                head = bytes(((size - 1) | ((width - 1) >> 8) << 3, (width - 1) & 0xFF))
                put("targa_packets", "p%d-w%d-%s" % (size, width, shape), head + stream)
            put("targa_packets", "p%d-w%d-cut" % (size, width), head + rle(pixels, size, "mixed")[:7])
            put("targa_packets", "p%d-w%d-short-row" % (size, width), bytes((head[0] | 4, head[1])) + rle(pixels, size, "mixed"))
    put("targa_packets", "empty-stream", b"\x02\x03")


# ---------------------------------------------------------------------------
# Board pictures: 16-bit TARGA, uncompressed or run-length
# ---------------------------------------------------------------------------

def board_seeds():
    clear_seeds("board_picture")
    for image_type in (2, 10):
        for top_down in (False, True):
            for width, height in ((4, 3), (512, 2), (3, 1)):
                for shape in ("mixed", "runs", "raw"):
                    if image_type == 2 and shape != "mixed":
                        continue
                    put("board_picture", "t%d-%s-%dx%d-%s.pix" % (image_type, "top" if top_down else "bottom",
                                                               width, height, shape),
                        targa_picture(image_type, 16, width, height, top_down, shape=shape))
    put("board_picture", "mapped.pix", targa_picture(1, 8, 4, 2, map_entry=24, map_length=8))
    put("board_picture", "grey.pix", targa_picture(3, 8, 4, 2))
    put("board_picture", "run128-at450.pix",
        header(image_type=10, width=512, height=2, depth=16) + b"\xff\x00\x7c" * 3 + b"\x81\xe0\x03" + b"\xff\x1f\x00" * 5)
    put("board_picture", "raw-across-512.pix",
        header(image_type=10, width=512, height=2, depth=16) + (b"\xff\x11\x11" * 3) + b"\x7f" + bytes(256) + b"\xff\x22\x22" * 4)
    put("board_picture", "width513.pix", targa_picture(2, 16, 513, 1))
    put("board_picture", "width1024-rle.pix", header(image_type=10, width=1024, height=1, depth=16) + b"\xff\x0f\x0f" * 8)
    put("board_picture", "height600-rle.pix", header(image_type=10, width=512, height=600, depth=16) + b"\xff\x0f\x0f" * 40)
    put("board_picture", "height600-top-rle.pix", header(image_type=10, width=512, height=600, depth=16, descriptor=0x20) + b"\xff\x0f\x0f" * 40)
    put("board_picture", "width513-rle.pix", header(image_type=10, width=513, height=3, depth=16) + (b"\x7f" + bytes(256)) * 13)
    put("board_picture", "height65535-top-rle.pix", header(image_type=10, width=512, height=65535, depth=16, descriptor=0x20)
        + b"\xff\x0f\x0f" * 40)
    put("board_picture", "past-last-line-rle.pix", header(image_type=10, width=512, height=1, depth=16) + b"\xff\x0f\x0f" * 9)
    put("board_picture", "map-skip.pix", header(id_length=3, map_type=1, image_type=2, map_length=2, map_entry=24, width=2, height=1, depth=16) + bytes(3 + 6 + 4))
    put("board_picture", "empty.pix", b"")


# ---------------------------------------------------------------------------
# Switch words and parameter files
# ---------------------------------------------------------------------------

SWITCH_WORDS = ["B5", "B5.1", "B-0.3", "B0.9", "B-5", "b1.25", "Bx", "C", "c", "D0", "D10", "D11", "D-1",
                "E1", "E2", "E3", "E4", "e2", "F1", "F2", "F3", "F4", "Fx", "M1", "M8", "M11", "M0", "M12",
                "m5", "OC:\\", "OC:\\OUT", "OA:\\", "oc:\\", "o1", "o6", "o0", "o7", "PC:\\", "PB:\\",
                "PC:\\NOWHERE\\", "p1", "p2", "p3", "p0", "Z1", "Z3", "Z0", "Z4", "z2", "/F", "X", "Q9", ""]


def switch_seeds():
    clear_seeds("switches")
    for i, word in enumerate(SWITCH_WORDS):
        if word:
            put("switches", "word%02d" % i, word)
    put("switches", "e2-then-m8", "E2\nM8")
    put("switches", "m8-then-e2", "M8\nE2")
    put("switches", "all-valid", "B2.5\nD3\nE3\nF3\nM6\nOC:\\\no2\nPC:\\\np2\nZ2")
    put("switches", "unknown-words", "X\nY\nM3\nQ")
    put("switches", "long-path", "OC:\\" + "A" * 66 + "\\")
    put("switches", "path66", "OC:\\" + "B" * 62)


def parameter_seeds():
    clear_seeds("parameter_file")
    put("parameter_file", "defaults", "Default Parameters B0.0 D0 E1 F1 M4 OC:\\ o1 PC:\\ p1 Z1")
    put("parameter_file", "changed", "Default Parameters B2.5 D7 E2 F3 M9 OC:\\ o6 PC:\\ p2 Z3")
    put("parameter_file", "odd-heading", "Anything at all B-1.0 Z2")
    put("parameter_file", "heading-only", "Default Parameters")
    put("parameter_file", "no-z", "Default Parameters B0.0 D0 E1 F1 M4")
    put("parameter_file", "crlf", "Default Parameters B0.0 D0\r\nE1 F1 M4 OC:\\ o1\r\nPC:\\ p1 Z1\r\n")
    put("parameter_file", "nul-bytes", "Default Parameters B0.0\x00 D0 E1 F1 M4 O\x00C:\\ o1 PC:\\ p1 Z1")
    put("parameter_file", "ctrl-z", "Default Parameters B0.0 D0 Z1\x1a M7")
    put("parameter_file", "blank-in-path", "Default Parameters B0.0 OC:\\MY DIR\\ Z1")
    put("parameter_file", "many-words", "Default Parameters " + "M3 " * 30 + "Z1")
    put("parameter_file", "long-word", "Default Parameters O" + "C" * 80 + " Z1")
    put("parameter_file", "quits", "Default Parameters p3 Z1")
    put("parameter_file", "unknown", "Default Parameters Q1 Z1")
    put("parameter_file", "empty", "")


# ---------------------------------------------------------------------------
# EV680 and TSTAMP (EV680, a NUL byte, TSTAMP)
# ---------------------------------------------------------------------------

def ev680_seeds():
    clear_seeds("ev680")
    for i, value in enumerate(["", "p300,ad000 h40", "P208,ADC00", "H64", "H", "X1", "A D000", "AD000,N",
                               "R", "H1S2C3O4G5", "G63 O0 C64", "A0", "AFFFF", "Pffff", "ae000\nh10",
                               "AC000", "AD800", "ab000 pFFFF", "h00000000000000000040"]):
        put("ev680", "ev%02d" % i, value)
    for i, stamp in enumerate(["0.5", "1", "1.5", "0", "-0.2", "abc", "0.000001", "1e-300", "nan", "inf"]):
        put("ev680", "tstamp%02d" % i, "\x00" + stamp)


# ---------------------------------------------------------------------------
# Scripts
# ---------------------------------------------------------------------------

def script_seeds():
    clear_seeds("script")
    put("script", "readme", "# Pick the third picture, convert it, and look at the result.\n"
        "wait 10\nclick 48 64\nkey Ins\ntype \"PHOTO.TGA\"\nkey Enter\nwait 200\n"
        "dump text screen.txt\ndump display shot.png\nkey Esc\n")
    put("script", "keys", "key a A 5 / Enter Esc Tab Backspace Space Ins Del Home End PgUp PgDn Up Down Left Right\n"
        "key F1 F10 Shift-F1 Ctrl-F2 Alt-F3 Alt-A Alt-Z 0x1C0D 0x5200\n")
    put("script", "mouse", "move 10 20\nmove by -5 7\npress\nrelease\nclick\nclick 639 199\n")
    put("script", "type-escapes", "type \"a\\\"b\\\\c # not a comment\"  # a comment\n")
    put("script", "waits", "wait 0\nwait 1573040\nWAIT 3\n\n   \n")
    put("script", "bad-line", "wait 1\njump 3\n")
    put("script", "bad-wait", "wait 1573041\n")
    put("script", "dump-board", "dump board frame.png\n")
    put("script", "crlf", "wait 2\r\nkey Enter\r\n")


# ---------------------------------------------------------------------------
# Writers: byte 0 mode and chip, byte 1 width, byte 2 height, then pixels
# ---------------------------------------------------------------------------

def screen_seeds():
    for target in ("gif_roundtrip", "pcx_roundtrip"):
        clear_seeds(target)
        for mode in range(11):
            for chip in range(3):
                if chip and mode not in (7, 8, 9):
                    continue
                for shape, (w, h, pixels) in {"small": (10, 3, bytes(range(17))),
                                              "flat": (255, 10, b"\x05"),
                                              "noise": (128, 40, bytes((i * 151 + 7) & 255 for i in range(997)))}.items():
                    put(target, "mode%d-chip%d-%s" % (mode, chip, shape), bytes([mode + 11 * chip, w, h]) + pixels)


# ---------------------------------------------------------------------------
# PCX pictures for the toolkit's reader (the start-up logos)
# ---------------------------------------------------------------------------

def pcx_rle(line):
    out = bytearray()
    i = 0
    while i < len(line):
        k = 1
        while i + k < len(line) and k < 63 and line[i + k] == line[i]:
            k += 1
        if k > 1 or line[i] >= 0xC0:
            out += bytes([0xC0 | k, line[i]])
        else:
            out.append(line[i])
        i += k
    return bytes(out)


def pcx_file(width, height, bits, planes, pixel, version=5, palette_block=True, x1=0, y1=0):
    line_bytes = (width * bits + 7) // 8
    line_bytes += line_bytes & 1
    h = bytearray(128)
    h[0], h[1], h[2], h[3] = 0x0A, version, 1, bits
    struct.pack_into("<HHHHHH", h, 4, x1, y1, x1 + width - 1, y1 + height - 1, 320, 200)
    for k in range(16):
        h[16 + 3 * k:19 + 3 * k] = bytes(colour(k, 0))
    h[65] = planes
    struct.pack_into("<HH", h, 66, line_bytes, 1)
    data = bytearray(h)
    for y in range(height):
        for plane in range(planes):
            line = bytearray(line_bytes)
            for x in range(width):
                v = pixel(x, y)
                if bits == 8:
                    line[x] = v & 255
                else:
                    bit = (v >> plane) & 1 if planes > 1 else v & ((1 << bits) - 1)
                    per = 8 // bits
                    line[x // per] |= bit << (8 - bits * (x % per + 1))
            data += pcx_rle(bytes(line))
    if palette_block:
        data.append(0x0C)
        for i in range(256):
            r, g, b = colour(i, 1)
            data += bytes([r, g, b & 0xFE])
    return bytes(data)


def pcx_seeds():
    clear_seeds("pcx_picture")
    put("pcx_picture", "vga-16x8.pcx", pcx_file(16, 8, 8, 1, lambda x, y: x * 16 + y))
    put("pcx_picture", "vga-320x4.pcx", pcx_file(320, 4, 8, 1, lambda x, y: (x // 5) ^ y))
    put("pcx_picture", "vga-no-palette.pcx", pcx_file(8, 2, 8, 1, lambda x, y: x, palette_block=False) + b"\x00")
    put("pcx_picture", "vga-offset.pcx", pcx_file(8, 8, 8, 1, lambda x, y: 200 + x, x1=316, y1=196))
    put("pcx_picture", "ega-16x8.pcx", pcx_file(16, 8, 1, 4, lambda x, y: (x + y) % 16, palette_block=False) + b"\x01")
    put("pcx_picture", "ega-640x2.pcx", pcx_file(640, 2, 1, 4, lambda x, y: x // 40, palette_block=False) + b"\x01")
    put("pcx_picture", "ega-as-vga.pcx", pcx_file(16, 8, 1, 4, lambda x, y: x % 16, palette_block=False) + b"\x00")
    put("pcx_picture", "header-only.pcx", pcx_file(16, 8, 8, 1, lambda x, y: 0)[:128])
    put("pcx_picture", "cut.pcx", pcx_file(16, 8, 8, 1, lambda x, y: x)[:150])
    put("pcx_picture", "empty.pcx", b"")


# ---------------------------------------------------------------------------
# Pictures written by other programs
# ---------------------------------------------------------------------------

def imagemagick():
    for name in ("convert-im6.q16", "convert-im6", "/usr/bin/convert"):
        path = shutil.which(name)
        if path:
            return path
    return None


def write_ppm(path, width, height):
    """The seed pattern as a binary PPM, the input the other programs' encoders take."""
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        for y in range(height):
            for x in range(width):
                f.write(bytes(colour(x, y)))


def foreign_seeds():
    work = tempfile.mkdtemp(prefix="pavo-seeds-")
    try:
        ppm = os.path.join(work, "in.ppm")
        width, height = 7, 5
        write_ppm(ppm, width, height)
        made = 0
        convert = imagemagick()
        if convert:
            for name, options in (("im-rgb.tga", ["-compress", "None"]),
                                  ("im-rgb-rle.tga", ["-compress", "RLE"]),
                                  ("im-palette.tga", ["-type", "Palette", "-compress", "None"]),
                                  ("im-palette-rle.tga", ["-type", "Palette", "-compress", "RLE"]),
                                  ("im-grey.tga", ["-type", "Grayscale", "-compress", "None"]),
                                  ("im-grey-rle.tga", ["-type", "Grayscale", "-compress", "RLE"]),
                                  ("im-alpha.tga", ["-alpha", "on", "-compress", "None"]),
                                  ("im-alpha-rle.tga", ["-alpha", "on", "-compress", "RLE"])):
                out = os.path.join(work, name)
                if subprocess.run([convert, ppm] + options + [out], capture_output=True).returncode == 0:
                    with open(out, "rb") as f:
                        put("targa", name, f.read())
                    made += 1
        else:
            print("make_seeds: ImageMagick not found; its pictures are left out", file=sys.stderr)
        if convert:
            for name, options in (("im-256.pcx", ["-colors", "200", "-type", "Palette"]),
                                  ("im-16.pcx", ["-colors", "16", "-type", "Palette"]),
                                  ("im-rgb.pcx", [])):
                out = os.path.join(work, "out.pcx")
                if subprocess.run([convert, ppm] + options + ["PCX:" + out], capture_output=True).returncode == 0:
                    with open(out, "rb") as f:
                        put("pcx_picture", name, f.read())
                    made += 1
        tool = shutil.which("pamtotga") or shutil.which("ppmtotga")
        if tool:
            for name, options in (("netpbm-rgb.tga", ["-rgb", "-norle"]), ("netpbm-rgb-rle.tga", ["-rgb"]),
                                  ("netpbm-cmap.tga", ["-cmap", "-norle"]), ("netpbm-cmap-rle.tga", ["-cmap"]),
                                  ("netpbm-mono.tga", ["-mono", "-norle"]), ("netpbm-mono-rle.tga", ["-mono"])):
                with open(ppm, "rb") as source:
                    result = subprocess.run([tool] + options, stdin=source, capture_output=True)
                if result.returncode == 0:
                    put("targa", name, result.stdout)
                    made += 1
        else:
            print("make_seeds: netpbm not found; its pictures are left out", file=sys.stderr)
        return made
    finally:
        shutil.rmtree(work, ignore_errors=True)


def with_exif(jpeg, orientation):
    """The JPEG with an APP1 "Exif" segment holding only the orientation tag."""
    tiff = b"II*\x00" + struct.pack("<IH", 8, 1) + struct.pack("<HHIHH", 0x0112, 3, 1, orientation, 0) + b"\0\0\0\0"
    app = b"Exif\x00\x00" + tiff
    return jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(app) + 2) + app + jpeg[2:]


def photo_seeds():
    """Small photos of every kind the decoders read, made by ImageMagick,
    cwebp, img2webp and heif-enc: PNG, JPEG, WebP, HEIC and AVIF."""
    for target in ("photo_png", "photo_jpeg", "photo_webp", "photo_heif"):
        clear_seeds(target)
    work = tempfile.mkdtemp(prefix="pavo-seeds-")
    made = 0
    try:
        ppm = os.path.join(work, "in.ppm")
        width, height = 9, 7
        write_ppm(ppm, width, height)
        png = os.path.join(work, "in.png")
        convert = imagemagick()
        if not convert:
            print("make_seeds: ImageMagick not found; no photo seeds", file=sys.stderr)
            return 0

        def run(command, target, name, out, transform=None):
            nonlocal made
            if os.path.exists(out):
                os.remove(out)
            if subprocess.run(command, capture_output=True).returncode == 0 and os.path.exists(out):
                with open(out, "rb") as f:
                    data = f.read()
                put(target, name, transform(data) if transform else data)
                made += 1

        subprocess.run([convert, ppm, png], capture_output=True)
        for name, options in (("grey1.png", ["-type", "Bilevel"]), ("grey8.png", ["-type", "Grayscale"]),
                              ("grey16.png", ["-type", "Grayscale", "-depth", "16"]),
                              ("palette.png", ["-type", "Palette"]), ("rgb16.png", ["-depth", "16"]),
                              ("rgba.png", ["-alpha", "on", "-channel", "A", "-fx", "i/w"]),
                              ("adam7.png", ["-interlace", "PNG"]), ("rgb.png", [])):
            out = os.path.join(work, "out.png")
            run([convert, ppm] + options + [out], "photo_png", name, out)
        for name, options, orientation in (("baseline.jpg", [], 0), ("progressive.jpg", ["-interlace", "JPEG"], 0),
                                           ("grey.jpg", ["-type", "Grayscale"], 0),
                                           ("cmyk.jpg", ["-colorspace", "CMYK"], 0),
                                           ("444.jpg", ["-sampling-factor", "1x1"], 0),
                                           ("turned6.jpg", [], 6), ("turned3.jpg", [], 3),
                                           # Coefficients beyond what the decoder holds whole
                                           # under the fuzzers' limits: kept in the work file.
                                           ("progressive-wide.jpg", ["-sample", "512x384!", "-interlace", "JPEG",
                                                                     "-sampling-factor", "1x1", "-quality", "50"], 0)):
            out = os.path.join(work, "out.jpg")
            run([convert, ppm] + options + [out], "photo_jpeg", name, out,
                (lambda d, o=orientation: with_exif(d, o)) if orientation else None)
        cwebp = shutil.which("cwebp")
        if cwebp:
            for name, options in (("lossy.webp", []), ("lossless.webp", ["-lossless"])):
                out = os.path.join(work, "out.webp")
                run([cwebp, "-quiet"] + options + [png, "-o", out], "photo_webp", name, out)
            alpha = os.path.join(work, "alpha.png")
            subprocess.run([convert, ppm, "-alpha", "on", "-channel", "A", "-fx", "j/h", alpha], capture_output=True)
            out = os.path.join(work, "out.webp")
            run([cwebp, "-quiet", alpha, "-o", out], "photo_webp", "alpha.webp", out)
            # Noise, so that the file goes to the decoder in several pieces.
            noisy = os.path.join(work, "noisy.png")
            subprocess.run([convert, ppm, "-sample", "128x96!", "-seed", "7", "+noise", "Random", noisy],
                           capture_output=True)
            run([cwebp, "-quiet", "-q", "90", noisy, "-o", out], "photo_webp", "noisy.webp", out)
            img2webp = shutil.which("img2webp")
            if img2webp:
                run([img2webp, "-lossless", png, alpha, "-o", out], "photo_webp", "animated.webp", out)
        heif_enc = shutil.which("heif-enc")
        if heif_enc:
            out = os.path.join(work, "out.heic")
            run([heif_enc, "-q", "50", "-o", out, png], "photo_heif", "photo.heic", out)
        # Debian's heif-enc stops on an assertion in libaom: ImageMagick makes the AVIF.
        out = os.path.join(work, "out.avif")
        run([convert, png, out], "photo_heif", "photo.avif", out)
        return made
    finally:
        shutil.rmtree(work, ignore_errors=True)


# ---------------------------------------------------------------------------
# Video clips for the board's video source, made by the ffmpeg command: tiny
# pictures of a few frames in the containers and codecs people have, and
# cut-off and damaged copies of them.
# ---------------------------------------------------------------------------

VIDEO_CLIPS = [
    ("h264.mp4", "-c:v libx264 -pix_fmt yuv420p -g 2"),
    ("faststart.mp4", "-c:v libx264 -pix_fmt yuv420p -movflags +faststart"),
    ("vp9.webm", "-c:v libvpx-vp9 -deadline realtime"),
    ("mpeg4.avi", "-c:v mpeg4"),
    ("mjpeg.mkv", "-c:v mjpeg -pix_fmt yuvj422p"),
    ("anim.gif", ""),
    ("wide.mov", "-c:v libx264 -pix_fmt yuv420p -vf scale=48:16"),
    ("tall.mkv", "-c:v libx264 -pix_fmt yuv444p -vf scale=8:40"),
    ("turned.mp4", "-c:v libx264 -pix_fmt yuv420p"),   # given a quarter turn below
]


def video_seeds():
    clear_seeds("video_clip")
    if shutil.which("ffmpeg") is None:
        print("ffmpeg is not installed: no video clip seeds", file=sys.stderr)
        return
    with tempfile.TemporaryDirectory() as tmp:
        for name, codec in VIDEO_CLIPS:
            path = os.path.join(tmp, name)
            subprocess.run("ffmpeg -y -loglevel error -f lavfi -i testsrc2=size=32x24:rate=5:duration=0.8 %s %s"
                           % (codec, path), shell=True, check=True)
            if name.startswith("turned"):   # the turn of a telephone's film: its display matrix
                turned = os.path.join(tmp, "turned-" + name)
                subprocess.run(["ffmpeg", "-y", "-loglevel", "error", "-i", path, "-c", "copy",
                                "-metadata:s:v:0", "rotate=90", turned], check=True)
                path = turned
            with open(path, "rb") as f:
                data = f.read()
            put("video_clip", name, data)
            put("video_clip", "cut-" + name, data[: len(data) // 2])
            damaged = bytearray(data)
            for at in range(len(damaged) // 3, len(damaged), 97):
                damaged[at] ^= 0x5A
            put("video_clip", "damaged-" + name, bytes(damaged))


def main():
    if sys.argv[1:] == ["photos"]:
        print("(%d photos)" % photo_seeds())
        return
    if sys.argv[1:] == ["video_clip"]:   # only the video clips (the others need no ffmpeg)
        video_seeds()
        return
    photo_seeds()
    video_seeds()
    targa_seeds()
    packet_seeds()
    pcx_seeds()
    foreign = foreign_seeds()
    board_seeds()
    switch_seeds()
    parameter_seeds()
    ev680_seeds()
    script_seeds()
    screen_seeds()
    for target in sorted(os.listdir(CORPUS)):
        folder = os.path.join(CORPUS, target)
        if os.path.isdir(folder):
            print("%-16s %4d files" % (target, len(os.listdir(folder))))
    print("(%d pictures from ImageMagick and netpbm)" % foreign)


if __name__ == "__main__":
    main()
