// Where every control of the control screen lies: one table of text-cell
// rectangles that the drawing of the panel, the faces of its buttons and the
// hit test of a click all read. Cells are (row 0..24, column 0..79); the
// pointer works in pixels of a 640 x 200 grid, 8 x 8 pixels to a cell.
#pragma once

#include "core/settings.h"

#include <array>
#include <cstdint>

struct CellRect {
    int16_t row0, column0, row1, column1;   // first and last row, first and last column
};

// Pixels of the pointer grid to a text cell, across and down.
constexpr int16_t CELL_PIXELS = 8;

// True when (row, column) lies in the rectangle, edges included.
constexpr bool cell_in(const CellRect& r, int row, int column)
{
    return r.row0 <= row && row <= r.row1 && r.column0 <= column && column <= r.column1;
}

// The first cell of a text.
struct CellAt {
    int16_t row, column;
};

struct ControlLayout {
    CellRect picture_path;
    CellRect picture_list;
    CellRect scroll_column;
    CellRect scroll_up;
    CellRect scroll_down;
    CellRect typed_name;
    CellRect output_name;
    std::array<CellRect, DISPLAY_MODES> mode_buttons;   // one for each row of the display-mode table, M1 first; text at the first column
    CellRect expanded_vga;
    CellRect output_type;
    CellRect brightness;
    CellRect shuffle;
    CellRect pattern;
    CellRect diffusion;
    CellRect palette_option;
    CellRect zoom;
    CellRect spot_meter;
    CellRect crop;
    CellRect grab;
    CellRect go;
    CellRect shell;
    CellRect help;
    CellRect exit;

    // The panel's fixed texts: the title bar and what it shows, the fields'
    // titles on their frames, the names beside groups of buttons.
    CellRect title_bar;   // its box; the inside is white
    CellAt version, pal_note, title_line_2, board_name;
    CellAt picture_path_title, pictures_title, output_name_title;
    CellAt cga_label, ega_label, vga_label, vga_plus_label, pattern_label, brightness_label, diffusion_label;
};

inline constexpr ControlLayout control_layout = {
    .picture_path = {5, 1, 5, 29},
    .picture_list = {8, 6, 16, 19},
    .scroll_column = {8, 21, 16, 23},
    .scroll_up = {8, 21, 8, 23},
    .scroll_down = {16, 21, 16, 23},
    .typed_name = {19, 6, 19, 19},
    .output_name = {23, 1, 23, 45},
    .mode_buttons = {{
        {5, 50, 5, 58},     // M1 CGA 320x200
        {5, 60, 5, 71},     // M2 CGA 640x200-BW
        {7, 50, 7, 58},     // M3 EGA 320x200
        {7, 60, 7, 68},     // M4 EGA 640x200
        {7, 70, 7, 78},     // M5 EGA 640x350
        {9, 50, 9, 62},     // M6 VGA 320x200x256
        {9, 65, 9, 76},     // M7 VGA 640x480x16
        {11, 50, 11, 58},   // M8 VGA+ 640x400
        {11, 60, 11, 68},   // M9 VGA+ 640x480
        {11, 70, 11, 78},   // M10 VGA+ 800x600
        {5, 73, 5, 78},     // M11 Hercules, on the CGA row
    }},
    .expanded_vga = {9, 28, 10, 39},
    .output_type = {13, 28, 14, 38},
    .brightness = {14, 50, 14, 76},
    .shuffle = {16, 28, 17, 38},
    .pattern = {18, 50, 18, 62},
    .diffusion = {18, 74, 18, 79},
    .palette_option = {19, 28, 20, 38},
    .zoom = {20, 50, 20, 62},
    .spot_meter = {20, 64, 20, 76},
    .crop = {22, 50, 22, 57},
    .grab = {22, 59, 22, 67},
    .go = {22, 69, 22, 76},
    .shell = {24, 50, 24, 57},
    .help = {24, 59, 24, 67},
    .exit = {24, 69, 24, 76},
    .title_bar = {0, 0, 3, 79},
    .version = {1, 33},
    .pal_note = {1, 1},
    .title_line_2 = {2, 15},
    .board_name = {1, 69},
    .picture_path_title = {4, 9},
    .pictures_title = {7, 9},
    .output_name_title = {22, 14},
    .cga_label = {5, 45},
    .ega_label = {7, 45},
    .vga_label = {9, 45},
    .vga_plus_label = {11, 44},
    .pattern_label = {18, 42},
    .brightness_label = {15, 58},
    .diffusion_label = {18, 64},
};

// What the input loop redoes once a control's handler is done: a set of
// steps, carried out by the dispatcher in the order listed.
enum class ControlOutcome : uint8_t {
    STAY = 0,                  // the handler drew what it changed
    TEXT_MODE = 1 << 0,        // the display put back into the text mode
    PANEL = 1 << 1,            // the panel drawn, then the picture path, the list and the output name
    MOUSE_SETUP = 1 << 2,      // the mouse driver reset and given its text pointer (its range once placed)
    POINTER_BACK = 1 << 3,     // the pointer put on the control's first cell
    // Back from another text screen (help): the panel in place of it.
    SCREEN_AGAIN = TEXT_MODE | PANEL | POINTER_BACK,
    // Back from a picture (GO): the display's mode changed, and the mouse
    // driver's idea of the screen with it.
    PANEL_AGAIN = SCREEN_AGAIN | MOUSE_SETUP,
};

constexpr ControlOutcome operator|(ControlOutcome a, ControlOutcome b)
{
    return ControlOutcome(uint8_t(a) | uint8_t(b));
}
// True when `outcome` has the step `step`.
constexpr bool redoes(ControlOutcome outcome, ControlOutcome step) { return (uint8_t(outcome) & uint8_t(step)) != 0; }

// The number of cells of a one-row control.
constexpr int cells_of(const CellRect& r) { return r.column1 - r.column0 + 1; }

// The pointer grid position of a control's first cell (where handlers put the
// pointer back on their own button).
constexpr int16_t pointer_x(const CellRect& r) { return int16_t(r.column0 * CELL_PIXELS); }
constexpr int16_t pointer_y(const CellRect& r) { return int16_t(r.row0 * CELL_PIXELS); }
