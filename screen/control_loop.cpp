#include "screen/control_loop.h"

#include "core/mouse_calls.h"
#include "core/services.h"
#include "core/settings.h"
#include "display/display_modes.h"
#include "platform/winlib.h"
#include "screen/control_layout.h"
#include "screen/control_rows.h"
#include "screen/control_screen.h"
#include "screen/key_pointer.h"
#include "screen/palette_screen.h"

#include <algorithm>

namespace {

constexpr uint16_t MOUSE_LEFT_BUTTON = 0;

// The keyboard read gives the character code of a key that has one, the
// scan code otherwise; so the capital letters with these codes ("R" for
// SCAN_INS, "G", "H", "I", "K", "M", "O", "P", "Q") act like the keys.
struct PointerStep {
    int key;
    int16_t dx, dy;   // cells
};
// One cell a key.
constexpr PointerStep POINTER_STEPS[] = {
    {0x47, -1, -1},   // Home
    {0x48, 0, -1},    // Up
    {0x49, 1, -1},    // PgUp
    {0x4B, -1, 0},    // Left
    {0x4D, 1, 0},     // Right
    {0x4F, -1, 1},    // End
    {0x50, 0, 1},     // Down
    {0x51, 1, 1},     // PgDn
};

const ControlLayout& L = control_layout;

// The dispatcher's part of an outcome, for the control of rectangle `r`.
void carry_out(ControlOutcome outcome, const CellRect& r)
{
    if (redoes(outcome, ControlOutcome::TEXT_MODE)) enter_text_mode();
    if (redoes(outcome, ControlOutcome::PANEL)) draw_control_screen_and_fields();
    const bool mouse_setup = run_state.mouse_present && redoes(outcome, ControlOutcome::MOUSE_SETUP);
    if (mouse_setup) {
        // The driver takes the screen's mode as it is now, and the text
        // pointer: an up arrow, bright white on light grey.
        reset_mouse();
        mouse_function(10, 0, 0x0000, 0x7F18);
    }
    if (redoes(outcome, ControlOutcome::POINTER_BACK)) place_pointer(pointer_x(r), pointer_y(r));
    if (mouse_setup) {
        set_mouse_range(POINTER_MAX_X, POINTER_MAX_Y);
        mouse_press_count(0);
    }
}

// Back from the palette screen: every field drawn as it was. The output
// file name comes back too: the user may have typed it before going there,
// and a blank field would hide a name GO still uses.
void back_from_palette_screen()
{
    carry_out(ControlOutcome::TEXT_MODE | ControlOutcome::PANEL, L.shuffle);
    if (!run_state.mouse_present) draw_key_pointer(pointer_x(L.shuffle), pointer_y(L.shuffle));
}

void click(int16_t x, int16_t y, int16_t from_keyboard)
{
    if (!run_state.palette_screen_open) dispatch_click(x, y, from_keyboard);
    else if (palette_screen_click(x, y)) back_from_palette_screen();
}

}  // namespace

void dispatch_click(int16_t x, int16_t y, int16_t from_keyboard)
{
    Click c{x, y, int16_t(y / CELL_PIXELS), int16_t(x / CELL_PIXELS), from_keyboard, -1};
    hide_mouse();
    win_repeat(L.typed_name.row0, L.typed_name.column0, ' ', cells_of(L.typed_name), BLACK, LIGHTGREY);

    if (const ControlRow* row = control_row_for(c)) {
        c.mode = row->mode;
        carry_out(row->handler(c), *row->rect);
    }

    // Without a mouse the keyboard pointer is drawn again after every
    // handler, not only after those that may paint over it: handlers that
    // repaint the cell under it (the brightness scale, the diffusion button)
    // would otherwise leave the screen without a pointer, and one drawn
    // where it still shows is only taken up and put down again.
    if (!run_state.mouse_present) draw_key_pointer(pointer_place().x, pointer_place().y);
    // Presses made while the handler ran are not clicks.
    mouse_press_count(0);
    win_hide_cursor();
    show_mouse();
}

void control_loop()
{
    win_hide_cursor();
    hide_mouse();
    if (!run_state.mouse_present) draw_key_pointer(pointer_place().x, pointer_place().y);
    for (;;) {
        if (win_key_waiting()) {
            int key = win_key_read();
            const PointerPlace at = pointer_place();
            if (key == SCAN_INS) {
                click(at.x, at.y, -1);
                continue;
            }
            for (const PointerStep& step : POINTER_STEPS) {
                if (step.key != key) continue;
                const int16_t x = std::clamp<int16_t>(int16_t(at.x + step.dx * CELL_PIXELS), 0, POINTER_MAX_X);
                const int16_t y = std::clamp<int16_t>(int16_t(at.y + step.dy * CELL_PIXELS), 0, POINTER_MAX_Y);
                set_pointer_place(x, y);
                if (run_state.mouse_present) set_mouse_position(x, y);
                else move_key_pointer(x, y);
            }
            continue;
        }
        if (run_state.mouse_present) {
            Regs position = mouse_function(3);
            set_pointer_place(int16_t(position.cx), int16_t(position.dx));
            // The click is where the button went down: the driver keeps the
            // place of the last press, which a pointer moved between the two
            // calls no longer shows.
            Regs presses = mouse_function(5, MOUSE_LEFT_BUTTON);
            if (presses.bx > 0) {
                set_pointer_place(int16_t(presses.cx), int16_t(presses.dx));
                click(int16_t(presses.cx), int16_t(presses.dx), 0);
            }
        }
        show_mouse();
    }
}
