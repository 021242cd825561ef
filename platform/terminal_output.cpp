// Drawing the text screen on a host terminal.
//
// Sequences used (ECMA-48 and xterm): CUP "ESC [ row ; column H", ED
// "ESC [ 2 J", SGR "ESC [ ... m" (0 reset, 4 underline, 5 blink, 38/48;2;r;g;b
// direct colour, 38/48;5;n the 256-colour palette, 30-37/90-97 and
// 40-47/100-107 the 16 colours), DECTCEM "ESC [ ? 25 h/l" to show or hide
// the cursor and DECSCUSR "ESC [ n SP q" for its shape (2 block, 4 line).
#include "platform/terminal_output.h"

#include "platform/frontend.h"
#include "platform/render.h"
#include "platform/video.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The 16 ANSI colours in their order (black, red, green, yellow, blue,
// magenta, cyan, white, then the bright ones) as a VGA shows the same
// colours, so that the VGA's palette maps onto them one to one: the VGA's
// brown is the ANSI yellow.
constexpr std::array<TerminalRgb, 16> ANSI16 = {{
    {0, 0, 0},       {170, 0, 0},    {0, 170, 0},    {170, 85, 0},
    {0, 0, 170},     {170, 0, 170},  {0, 170, 170},  {170, 170, 170},
    {85, 85, 85},    {255, 85, 85},  {85, 255, 85},  {255, 255, 85},
    {85, 85, 255},   {255, 85, 255}, {85, 255, 255}, {255, 255, 255},
}};

// The xterm palette's 6 x 6 x 6 cube levels (entries 16..231) and its
// grey ramp (232..255: 8, 18, ..., 238).
constexpr int CUBE_LEVELS[6] = {0, 95, 135, 175, 215, 255};

// Squared and unweighted. Callers only compare results with each other, so no square root is
// needed, and with channels of 0..255 the largest result, 195075, fits an int.
int distance(const TerminalRgb& a, int r, int g, int b)
{
    const int dr = a[0] - r, dg = a[1] - g, db = a[2] - b;
    return dr * dr + dg * dg + db * db;
}

// Returns an index into CUBE_LEVELS, not the level itself. A tie keeps the darker level, as only a
// strictly smaller difference replaces it: 115 lies 20 from both 95 and 135 and gives index 1.
int nearest_level(int v)
{
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (std::abs(CUBE_LEVELS[i] - v) < std::abs(CUBE_LEVELS[best] - v)) best = i;
    return best;
}

void append_number(std::string& out, int n) { out += std::to_string(n); }

}  // namespace

// Either argument may be null. `colorterm` must match exactly and is tested first, so "truecolor"
// with "xterm-256color" gives direct colour; `term` only needs to contain "256color". Anything
// else falls back to the 16 colours.
TerminalColours terminal_colours_from_env(const char* colorterm, const char* term)
{
    if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
        return TerminalColours::direct;
    if (term && std::strstr(term, "256color")) return TerminalColours::indexed256;
    return TerminalColours::indexed16;
}

// Returns 0..15 in ANSI order, not in VGA attribute order. On a tie the lower index stays.
int nearest_ansi16(const TerminalRgb& rgb)
{
    int best = 0;
    for (int i = 1; i < 16; ++i)
        if (distance(rgb, ANSI16[i][0], ANSI16[i][1], ANSI16[i][2]) <
            distance(rgb, ANSI16[best][0], ANSI16[best][1], ANSI16[best][2]))
            best = i;
    return best;
}

// Compares two candidates, the best cube entry and the best grey. The cube levels can be chosen
// channel by channel because the squared distance is a sum over the channels. For (170, 170, 170)
// the cube offers 145 (level 175, distance 75) and the ramp 248 (level 168, distance 12), so 248
// is returned; a tie goes to the cube.
int nearest_xterm256(const TerminalRgb& rgb)
{
    const int r = nearest_level(rgb[0]), g = nearest_level(rgb[1]), b = nearest_level(rgb[2]);
    const int cube = 16 + 36 * r + 6 * g + b;
    const int cube_distance = distance(rgb, CUBE_LEVELS[r], CUBE_LEVELS[g], CUBE_LEVELS[b]);
    const int mean = (rgb[0] + rgb[1] + rgb[2]) / 3;
    // The + 5 rounds to the nearest ramp step instead of down: a mean of 12 gives step 0 (level
    // 8), 13 gives step 1 (level 18).
    int grey = mean < 8 ? 0 : mean > 238 ? 23 : (mean - 8 + 5) / 10;
    if (grey > 23) grey = 23;
    const int level = 8 + 10 * grey;
    return distance(rgb, level, level, level) < cube_distance ? 232 + grey : cube;
}

