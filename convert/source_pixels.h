// Source pixels: one pixel of the true-colour picture as a 15-bit colour
// word, wherever the picture is held (the board's frame buffer or a picture
// file), and the averaged blocks the row converters reduce to cells.
//
// Colour word: red in bits 14..10, green 9..5, blue 4..0. Bit 15 is the
// attribute bit of a 16-bit picture file, passed through; consumers mask it.
// Components are on the 0..63 scale (a 5-bit value v is 2v).
#pragma once

#include <cstdint>

// Pixel (x, y) of the current source; y counts rows in stored order, row 0
// first. Coordinates are not clipped here.
uint16_t source_pixel(int16_t x, int16_t y);

// Block shapes by `count`: 1 the pixel (x, y); 2 two columns of one row;
// 4 two columns by two rows; 8 four columns by two rows; 18 two columns by
// four rows. Any other count is reported on the standard output and leaves
// the components as they were. The user's brightness is applied in all cases.
void read_source_block(int16_t count, uint8_t& red, uint8_t& green, uint8_t& blue,
                       int16_t x, int16_t y);

// Adds bright_adjustment to each component and clamps it to 0..63.
void apply_brightness(uint8_t& red, uint8_t& green, uint8_t& blue);
