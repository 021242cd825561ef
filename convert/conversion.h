// A conversion as a value: the job says what to convert and how (built once
// from the user's settings and the views), the result says how it ended,
// which part of the screen it drew (what the writers save) and which palette
// it used.
#pragma once

#include "convert/views.h"
#include "core/settings.h"
#include "display/mode_table.h"

#include <cstdint>

struct ConversionJob {
    const DisplayModeRow* mode;    // the display mode's row
    ColorOption color_option;      // the palette option (option_optimises: one made from the picture)
    bool line_art;                 // pattern Line Art
    int16_t bright_adjustment;     // added to every component
    int16_t diffusion_adjustment;  // error diffusion, 0 for none
    int16_t zoom_mode;             // ZOOM_MODE_*
    bool pal_video;                // the frame is a PAL one
    bool aspect_thinning;          // rows are dropped for the frame's aspect
    ViewRect source_window;        // source: the part of the picture the view covers
    ViewRect zoom_rect;            // frame: the crop rectangle
    ViewRect meter_rect;           // frame: the spot-meter rectangle
    double view_scale;
};

// The job of the settings and the views as they stand.
ConversionJob conversion_job();

enum class ConversionEnd : int16_t {
    DONE = 0,                // drawn to the end
    ABORTED = 1,             // the user stopped it
    SAVE_NOW = 99,           // the user asked to save what is drawn
    HISTOGRAM_ABORTED = -1,  // stopped while the palette was being made
};

// The part of the screen a conversion drew and the writers save: columns
// 0 .. width - 1, rows top .. screen_max_y.
struct SavedRectangle {
    int16_t width;    // the column after the last cell of the row last drawn, at most the screen's width
    int16_t top;      // the row of the next row to draw, or 0 when it is above the screen
    int16_t height;   // screen_max_y - top + 1
};

// The rectangle from the column after the last cell drawn and the screen
// row of the next row to draw, on the screen as it is.
SavedRectangle saved_rectangle(int16_t drawn_columns, int16_t next_row);

struct ConversionResult {
    ConversionEnd end;
    int16_t next_row;          // screen row of the next row to draw (negative above the screen)
    int16_t drawn_columns;     // the column after the last cell of the row last drawn
    SavedRectangle saved;      // what the writers save
    bool palette_optimised;    // the palette was made from the picture (else the mode's fixed one)
};