// Gives SGR parameters only, without ESC [ or the final m, so that a caller can join several in
// one sequence.
std::string terminal_colour(const TerminalRgb& rgb, bool background, TerminalColours colours)
{
    std::string s;
    switch (colours) {
    case TerminalColours::direct:
        s = background ? "48;2;" : "38;2;";
        s += std::to_string(rgb[0]) + ";" + std::to_string(rgb[1]) + ";" + std::to_string(rgb[2]);
        break;
    case TerminalColours::indexed256:
        s = (background ? "48;5;" : "38;5;") + std::to_string(nearest_xterm256(rgb));
        break;
    case TerminalColours::indexed16: {
        const int n = nearest_ansi16(rgb);
        // The low three bits pick the colour and n >= 8 picks the bright range: 12 as a background
        // is 100 + 4 = 104.
        s = std::to_string((n < 8 ? (background ? 40 : 30) : (background ? 100 : 90)) + (n & 7));
        break;
    }
    }
    return s;
}

// Takes 0-based positions; CUP counts from 1.
void terminal_move(int row, int column, std::string& out)
{
    out += "\x1b[";
    append_number(out, row + 1);
    out += ';';
    append_number(out, column + 1);
    out += 'H';
}

// On false the frame is left as it was. On true every cell and cursor field has been rewritten, so
// one frame object can be reused between calls.
bool terminal_text_frame(TerminalTextFrame& frame)
{
    TextScreenView view;
    if (!video_text_screen(view)) return false;
    frame.columns = view.columns;
    frame.rows = view.rows;
    frame.cells.resize(size_t(view.columns) * view.rows);
    // The colours of the 256 attributes, looked up once a frame.
    const TextCellColourTable colours = text_cell_colours(view.blink_enabled);
    for (size_t i = 0; i < frame.cells.size(); ++i) {
        // The view holds two bytes a cell, the character and then its attribute.
        const uint8_t attribute = view.cells[i * 2 + 1];
        const TextCellColours& c = colours[attribute];
        TerminalCell& cell = frame.cells[i];
        cell.character = view.cells[i * 2];
        cell.fg = c.fg;
        cell.bg = c.bg;
        cell.underline = c.underline;
        // Bit 7 means blinking only while blinking is enabled. Equal colours show no glyph, so
        // blinking is left out there.
        cell.blink = view.blink_enabled && (attribute & 0x80) && c.fg != c.bg;
    }
    // A cursor placed outside the screen counts as hidden, so it is never drawn beyond the text
    // area.
    frame.cursor_visible = view.cursor_visible && view.cursor_row < view.rows && view.cursor_column < view.columns;
    frame.cursor_row = view.cursor_row;
    frame.cursor_column = view.cursor_column;
    frame.cursor_block = view.cursor_end - view.cursor_start + 1 > view.char_height / 2;
    return true;
}

// Appends only what differs between `shown` and `wanted`. `shown` must be what the terminal really
// displays at the same `top` and `left`; pass nullptr when that is not known, and everything is
// redrawn.
void terminal_draw_text(const TerminalTextFrame* shown, const TerminalTextFrame& wanted, TerminalColours colours,
                        std::string& out, int top, int left)
{
    const bool whole = !shown || shown->columns != wanted.columns || shown->rows != wanted.rows;
    if (whole) out += "\x1b[0m\x1b[2J";
    // Where the terminal's cursor is (-1: not known) and its pen (nullptr: not known).
    int at_row = -1, at_column = -1;
    const TerminalCell* pen = nullptr;
    for (int row = 0; row < wanted.rows; ++row)
        for (int column = 0; column < wanted.columns; ++column) {
            const size_t i = size_t(row) * wanted.columns + column;
            const TerminalCell& cell = wanted.cells[i];
            // The index is valid in both frames, since differing sizes set `whole`.
            if (!whole && shown->cells[i] == cell) continue;
            // Printing a character advances the terminal's cursor, so a run of changed neighbours
            // needs just one move.
            if (row != at_row || column != at_column) terminal_move(top + row, left + column, out);
            if (!pen || pen->fg != cell.fg || pen->bg != cell.bg || pen->underline != cell.underline ||
                pen->blink != cell.blink) {
                // Starting from a reset turns off an underline or blink left by the previous pen,
                // so both colours must be sent again too.
                out += "\x1b[0";
                if (cell.underline) out += ";4";
                if (cell.blink) out += ";5";
                out += ';';
                out += terminal_colour(cell.fg, false, colours);
                out += ';';
                out += terminal_colour(cell.bg, true, colours);
                out += 'm';
                pen = &cell;
            }
            out += cp437_utf8(cell.character);
            at_row = row;
            // After the last column the terminal's cursor waits to wrap: move it explicitly.
            at_column = column + 1 < wanted.columns ? column + 1 : -1;
        }
    if (pen) out += "\x1b[0m";
    const bool cursor_changed = whole || !shown || shown->cursor_visible != wanted.cursor_visible ||
                                shown->cursor_row != wanted.cursor_row ||
                                shown->cursor_column != wanted.cursor_column || shown->cursor_block != wanted.cursor_block;
    // A non-null pen means cells were printed, which moved the terminal's cursor: it must be put
    // back even if the wanted cursor is unchanged.
    if (!cursor_changed && !pen) return;
    terminal_place_cursor(wanted, out, top, left);
}

