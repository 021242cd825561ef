/*
 * Keeps six rectangles and two scales that tie the picture to the frame grid. fit_preview derives
 * both scales from source_window, while fit_view_rect divides by view_scale, so that scale must be
 * current before recompute_views runs. The plain copies pass one rectangle on to another, and
 * source_x and source_y map grid positions back to the picture through draw_scale and draw_window.
 */
#include "convert/views.h"

#include "board/card_check.h"
#include "convert/view_math.h"
#include "core/settings.h"
#include "core/state_reset.h"

#include <utility>

ViewRect source_window, view_rect, zoom_rect, meter_rect, draw_window, sample_window;
double view_scale = 1.0;
double draw_scale = 1.0;

void reset_views()
{
    source_window = view_rect = zoom_rect = meter_rect = draw_window = sample_window = frame_extent;
}

void source_is_frame()
{
    source_window = frame_extent;
}

// Takes the larger of the two ratios so that both directions fit. With a frame ending at 500, 400
// and a window from 0, 0 to 1000, 600, 2.0 beats 1.5: view_scale becomes 2 and view_rect ends at
// 500, 300. The first corner of view_rect is left as it was.
void fit_preview()
{
    const ViewRect& f = frame_extent;
    const ViewRect& w = source_window;
    // The comparison takes the last column and row themselves, the scale the extents.
    if (double(w.last_column) / f.last_column >= double(w.last_row) / f.last_row)
        view_scale = double(w.last_column - w.first_column) / f.last_column;
    else
        view_scale = double(w.last_row - w.first_row) / f.last_row;
    view_rect.last_column = truncate_coordinate(w.last_column / view_scale);
    view_rect.last_row = truncate_coordinate(w.last_row / view_scale);
    draw_scale = view_scale;
    run_state.preview_mode = TRUE_FLAG;
}

void fit_view_rect()
{
    const ViewRect& f = frame_extent;
    const ViewRect& w = source_window;
    // Both ends must lie strictly inside; a window that reaches the frame's last column or row is
    // divided by view_scale below.
    if (w.last_column < f.last_column && w.last_row < f.last_row) {
        view_rect = w;   // a picture smaller than the frame lies on it unscaled
        return;
    }
    view_rect.first_column = truncate_coordinate(w.first_column / view_scale);
    view_rect.first_row = truncate_coordinate(w.first_row / view_scale);
    view_rect.last_column = truncate_coordinate(w.last_column / view_scale);
    view_rect.last_row = truncate_coordinate(w.last_row / view_scale);
}

void recompute_views()
{
    fit_view_rect();
    zoom_rect = view_rect;
    meter_rect = zoom_rect;
}

void reset_draw_windows()
{
    draw_window = source_window;
    sample_window = draw_window;
}

void restore_view_windows()
{
    sample_window = draw_window;
    meter_rect = zoom_rect;
}

void reset_crop_window()
{
    draw_window = source_window;
    zoom_rect = view_rect;
}

void meter_follows_zoom()
{
    meter_rect = zoom_rect;
}

void sample_follows_draw()
{
    sample_window = draw_window;
}

static void sort_corners(ViewRect& r)
{
    if (r.first_column > r.last_column) std::swap(r.first_column, r.last_column);
    if (r.first_row > r.last_row) std::swap(r.first_row, r.last_row);
}

void sort_view_corners()
{
    for (ViewRect* r : {&source_window, &view_rect, &zoom_rect, &meter_rect, &draw_window, &sample_window})
        sort_corners(*r);
}

static void reset_view_state()
{
    source_window = view_rect = zoom_rect = meter_rect = draw_window = sample_window = ViewRect{};
    view_scale = 1.0;
    draw_scale = 1.0;
}
PAVO_STATE_RESET(reset_view_state);

int16_t scaled_by_draw_scale(int16_t v)
{
    return truncate_coordinate(v * draw_scale);
}

int16_t source_x(int16_t gx)
{
    // With draw_scale 2.5 and draw_window starting at column 100, grid column 3 gives 7.5, cut to
    // 7, hence source column 107.
    return int16_t(scaled_by_draw_scale(gx) + draw_window.first_column);
}

int16_t source_y(int16_t gy)
{
    return int16_t(scaled_by_draw_scale(gy) + draw_window.first_row);
}
