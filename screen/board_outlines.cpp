/*
 * Puts rectangle outlines on the board's frame by inversion and takes them off from the stored
 * corners, which works only while the frame contents stay the same in between.
 */
#include "screen/board_outlines.h"

#include "board/board_library.h"
#include "core/state_reset.h"

#include <algorithm>

OutlineRecord spot_outline;
OutlineRecord crop_outline;

void mark_outlines_not_drawn()
{
    spot_outline = {OUTLINE_NOT_DRAWN, 0, 0, 0, 0};
    crop_outline = {OUTLINE_NOT_DRAWN, 0, 0, 0, 0};
}

// Zeroed records would count as drawn, and an erase would invert pixel (0, 0).
static const bool outlines_initialised = (mark_outlines_not_drawn(), true);
PAVO_STATE_RESET(mark_outlines_not_drawn);

// Every edge pixel is inverted exactly once (the corners belong to the top
// and bottom edges only), so a second pass restores the frame.
static void invert_edges(int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    int16_t left = std::min(x1, x2), right = std::max(x1, x2);
    int16_t bottom = std::min(y1, y2), top = std::max(y1, y2);
    for (int16_t x = left; x <= right; ++x) {
        board_invert_pixel(x, bottom);
        // In a one-row rectangle a second inversion would cancel the first.
        if (top != bottom) board_invert_pixel(x, top);
    }
    // Rows 10..13 leave 11 and 12 for the sides.
    for (int16_t y = int16_t(bottom + 1); y < top; ++y) {
        board_invert_pixel(left, y);
        if (right != left) board_invert_pixel(right, y);
    }
}

void draw_outline(OutlineRecord& outline, int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    // An outline already in the record must be erased first, or its corners are lost.
    invert_edges(x1, y1, x2, y2);
    outline = {0, x1, y1, x2, y2};
}

void erase_outline(OutlineRecord& outline)
{
    if (outline.marker != OUTLINE_NOT_DRAWN) invert_edges(outline.x1, outline.y1, outline.x2, outline.y2);
    outline.marker = OUTLINE_NOT_DRAWN;
}