void terminal_place_cursor(const TerminalTextFrame& frame, std::string& out, int top, int left)
{
    if (frame.cursor_visible) {
        terminal_move(top + frame.cursor_row, left + frame.cursor_column, out);
        out += frame.cursor_block ? "\x1b[2 q" : "\x1b[4 q";
        out += "\x1b[?25h";
    } else {
        out += "\x1b[?25l";
    }
}

// Paints black around the box and leaves the cells inside untouched. Rows that miss the box are
// filled whole; with 80 columns and a box of 60 at column 10, a crossing row gets 10 spaces on
// each side.
void terminal_paint_surround(const TerminalBox& inside, int rows, int columns, TerminalColours colours,
                             std::string& out)
{
    out += "\x1b[0;" + terminal_colour({0, 0, 0}, true, colours) + 'm';
    for (int row = 0; row < rows; ++row) {
        const bool crosses = row >= inside.row && row < inside.row + inside.rows && inside.columns > 0;
        const int left = crosses ? std::max(0, std::min(inside.column, columns)) : columns;
        if (left > 0) {
            terminal_move(row, 0, out);
            out.append(size_t(left), ' ');
        }
        const int right = crosses ? inside.column + inside.columns : columns;
        if (crosses && right < columns) {
            terminal_move(row, right, out);
            out.append(size_t(columns - right), ' ');
        }
    }
    out += "\x1b[0m";
}

// Finds the largest centred box of 4:3 shape, measured in pixels. Without a known cell size, cells
// count as twice as high as wide: 25 rows of 80 columns give 66 columns by 25 rows, at column 7.
// The box is at least one cell.
TerminalBox terminal_picture_box(int rows, int columns, int cell_width, int cell_height)
{
    const bool known = cell_width > 0 && cell_height > 0;
    const long cw = known ? cell_width : 1, ch = known ? cell_height : 2;
    long box_columns = columns;
    if (box_columns * cw * 3 > rows * ch * 4) box_columns = rows * ch * 4 / (3 * cw);
    long box_rows = (box_columns * cw * 3 + 2 * ch) / (4 * ch);
    if (box_rows > rows) box_rows = rows;
    if (box_rows < 1) box_rows = 1;
    if (box_columns < 1) box_columns = 1;
    return {int((rows - box_rows) / 2), int((columns - box_columns) / 2), int(box_rows), int(box_columns)};
}

void terminal_pointer_of_cell(int column, int row, const TerminalBox& box, int grid_width, int grid_height, int& x,
                              int& y)
{
    // Aims at the middle of the cell: with 80 cells over a grid of 640, cell 0 gives 4 and cell 79
    // gives 636. Cells outside the box clamp to the nearest edge, and an empty box or grid gives
    // 0.
    auto scale = [](int cell, int first, int cells, int grid) {
        if (cells <= 0 || grid <= 0) return 0;
        const int v = int((long(cell - first) * 2 + 1) * grid / (2L * cells));
        return v < 0 ? 0 : v >= grid ? grid - 1 : v;
    };
    x = scale(column, box.column, box.columns, grid_width);
    y = scale(row, box.row, box.rows, grid_height);
}

// Leaves the cursor hidden. Lines are cut to the width, and those below the last row are dropped.
void terminal_draw_message(int columns, int rows, const std::vector<std::string>& lines, std::string& out)
{
    out += "\x1b[0m\x1b[2J\x1b[?25l";
    const int top = rows > int(lines.size()) ? (rows - int(lines.size())) / 2 : 0;
    for (size_t i = 0; i < lines.size() && top + int(i) < rows; ++i) {
        std::string line = lines[i];
        if (int(line.size()) > columns) line.resize(size_t(columns > 0 ? columns : 0));
        terminal_move(top + int(i), (columns - int(line.size())) / 2, out);
        out += line;
    }
}
