// The view state: which part of the picture a conversion draws, at what
// scale, and where the palette histograms count colours. Source rectangles
// address picture pixels; frame rectangles address the board's frame grid.
#pragma once

#include <cstdint>

// First column, first row, last column, last row.
struct ViewRect {
    int16_t first_column;
    int16_t first_row;
    int16_t last_column;
    int16_t last_row;
    bool operator==(const ViewRect&) const = default;
};

extern ViewRect source_window;   // source: the part of the picture the view covers
extern ViewRect view_rect;       // frame: source_window as it lies on the frame
extern ViewRect zoom_rect;       // frame: the crop rectangle, or view_rect
extern ViewRect meter_rect;      // frame: the spot-meter rectangle, or zoom_rect
extern ViewRect draw_window;     // source: what the converters draw
extern ViewRect sample_window;   // source: where the palette histograms count

extern double view_scale;        // source units per frame unit of the view
extern double draw_scale;        // source units per frame unit while drawing

void reset_views();              // all six := frame_extent
void source_is_frame();          // source_window := frame_extent
void fit_preview();              // view_scale so that source_window fits the frame
void fit_view_rect();            // view_rect from source_window
void recompute_views();          // fit_view_rect; zoom_rect := view_rect; meter_rect := zoom_rect
void reset_draw_windows();       // draw_window := source_window; sample_window := draw_window
void restore_view_windows();     // sample_window := draw_window; meter_rect := zoom_rect
void reset_crop_window();        // draw_window := source_window; zoom_rect := view_rect
void meter_follows_zoom();       // meter_rect := zoom_rect
void sample_follows_draw();      // sample_window := draw_window
void sort_view_corners();        // first <= last in all six rectangles

// A frame-grid length in source units through draw_scale, truncated.
int16_t scaled_by_draw_scale(int16_t v);
// Frame grid position to source column and row through draw_scale and draw_window.
int16_t source_x(int16_t gx);
int16_t source_y(int16_t gy);
