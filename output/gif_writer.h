// GIF87a files of the converted screen, read back pixel by pixel, with the
// colour table of the display mode and our own LZW compressor.
#pragma once

#include <cstdint>

// The part of the screen a conversion drew and the writers save: columns
// 0 .. width - 1, rows top .. screen_max_y.
struct SavedRectangle {
    int16_t width;    // draw_column (at most the screen's width)
    int16_t top;      // draw_row, or 0 when it is negative
    int16_t height;   // screen_max_y - top + 1
};
SavedRectangle saved_rectangle();

// Writes the saved rectangle as a GIF87a file. The file is `name` cut at the
// last '.' of its final component with ".gif" appended (a name that already
// ends in ".gif", in any case, is kept as it is), so a picture name handed
// over by a batch run never becomes the output. 0 when the whole file was
// written; non-zero when it could not be created, would replace the picture
// being converted, or a write fell short (the broken file is removed).
int16_t write_gif(const char* name);

// The pieces, in file order. gif_header opens `name` and writes the
// signature, the logical screen descriptor, the global colour table and the
// image descriptor (0, or -1 when the file cannot be created); gif_compress
// writes the code size byte, the data sub-blocks and the block terminator
// (0, or -1 when a write fell short), reading the saved rectangle through
// get_pixel, row by row, and packing each code with gif_output_code.
int16_t gif_header(const char* name);
int16_t gif_compress(int16_t size);

constexpr int GIF_MAX_CODE = 4095;      // 12-bit codes
