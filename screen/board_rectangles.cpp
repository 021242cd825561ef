#include "screen/board_rectangles.h"

#include "board/board_library.h"
#include "board/card_check.h"
#include "convert/views.h"
#include "core/services.h"
#include "core/settings.h"
#include "platform/winlib.h"
#include "screen/board_outlines.h"
#include "screen/key_pointer.h"
#include "core/mouse_calls.h"

#include <algorithm>

namespace {

constexpr int16_t CROSS_HAIR_ARM = 30;   // pixels on each side of the point
constexpr int16_t KEY_STEP = 5;          // frame pixels a movement key moves the point
constexpr int16_t START_POINT = 64;

struct KeyStep {
    int code;
    int16_t dx, dy;                      // frame y counts upward
};
constexpr KeyStep KEY_STEPS[] = {
    {0x47, -KEY_STEP, KEY_STEP},  {0x48, 0, KEY_STEP},  {0x49, KEY_STEP, KEY_STEP},  // Home, Up, PgUp
    {0x4B, -KEY_STEP, 0},         {0x4D, KEY_STEP, 0},                             // Left, Right
    {0x4F, -KEY_STEP, -KEY_STEP}, {0x50, 0, -KEY_STEP}, {0x51, KEY_STEP, -KEY_STEP},  // End, Down, PgDn
};

struct CrossHair {
    bool drawn;
    int16_t x, y;
};

// Both arms by inverting the frame's pixels, the vertical one first; the
// point belongs to both and so keeps its colour.
void invert_cross_hair(int16_t x, int16_t y)
{
    int16_t bottom = std::max(int16_t(y - CROSS_HAIR_ARM), int16_t(0));
    int16_t top = std::min(int16_t(y + CROSS_HAIR_ARM), frame_extent.last_row);
    for (int16_t row = bottom; row <= top; ++row) board_invert_pixel(x, row);
    int16_t left = std::max(int16_t(x - CROSS_HAIR_ARM), int16_t(0));
    int16_t right = std::min(int16_t(x + CROSS_HAIR_ARM), frame_extent.last_column);
    for (int16_t column = left; column <= right; ++column) board_invert_pixel(column, y);
}

void draw_cross_hair(CrossHair& cross, int16_t x, int16_t y)
{
    invert_cross_hair(x, y);
    cross = {true, x, y};
}

void erase_cross_hair(CrossHair& cross)
{
    if (cross.drawn) invert_cross_hair(cross.x, cross.y);
    cross.drawn = false;
}

struct Step {
    bool press;
    int dx, dy;
};

// One look at the keyboard, or else at the mouse.
Step read_step()
{
    Step step{false, 0, 0};
    if (win_key_waiting()) {
        int key = win_key_read();
        if (key == SCAN_INS) step.press = true;
        for (const KeyStep& k : KEY_STEPS)
            if (k.code == key) step.dx = k.dx, step.dy = k.dy;
        return step;
    }
    if (!run_state.mouse_present) return step;
    step.press = mouse_press_count(0) > 0;
    Regs motion = mouse_function(11);
    // Mickeys count rightwards and downwards; frame y counts upward.
    step.dx = int16_t(motion.cx);
    step.dy = -int16_t(motion.dx);
    return step;
}

// Two corners taken on the board: the cross-hair for the first, then a
// rubber band from it to the point, in `outline`. The result in order.
ViewRect take_rectangle(OutlineRecord& outline)
{
    mouse_press_count(0);
    int16_t x = START_POINT, y = START_POINT;
    set_mouse_range(frame_extent.last_column, frame_extent.last_row);
    CrossHair cross{};
    draw_cross_hair(cross, x, y);
    mouse_function(11);
    bool first_corner_taken = false;
    int16_t x1 = 0, y1 = 0;
    for (;;) {
        Step step = read_step();
        // In int: a large motion count must not wrap round past the far edge.
        const int16_t new_x = int16_t(std::clamp(x + step.dx, 0, int(frame_extent.last_column)));
        const int16_t new_y = int16_t(std::clamp(y + step.dy, 0, int(frame_extent.last_row)));
        // The figure follows the point before a press takes it, so that the
        // rubber band left on the board is the rectangle taken.
        if (new_x != x || new_y != y) {
            x = new_x;
            y = new_y;
            if (!first_corner_taken) {
                erase_cross_hair(cross);
                draw_cross_hair(cross, x, y);
            } else {
                erase_outline(outline);
                draw_outline(outline, x1, y1, x, y);
            }
        }
        if (!step.press) continue;
        if (!first_corner_taken) {
            erase_cross_hair(cross);
            x1 = x;
            y1 = y;
            first_corner_taken = true;
            continue;
        }
        break;
    }
    return ViewRect{std::min(x1, x), std::min(y1, y), std::max(x1, x), std::max(y1, y)};
}

bool board_shows_picture() { return run_state.board_active || run_state.preview_mode; }

}  // namespace

void select_spot_rectangle()
{
    if (!board_shows_picture()) return;
    meter_rect = take_rectangle(spot_outline);
    set_mouse_range(POINTER_MAX_X, POINTER_MAX_Y);
}

void select_crop_rectangle()
{
    if (!board_shows_picture()) return;
    zoom_rect = take_rectangle(crop_outline);
    if (!run_state.spot_meter_on) meter_follows_zoom();
    // The outlines again from their records, the crop's in its corners' order.
    OutlineRecord spot = spot_outline;
    erase_outline(crop_outline);
    if (run_state.spot_meter_on) erase_outline(spot_outline);
    draw_outline(crop_outline, zoom_rect.first_column, zoom_rect.first_row, zoom_rect.last_column, zoom_rect.last_row);
    if (run_state.spot_meter_on && spot.marker != OUTLINE_NOT_DRAWN)
        draw_outline(spot_outline, spot.x1, spot.y1, spot.x2, spot.y2);
    run_state.crop_on = TRUE_FLAG;
    set_mouse_range(POINTER_MAX_X, POINTER_MAX_Y);
}
