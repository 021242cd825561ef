/*
 * Builds the table of controls at compile time and finds the row that a click belongs to. Small
 * adapters give actions and drawing functions of different shapes the two signatures the table
 * stores, so that the dispatcher and the panel can treat the rows alike. A click is matched by
 * rectangle and by the row's condition; the handler then returns the steps the dispatcher still
 * has to carry out. The condition governs clicks alone: a face is drawn whether or not its control
 * answers at the moment.
 */
#include "screen/control_rows.h"

#include "core/services.h"
#include "core/settings.h"
#include "display/mode_table.h"
#include "platform/winlib.h"
#include "screen/board_tool_buttons.h"
#include "screen/go_action.h"
#include "screen/grab.h"
#include "screen/grab_button.h"
#include "screen/help_screen.h"
#include "screen/key_pointer.h"
#include "screen/options.h"
#include "screen/output_name.h"
#include "screen/palette_screen.h"
#include "screen/picture_browser.h"
#include "screen/shell.h"

#include <array>

namespace {

bool always() { return true; }
// Wider than the condition for grabbing, which needs the picture in the board itself: the
// rectangles can also be chosen on a preview.
bool board_or_preview() { return run_state.board_active || run_state.preview_mode; }
bool board_holds_picture() { return run_state.board_active; }
// The palette screen serves the 16-colour modes whose colours can be
// shuffled, also while the button is blank for an optimised palette.
bool shuffle_mode() { return current_mode().shuffle != Shuffle::NEVER; }

// A handler that draws what it changes.
template <void (*action)()>
ControlOutcome stays(const Click&)
{
    // The action is a template argument, so each instance is a plain function whose address fits
    // the handler pointer in a constexpr table.
    action();
    return ControlOutcome::STAY;
}

// A handler whose own outcome it is.
template <ControlOutcome (*action)()>
ControlOutcome returns(const Click&)
{
    return action();
}

// A face that needs no mode.
template <void (*draw)()>
void face(int16_t)
{
    draw();
}

ControlOutcome select_clicked_mode(const Click& c)
{
    // c.mode starts at -1; dispatch_click fills it from the matched row before it calls the
    // handler.
    select_mode(c.mode);
    return ControlOutcome::STAY;
}

ControlOutcome open_shuffle(const Click&)
{
    if (!run_state.mouse_present) draw_key_pointer(pointer_place().x, pointer_place().y);
    open_palette_screen();
    // Nothing is redrawn here: while palette_screen_open is set the control loop sends clicks to
    // the palette screen, and it repaints the panel when palette_screen_click returns true.
    return ControlOutcome::STAY;
}

ControlOutcome select_listed(const Click& c)
{
    // This is the screen row, not an index into the list: a click on the list's top line passes 8.
    select_listed_picture(c.row);
    return ControlOutcome::STAY;
}

ControlOutcome brightness_from(const Click& c)
{
    adjust_brightness(c.column, c.from_keyboard);
    return ControlOutcome::STAY;
}

ControlOutcome edit_path(const Click&)
{
    edit_picture_path(true);
    // The pointer returns to the field's first cell, (5, 1), which is pixel (8, 40).
    return ControlOutcome::POINTER_BACK;
}

// The return type only makes it fit the table; the pointer and mouse steps that dispatch_click
// takes after a handler are not reached.
[[noreturn]] ControlOutcome leave(const Click&) { exit_program(); }

void print_button(const CellRect& r, const char* label) { win_print(r.row0, r.column0, label, BLACK, LIGHTGREY); }
// face<> takes a function without arguments, so the argument is fixed here.
void draw_idle_grab_button() { draw_grab_button(false); }
void draw_go_button() { print_button(control_layout.go, "   GO   "); }
void draw_help_button() { print_button(control_layout.help, "  HELP  "); }
void draw_exit_button() { print_button(control_layout.exit, "  EXIT  "); }

// Bound to a constexpr object, so the addresses of its members are constants that the tables below
// can hold.
const ControlLayout& L = control_layout;

// Only the two arrows of the scroll column have rows, so a click between them, on rows 9 to 15,
// finds no control.
constexpr ControlRow BEFORE_MODES[] = {
    {&L.picture_path, always, edit_path, nullptr, -1},
    {&L.scroll_up, always, stays<scroll_list_up>, nullptr, -1},
    {&L.scroll_down, always, stays<scroll_list_down>, nullptr, -1},
    {&L.picture_list, always, select_listed, nullptr, -1},
    {&L.typed_name, always, stays<enter_typed_name>, nullptr, -1},
    {&L.output_name, always, stays<edit_output_name>, nullptr, -1},
    {&L.brightness, always, brightness_from, face<draw_brightness>, -1},
    {&L.grab, board_holds_picture, returns<grab>, face<draw_idle_grab_button>, -1},
    {&L.go, always, returns<go_action>, face<draw_go_button>, -1},
    {&L.shell, always, returns<shell_to_dos>, face<draw_shell_button>, -1},
    {&L.help, always, returns<show_help>, face<draw_help_button>, -1},
    {&L.exit, always, leave, face<draw_exit_button>, -1},
    {&L.output_type, always, stays<next_output_type>, face<draw_output_type>, -1},
};
// Between these, one mode button for each row of the display-mode table.
constexpr ControlRow AFTER_MODES[] = {
    {&L.shuffle, shuffle_mode, open_shuffle, face<draw_shuffle_button>, -1},
    {&L.palette_option, always, stays<next_color_option>, face<draw_color_option>, -1},
    {&L.expanded_vga, always, stays<next_expanded_vga>, face<draw_expanded_vga>, -1},
    {&L.diffusion, always, stays<next_diffusion>, face<draw_diffusion>, -1},
    {&L.pattern, always, stays<toggle_pattern>, face<draw_pattern>, -1},
    {&L.zoom, always, stays<next_zoom_mode>, face<draw_zoom_mode>, -1},
    {&L.spot_meter, board_or_preview, stays<toggle_spot_meter>, face<draw_spot_meter>, -1},
    {&L.crop, board_or_preview, stays<toggle_crop>, face<draw_crop>, -1},
};

constexpr size_t CONTROL_COUNT = std::size(BEFORE_MODES) + DISPLAY_MODES + std::size(AFTER_MODES);

// The 13 rows of BEFORE_MODES take indices 0 to 12, so display mode m has its button at index 13 +
// m. CONTROL_COUNT must match the rows copied: one too many would stop the compilation, one too
// few would leave a row with a null rect that control_row_for dereferences.
constexpr std::array<ControlRow, CONTROL_COUNT> make_control_rows()
{
    std::array<ControlRow, CONTROL_COUNT> rows{};
    size_t k = 0;
    for (const ControlRow& row : BEFORE_MODES) rows[k++] = row;
    for (int mode = 0; mode < DISPLAY_MODES; ++mode)
        rows[k++] = ControlRow{&L.mode_buttons[size_t(mode)], always, select_clicked_mode, draw_mode_button, int16_t(mode)};
    for (const ControlRow& row : AFTER_MODES) rows[k++] = row;
    return rows;
}

constexpr std::array<ControlRow, CONTROL_COUNT> CONTROL_ROWS = make_control_rows();

}  // namespace

std::span<const ControlRow> control_rows() { return CONTROL_ROWS; }

// The pointer stays valid, as the table is static. Null means that the click does nothing: with no
// picture in the board, a click at row 22, column 60 lies on GRAB, but its condition fails and no
// other rectangle holds that cell.
const ControlRow* control_row_for(const Click& c)
{
    for (const ControlRow& row : CONTROL_ROWS)
        if (cell_in(*row.rect, c.row, c.column) && row.applies()) return &row;
    return nullptr;
}
