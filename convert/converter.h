// The conversion driver: shows the current picture in the chosen display
// mode. One converter per mode walks the board's frame grid row by row from
// the bottom of the screen upwards, reads a block of source pixels per cell,
// reduces it and places the cell.
#pragma once

#include <cstdint>

// Screen row of the next row to draw, and column after the last cell of the
// row last drawn; the GIF and PCX writers save the extent they leave.
extern int16_t draw_row;
extern int16_t draw_column;

// Rows without brightness adjustment, diffusion or line art take loops of
// their own in which those settings are constants; false sends them through
// the loops every other row takes, which draw the same. True at start-up.
extern bool plain_row_loops;

// 0 drawn to the end, 1 aborted, 99 save now, -1 palette histogram aborted.
int16_t convert_picture();

// Frame grid position to source column and row through draw_scale and draw_window.
int16_t source_x(int16_t gx);
int16_t source_y(int16_t gy);
