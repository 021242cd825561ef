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

// A control of the control screen: where it lies, when it answers a click
// besides lying under it, what it does, and the display mode a mode button
// selects (-1 for the others). Its face is drawn with the panel
// (draw_control_screen).
struct ControlRow {
    const CellRect* rect;
    bool (*applies)();
    ControlOutcome (*handler)(const Click&);
    int16_t mode;
};

bool always() { return true; }
bool board_or_preview() { return run_state.board_active || run_state.preview_mode; }
bool board_holds_picture() { return run_state.board_active; }
// The palette screen serves the 16-colour modes whose colours can be
// shuffled, also while the button is blank for an optimised palette.
bool shuffle_mode() { return current_mode().shuffle != Shuffle::NEVER; }

// A handler that draws what it changes.
template <void (*action)()>
ControlOutcome stays(const Click&)
{
    action();
    return ControlOutcome::STAY;
}

ControlOutcome select_clicked_mode(const Click& c)
{
    select_mode(c.mode);
    return ControlOutcome::STAY;
}

ControlOutcome open_shuffle(const Click&)
{
    if (!run_state.mouse_present) draw_key_pointer(pointer.x, pointer.y);
    open_palette_screen();
    return ControlOutcome::STAY;
}

void edit_picture_path_now() { edit_picture_path(true); }

const ControlLayout& L = control_layout;

// The order decides between overlapping rectangles: the scroll cells lie in
// the scroll column, and the first row that holds the cell is taken. The
// mode buttons, one for each row of the display-mode table, follow the
// output name.
constexpr ControlRow BEFORE_MODES[] = {
    {&L.picture_path, always, stays<edit_picture_path_now>, -1},
    {&L.scroll_up, always, stays<scroll_list_up>, -1},
    {&L.scroll_down, always, stays<scroll_list_down>, -1},
    {&L.picture_list, always, [](const Click& c) { select_listed_picture(c.row); return ControlOutcome::STAY; }, -1},
    {&L.typed_name, always, stays<enter_typed_name>, -1},
    {&L.output_name, always, stays<edit_output_name>, -1},
};
constexpr ControlRow AFTER_MODES[] = {
    {&L.expanded_vga, always, stays<next_expanded_vga>, -1},
    {&L.pattern, always, stays<toggle_pattern>, -1},
    {&L.brightness, always, [](const Click& c) { adjust_brightness(c.column, c.from_keyboard); return ControlOutcome::STAY; }, -1},
    {&L.diffusion, always, stays<next_diffusion>, -1},
    {&L.zoom, always, stays<next_zoom_mode>, -1},
    {&L.spot_meter, board_or_preview, stays<toggle_spot_meter>, -1},
    {&L.crop, board_or_preview, stays<toggle_crop>, -1},
    {&L.shuffle, shuffle_mode, open_shuffle, -1},
    {&L.palette_option, always, stays<next_color_option>, -1},
    {&L.output_type, always, stays<next_output_type>, -1},
    {&L.grab, board_holds_picture, stays<grab>, -1},
    {&L.go, always, [](const Click&) { return go_action(); }, -1},
    {&L.shell, always, stays<shell_to_dos>, -1},
    {&L.help, always, stays<show_help>, -1},
    {&L.exit, always, [](const Click&) -> ControlOutcome { exit_program(); }, -1},
};

constexpr size_t CONTROL_COUNT = std::size(BEFORE_MODES) + DISPLAY_MODES + std::size(AFTER_MODES);

constexpr std::array<ControlRow, CONTROL_COUNT> control_rows()
{
    std::array<ControlRow, CONTROL_COUNT> rows{};
    size_t k = 0;
    for (const ControlRow& row : BEFORE_MODES) rows[k++] = row;
    for (int mode = 0; mode < DISPLAY_MODES; ++mode)
        rows[k++] = ControlRow{&L.mode_buttons[size_t(mode)], always, select_clicked_mode, int16_t(mode)};
    for (const ControlRow& row : AFTER_MODES) rows[k++] = row;
    return rows;
}

constexpr std::array<ControlRow, CONTROL_COUNT> CONTROL_ROWS = control_rows();

// The dispatcher's part of an outcome, for the control of rectangle `r`.
void carry_out(ControlOutcome outcome, const CellRect& r)
{
    if (outcome != ControlOutcome::PANEL_AGAIN) return;
    rebuild_control_screen();
    if (!run_state.mouse_present) {
        place_pointer(pointer_x(r), pointer_y(r));
        return;
    }
    // The mode change of the visit reset the driver's idea of the screen.
    reset_mouse();
    mouse_function(10, 0, 0x0000, 0x7F18);
    place_pointer(pointer_x(r), pointer_y(r));
    set_mouse_range(POINTER_MAX_X, POINTER_MAX_Y);
    mouse_press_count(0);
}

const ControlRow* control_row_for(const Click& c)
{
    for (const ControlRow& row : CONTROL_ROWS)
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
