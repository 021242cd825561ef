// The PC's text screen as a host terminal shows it: cells of a code page 437
// character, two colours and the underline and blink attributes, drawn with
// ANSI/xterm control sequences by difference from what the terminal already
// shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using TerminalRgb = std::array<uint8_t, 3>;

// How many colours the terminal has: 24-bit ("direct", COLORTERM=truecolor
// or 24bit), the xterm 256-colour palette, or the 16 ANSI colours.
enum class TerminalColours { direct, indexed256, indexed16 };
TerminalColours terminal_colours_from_env(const char* colorterm, const char* term);

struct TerminalCell {
    uint8_t character = ' ';
    TerminalRgb fg{}, bg{};
    bool underline = false;
    bool blink = false;
    bool operator==(const TerminalCell&) const = default;
};

struct TerminalTextFrame {
    int columns = 0, rows = 0;
    std::vector<TerminalCell> cells;    // row after row
    bool cursor_visible = false;
    int cursor_row = 0, cursor_column = 0;
    bool cursor_block = false;          // the cursor fills most of the cell (else a line)
    bool operator==(const TerminalTextFrame&) const = default;
};

// The visible display's text screen with the colours its monitor shows.
// False when the display shows graphics.
bool terminal_text_frame(TerminalTextFrame& frame);

// Appends to `out` what turns a terminal that shows `shown` into one that
// shows `wanted`: only the cells that differ, each run of them after one
// cursor move. `shown` nullptr: what the terminal shows is unknown, so it is
// cleared and drawn whole. The frame's top left cell is at (`top`, `left`).
void terminal_draw_text(const TerminalTextFrame* shown, const TerminalTextFrame& wanted, TerminalColours colours,
                        std::string& out, int top = 0, int left = 0);
// The terminal's cursor where the frame has it (or hidden), after drawing
// elsewhere has moved it.
void terminal_place_cursor(const TerminalTextFrame& frame, std::string& out, int top = 0, int left = 0);

// The SGR parameters that select `rgb` as the foreground (or background).
std::string terminal_colour(const TerminalRgb& rgb, bool background, TerminalColours colours);
// The nearest colour of the xterm 256-colour palette and of the 16 ANSI colours.
int nearest_xterm256(const TerminalRgb& rgb);
int nearest_ansi16(const TerminalRgb& rgb);

// Where the PC's monitor is on the terminal, in cells.
struct TerminalBox {
    int row = 0, column = 0, rows = 0, columns = 0;
};
// The largest box of a 4:3 monitor in `rows` x `columns` cells of
// `cell_width` x `cell_height` dots, centred. Cells are taken as twice as
// tall as wide where the terminal does not give their size (0).
TerminalBox terminal_picture_box(int rows, int columns, int cell_width, int cell_height);
// Paints every cell of a `rows` x `columns` terminal outside `inside` black,
// as the PC's monitor is around its picture, whatever the terminal's own
// background (a light one above all).
void terminal_paint_surround(const TerminalBox& inside, int rows, int columns, TerminalColours colours,
                             std::string& out);
// The point of the mouse driver's pointer grid (`grid_width` x `grid_height`:
// 640 x 200 in text modes) under the centre of a terminal cell; cells
// outside the box give the nearest edge.
void terminal_pointer_of_cell(int column, int row, const TerminalBox& box, int grid_width, int grid_height, int& x,
                              int& y);

// Clears the terminal and writes `lines` centred on a `columns` x `rows` screen.
void terminal_draw_message(int columns, int rows, const std::vector<std::string>& lines, std::string& out);
// Moves the cursor to a cell (0-based).
void terminal_move(int row, int column, std::string& out);
