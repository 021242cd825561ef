// The row routines: each draws one screen row of its display mode from one
// source row, reading a block of source pixels per cell of the frame grid,
// reducing it and placing the cell. The mode walkers (converter.cpp) call
// them row by row; the display-mode table says which a mode uses.
#pragma once

#include "convert/conversion.h"
#include "convert/views.h"
#include "core/settings.h"
#include "display/mode_table.h"

#include <cstdint>

// What the row routines of one conversion read and leave. The first part
// is fixed for the whole conversion (row_context builds it from the job and
// the views): every row of the conversion reads the same. The colours of the
// nearest-colour search are what the VGA modes' palette preparation leaves;
// drawn_columns is the screen column after the last cell of the row last drawn.
struct RowContext {
    ViewRect window;        // source: the part of the picture drawn
    ViewRect frame;         // the frame grid's extent
    double scale;           // source units per frame unit while drawing
    bool whole_frame;       // the whole frame drawn at full size: rows are filled out to the screen's right edge
    int16_t bright;         // brightness adjustment added to every component
    int16_t diffusion;      // error diffusion, 0 for none
    bool line_art;          // pattern Line Art
    bool plain;             // none of brightness, diffusion and line art: the rows take their plain loops
    int16_t search_colours;
    int16_t drawn_columns;
};

// The fixed part of a row context for `job` drawing `window` of the source
// at `scale` on the frame grid `frame`, with search_colours and
// drawn_columns as `left` has them.
RowContext row_context(const ConversionJob& job, const ViewRect& window, double scale, const ViewRect& frame,
                       const RowContext& left);

// Source column and row of a frame grid position through the context's
// scale and window.
int16_t context_source_x(const RowContext& ctx, int16_t gx);
int16_t context_source_y(const RowContext& ctx, int16_t gy);

// Draws screen row `row` from source row `s`, cells `column_step` grid
// columns apart: 0 go on, else the abort-or-save poll's answer.
using RowRoutine = int16_t (*)(RowContext& ctx, int16_t s, int16_t column_step, int16_t row);
RowRoutine row_routine(RowDrawing drawing);

// Rows without brightness adjustment, diffusion or line art take loops of
// their own in which those settings are constants; false sends them through
// the loops every other row takes, which draw the same (row_context reads it
// once a conversion). True at start-up.
extern bool plain_row_loops;

inline bool line_art()
{
    return settings.pattern == PATTERN_LINE_ART;
}
