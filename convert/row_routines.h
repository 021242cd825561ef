// The row routines: each draws one screen row of its display mode from one
// source row, reading a block of source pixels per cell of the frame grid,
// reducing it and placing the cell. The mode walkers (converter.cpp) call
// them row by row; the display-mode table says which a mode uses.
#pragma once

#include "core/settings.h"
#include "display/mode_table.h"

#include <cstdint>

// What the row routines of one conversion share with its walk: the screen
// column after the last cell of the row last drawn, and the colours the
// nearest-colour search of the VGA modes works against, as the palette
// preparation of the conversion leaves them.
struct RowContext {
    int16_t drawn_columns;
    int16_t search_colours;
};

// Draws screen row `row` from source row `s`, cells `column_step` grid
// columns apart: 0 go on, else the abort-or-save poll's answer.
using RowRoutine = int16_t (*)(RowContext& ctx, int16_t s, int16_t column_step, int16_t row);
RowRoutine row_routine(RowDrawing drawing);

// Rows without brightness adjustment, diffusion or line art take loops of
// their own in which those settings are constants; false sends them through
// the loops every other row takes, which draw the same. True at start-up.
extern bool plain_row_loops;

inline bool line_art()
{
    return settings.pattern == PATTERN_LINE_ART;
}
