// The spot meter and crop outlines on the digitizer board's frame. An
// outline is drawn by inverting the board pixels along the rectangle's
// edges, so drawing the same outline again erases it; each record keeps the
// rectangle last drawn so that it can be taken off again.
#pragma once

#include <cstdint>

constexpr int16_t OUTLINE_NOT_DRAWN = -1;

struct OutlineRecord {
    int16_t marker;                   // OUTLINE_NOT_DRAWN while nothing is on the board, else 0
    int16_t x1, y1, x2, y2;           // frame coordinates of the rectangle last drawn
};

extern OutlineRecord spot_outline;
extern OutlineRecord crop_outline;

// Forgets both outlines without touching the board (a new picture or a fresh
// start: whatever was inverted is gone with the old frame contents).
void mark_outlines_not_drawn();
// Inverts the edges of (x1, y1)..(x2, y2), corners in any order, and records it.
void draw_outline(OutlineRecord& outline, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// Inverts the recorded rectangle again when one is drawn, and marks the record not drawn.
void erase_outline(OutlineRecord& outline);
