// GIF87a files of the converted screen, read back pixel by pixel, with the
// colour table of the display mode and our own LZW compressor.
#pragma once

#include "convert/conversion.h"

#include <cstdint>

// Writes the saved rectangle of `conversion` as the GIF87a file `file`. 0
// when the whole file was written; non-zero, after "problem saving GIF
// file" (and a key in an interactive run), when it could not be created,
// would replace the picture being converted, or a write fell short (the
// broken file is removed).
int16_t write_gif(const ConversionResult& conversion, const char* file);

// The pieces, in file order. gif_header opens `name` and writes the
// signature, the logical screen descriptor, the global colour table and the
// image descriptor of rectangle `r` (at least 1 x 1) (0, or -1 when the file cannot be created); gif_compress
// writes the code size byte, the data sub-blocks and the block terminator
// (0, or -1 when a write fell short), reading the saved rectangle through
// get_pixel, row by row, and and packing its codes least significant bit first.
int16_t gif_header(const char* name, const SavedRectangle& r);
int16_t gif_compress(int16_t size);

constexpr int GIF_MAX_CODE = 4095;      // 12-bit codes
