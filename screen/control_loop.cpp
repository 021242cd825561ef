#include "screen/control_loop.h"

#include "screen/grab.h"
#include "core/settings.h"
#include "display/mode_table.h"
#include "core/services.h"
#include "platform/winlib.h"
#include "screen/control_layout.h"
#include "screen/control_screen.h"
#include "screen/go_action.h"
#include "screen/help_screen.h"
#include "screen/key_pointer.h"
#include "core/mouse_calls.h"
#include "screen/options.h"
#include "screen/output_name.h"
#include "screen/palette_screen.h"
#include "screen/picture_browser.h"
#include "screen/shell.h"

#include <algorithm>

namespace {

// The keyboard read gives the character code of a key that has one, the
// scan code otherwise; so the capital letters with these codes ("R" for
// KEY_INS, "G", "H", "I", "K", "M", "O", "P", "Q") act like the keys.
constexpr uint16_t MOUSE_LEFT_BUTTON = 0;

struct PointerStep {
    int key;
    int16_t dx, dy;
};
constexpr PointerStep POINTER_STEPS[] = {
    {0x47, -8, -8},   // Home
    {0x48, 0, -8},    // Up
    {0x49, 8, -8},    // PgUp
    {0x4B, -8, 0},    // Left
    {0x4D, 8, 0},     // Right
    {0x4F, -8, 8},    // End
    {0x50, 0, 8},     // Down
    {0x51, 8, 8},     // PgDn
};

struct Click {
    int16_t x, y, row, column, from_keyboard;
    int16_t mode;   // on a mode button: the display_mode it selects
};

struct DispatchRow {
    const CellRect* rect;
    bool (*applies)();   // a condition besides the rectangle
    void (*handler)(const Click&);
    int16_t mode;        // mode buttons: the display_mode they select, else -1
};

bool always() { return true; }
bool board_or_preview() { return run_state.board_active || run_state.preview_mode; }
bool board_holds_picture() { return run_state.board_active; }
// The palette screen serves the 16-colour modes whose colours can be
// shuffled, also while the button is blank for an optimised palette.
bool shuffle_mode() { return current_mode().shuffle != Shuffle::NEVER; }

void select_clicked_mode(const Click& c) { select_mode(c.mode); }

void open_shuffle(const Click&)
{
    if (!run_state.mouse_present) draw_key_pointer(pointer.x, pointer.y);
    open_palette_screen();
}

const ControlLayout& L = control_layout;

// The order decides between overlapping rectangles: the scroll cells lie in
// the scroll column, and the first row that holds the cell is taken.
const DispatchRow DISPATCH_ROWS[] = {
    {&L.picture_path, always, [](const Click&) { edit_picture_path(true); }, -1},
    {&L.scroll_up, always, [](const Click&) { scroll_list_up(); }, -1},
    {&L.scroll_down, always, [](const Click&) { scroll_list_down(); }, -1},
    {&L.picture_list, always, [](const Click& c) { select_listed_picture(c.row); }, -1},
    {&L.typed_name, always, [](const Click&) { enter_typed_name(); }, -1},
    {&L.output_name, always, [](const Click&) { edit_output_name(); }, -1},
    {&L.mode_buttons[0], always, select_clicked_mode, 0},
    {&L.mode_buttons[1], always, select_clicked_mode, 1},
    {&L.mode_buttons[2], always, select_clicked_mode, 2},
    {&L.mode_buttons[3], always, select_clicked_mode, 3},
    {&L.mode_buttons[4], always, select_clicked_mode, 4},
    {&L.mode_buttons[5], always, select_clicked_mode, 5},
    {&L.mode_buttons[6], always, select_clicked_mode, 6},
    {&L.mode_buttons[7], always, select_clicked_mode, 7},
    {&L.mode_buttons[8], always, select_clicked_mode, 8},
    {&L.mode_buttons[9], always, select_clicked_mode, 9},
    {&L.mode_buttons[10], always, select_clicked_mode, 10},
    {&L.expanded_vga, always, [](const Click&) { next_expanded_vga(); }, -1},
    {&L.pattern, always, [](const Click&) { toggle_pattern(); }, -1},
    {&L.brightness, always, [](const Click& c) { adjust_brightness(c.column, c.from_keyboard); }, -1},
    {&L.diffusion, always, [](const Click&) { next_diffusion(); }, -1},
    {&L.zoom, always, [](const Click&) { next_zoom_mode(); }, -1},
    {&L.spot_meter, board_or_preview, [](const Click&) { toggle_spot_meter(); }, -1},
    {&L.crop, board_or_preview, [](const Click&) { toggle_crop(); }, -1},
    {&L.shuffle, shuffle_mode, open_shuffle, -1},
    {&L.palette_option, always, [](const Click&) { next_color_option(); }, -1},
    {&L.output_type, always, [](const Click&) { next_output_type(); }, -1},
    {&L.grab, board_holds_picture, [](const Click&) { grab(); }, -1},
    {&L.go, always, [](const Click&) { go_action(); }, -1},
    {&L.shell, always, [](const Click&) { shell_to_dos(); }, -1},
    {&L.help, always, [](const Click&) { show_help(); }, -1},
    {&L.exit, always, [](const Click&) { exit_program(); }, -1},
};

const DispatchRow* dispatch_row_for(const Click& c)
{
    for (const DispatchRow& row : DISPATCH_ROWS)
        if (cell_in(*row.rect, c.row, c.column) && row.applies()) return &row;
    return nullptr;
}

// Back from the palette screen: every field drawn as it was. The output
// file name comes back too: the user may have typed it before going there,
// and a blank field would hide a name GO still uses.
void back_from_palette_screen()
{
    rebuild_control_screen();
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
    Click c{x, y, int16_t(y / 8), int16_t(x / 8), from_keyboard, -1};
    hide_mouse();
    win_repeat(L.typed_name.row0, L.typed_name.column0, ' ', 14, BLACK, LIGHTGREY);

    if (const DispatchRow* row = dispatch_row_for(c)) {
        c.mode = row->mode;
        row->handler(c);
    }

    // Without a mouse the keyboard pointer is drawn again after every
    // handler, not only after those that may paint over it: handlers that
    // repaint the cell under it (the brightness scale, the diffusion button)
    // would otherwise leave the screen without a pointer, and one drawn
    // where it still shows is only taken up and put down again.
    if (!run_state.mouse_present) draw_key_pointer(pointer.x, pointer.y);
    // Presses made while the handler ran are not clicks.
    mouse_press_count(0);
    win_hide_cursor();
    show_mouse();
}

void control_loop()
{
    win_hide_cursor();
    hide_mouse();
    if (!run_state.mouse_present) draw_key_pointer(pointer.x, pointer.y);
    for (;;) {
        if (win_key_waiting()) {
            int key = win_key_read();
            if (key == KEY_INS) {
                click(pointer.x, pointer.y, -1);
                continue;
            }
            for (const PointerStep& step : POINTER_STEPS) {
                if (step.key != key) continue;
                pointer.x = std::clamp<int16_t>(int16_t(pointer.x + step.dx), 0, POINTER_MAX_X);
                pointer.y = std::clamp<int16_t>(int16_t(pointer.y + step.dy), 0, POINTER_MAX_Y);
                if (run_state.mouse_present) set_mouse_position(pointer.x, pointer.y);
                else move_key_pointer(pointer.x, pointer.y);
            }
            continue;
        }
        if (run_state.mouse_present) {
            Regs position = mouse_function(3);
            pointer.x = int16_t(position.cx);
            pointer.y = int16_t(position.dx);
            // The click is where the button went down: the driver keeps the
            // place of the last press, which a pointer moved between the two
            // calls no longer shows.
            Regs presses = mouse_function(5, MOUSE_LEFT_BUTTON);
            if (presses.bx > 0) {
                pointer.x = int16_t(presses.cx);
                pointer.y = int16_t(presses.dx);
                click(pointer.x, pointer.y, 0);
            }
        }
        show_mouse();
    }
}
