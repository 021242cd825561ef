// The graphics library for the standard PC video modes: set the mode, text
// in graphics modes (8 x 8 characters), and get/put a rectangle of the screen.
#pragma once

#include <cstddef>
#include <cstdint>

// Enters BIOS video mode `mode` (4, 6, 13, 14, 16, 18, 19 ...). False when the
// adapter cannot show it (a monochrome adapter asked for a VGA mode).
bool gfx_set_mode(int mode);
// Text position in character cells (row, column), 1-based as the library counts them.
void gfx_set_text_position(int row, int column);
// Draws the text at the text position with the 8 x 8 font in the current mode.
void gfx_out_text(const char* text);
// Size in bytes of the image of the rectangle (x0, y0)..(x1, y1) inclusive.
size_t gfx_image_size(int x0, int y0, int x1, int y1);
// Copies the rectangle into `buffer` (at most `size` bytes; false when too small).
bool gfx_get_image(int x0, int y0, int x1, int y1, uint8_t* buffer, size_t size);
// Puts an image taken by gfx_get_image back with its top-left at (x, y), replacing (PSET).
void gfx_put_image(int x, int y, const uint8_t* buffer);
