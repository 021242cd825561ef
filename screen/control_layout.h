// Where every control of the control screen lies: one table of text-cell
// rectangles that the drawing of the panel, the faces of its buttons and the
// hit test of a click all read. Cells are (row 0..24, column 0..79); the
// pointer works in pixels of a 640 x 200 grid, 8 x 8 pixels to a cell.
#pragma once

#include <array>
#include <cstdint>

struct CellRect {
    int16_t row0, column0, row1, column1;   // first and last row, first and last column
};

// True when (row, column) lies in the rectangle, edges included.
constexpr bool cell_in(const CellRect& r, int row, int column)
{
    return r.row0 <= row && row <= r.row1 && r.column0 <= column && column <= r.column1;
}

constexpr int DISPLAY_MODE_COUNT = 11;

struct ControlLayout {
    CellRect picture_path;
    CellRect picture_list;
    CellRect scroll_column;
    CellRect scroll_up;
    CellRect scroll_down;
    CellRect typed_name;
    CellRect output_name;
    std::array<CellRect, DISPLAY_MODE_COUNT> mode_buttons;   // by display_mode; text at the first column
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
};

extern const ControlLayout control_layout;

// The pointer grid position of a control's first cell (where handlers put the
// pointer back on their own button).
constexpr int16_t pointer_x(const CellRect& r) { return int16_t(r.column0 * 8); }
constexpr int16_t pointer_y(const CellRect& r) { return int16_t(r.row0 * 8); }
