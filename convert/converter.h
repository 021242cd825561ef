// The conversion driver: shows the current picture in the chosen display
// mode. The mode's walker goes through the board's frame grid row by row
// from the bottom of the screen upwards, and the mode's row routine
// (row_routines.h) draws each screen row.
#pragma once

#include "convert/row_routines.h"

#include <cstdint>

// Screen row of the next row to draw (draw_column, the column after the
// last cell of the row last drawn, is the row routines'); the GIF and PCX
// writers save the extent they leave.
extern int16_t draw_row;

// 0 drawn to the end, 1 aborted, 99 save now, -1 palette histogram aborted.
int16_t convert_picture();
