/*
 * Shows palette_map as sixteen bars beside the sixteen default colours and turns clicks on
 * character cells into changes of that table. open_palette_screen paints everything and raises
 * palette_screen_open; palette_screen_click then tests each click against the bars and the two
 * buttons. Changes go straight into palette_map, so leaving the screen has nothing to apply or
 * take back.
 */
#include "screen/palette_screen.h"

#include "convert/colour_reduction.h"
#include "core/settings.h"
#include "platform/winlib.h"
#include "screen/control_layout.h"
#include "display/display_modes.h"
#include "screen/key_pointer.h"
#include "core/mouse_calls.h"

namespace {

constexpr int COLOURS = 16;
constexpr int FIRST_BAR_ROW = 7;
constexpr int BAR_WIDTH = 24;
constexpr int DEFAULT_BAR_COLUMN = 15;
constexpr int CURRENT_BAR_COLUMN = 42;
constexpr char BLOCK = char(0xDB);
constexpr int BUTTON_ROW = 24;
constexpr CellRect RESET_BUTTON = {BUTTON_ROW, 10, BUTTON_ROW, 35};
constexpr CellRect RETURN_BUTTON = {BUTTON_ROW, 45, BUTTON_ROW, 70};

constexpr CellRect bar(int column, int index)
{
    // Both corners are inclusive, hence the - 1: bar(42, 3) covers row 10, columns 42 to 65.
    return {int16_t(FIRST_BAR_ROW + index), int16_t(column), int16_t(FIRST_BAR_ROW + index),
            int16_t(column + BAR_WIDTH - 1)};
}

void draw_current_bar(int index)
{
    win_repeat(FIRST_BAR_ROW + index, CURRENT_BAR_COLUMN, BLOCK, BAR_WIDTH, uint8_t(palette_map[size_t(index)] & 0x0F),
               LIGHTGREY);
}

void advance_colour(int index)
{
    // The remainder wraps the last colour to the first: 15 + 1 gives 0.
    palette_map[size_t(index)] = int16_t((palette_map[size_t(index)] + 1) % COLOURS);
    draw_current_bar(index);
}

}  // namespace

void open_palette_screen()
{
    enter_text_mode();
    win_print(2, 27, "Alternate Palette Selection", WHITE, BLUE);
    win_print(4, 15, "Default Colors", WHITE, BLUE);
    win_print(4, 42, "Current Settings", WHITE, BLUE);
    for (int i = 0; i < COLOURS; ++i) win_repeat(FIRST_BAR_ROW + i, DEFAULT_BAR_COLUMN, BLOCK, BAR_WIDTH, uint8_t(i), LIGHTGREY);
    for (int i = 0; i < COLOURS; ++i) draw_current_bar(i);
    win_print(RESET_BUTTON.row0, RESET_BUTTON.column0, " Reset Colors to Default  ", BLACK, LIGHTGREY);
    win_print(RETURN_BUTTON.row0, RETURN_BUTTON.column0, " Return to Control Screen ", BLACK, LIGHTGREY);
    run_state.palette_screen_open = TRUE_FLAG;
}

bool palette_screen_click(int16_t x, int16_t y)
{
    hide_mouse();
    int row = y / CELL_PIXELS, column = x / CELL_PIXELS;
    // A default bar is a second handle for the same index: its own colour stays, and only the
    // current bar opposite is repainted.
    for (int i = 0; i < COLOURS; ++i)
        if (cell_in(bar(DEFAULT_BAR_COLUMN, i), row, column)) advance_colour(i);
    for (int i = 0; i < COLOURS; ++i) {
        if (!cell_in(bar(CURRENT_BAR_COLUMN, i), row, column)) continue;
        advance_colour(i);
        // The repainted bar covered the keyboard pointer.
        if (!run_state.mouse_present) draw_key_pointer(x, y);
    }
    if (cell_in(RESET_BUTTON, row, column)) reset_palette_map();
    if (!cell_in(RETURN_BUTTON, row, column)) return false;
    close_palette_screen();
    return true;
}

void reset_palette_map()
{
    hide_mouse();
    for (int i = 0; i < COLOURS; ++i) {
        palette_map[size_t(i)] = int16_t(i);
        draw_current_bar(i);
    }
}

void close_palette_screen()
{
    hide_mouse();
    // Only the flag falls here; the true that palette_screen_click returns tells its caller to
    // rebuild the control screen.
    run_state.palette_screen_open = 0;
}
