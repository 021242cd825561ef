// The window library's pop-up text windows. A window keeps its own cells,
// so what is written while it is hidden shows when it is shown; showing it
// saves the cells it covers (interior and border) and hiding or destroying it
// puts them back.
#include "platform/winlib.h"

#include "platform/machine.h"
#include "platform/winlib_text.h"

#include <vector>

namespace {

struct Window {
    bool used = false;
    int rows = 0, columns = 0;
    uint8_t attribute = 0;
    std::vector<uint16_t> cells;        // the interior, row by row
    bool shown = false;
    TextScreen screen{};                // where it is shown
    int top = 0, left = 0;              // the covered area's top-left cell (border included)
    int border = 0;                     // 0 or 1 cells of border around the interior
    std::vector<uint16_t> under;        // what the covered area held
};

std::vector<Window> windows;

void install_windows(const MachineConfig&) { windows.clear(); }

PAVO_DEVICE(70, "window library", install_windows);

Window* window_of(WinHandle handle)
{
    if (handle < 0 || size_t(handle) >= windows.size() || !windows[size_t(handle)].used) return nullptr;
    return &windows[size_t(handle)];
}

int covered_rows(const Window& w) { return w.rows + 2 * w.border; }
int covered_columns(const Window& w) { return w.columns + 2 * w.border; }

// Border line styles: 0 none, 1 single line, 2 double line (code page 437).
struct BorderChars {
    uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};
constexpr BorderChars BORDERS[] = {
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},
};
// Border colour style 4: the border takes the window's own colours.
constexpr int BORDER_WINDOW_COLOURS = 4;

void draw(const Window& w)
{
    int interior_top = w.top + w.border, interior_left = w.left + w.border;
    for (int r = 0; r < w.rows; ++r)
        for (int c = 0; c < w.columns; ++c)
            text_cell_write(w.screen, interior_top + r, interior_left + c, w.cells[size_t(r * w.columns + c)]);
}

void draw_border(const Window& w, const BorderChars& b)
{
    uint16_t a = uint16_t(w.attribute << 8);
    int bottom = w.top + covered_rows(w) - 1, right = w.left + covered_columns(w) - 1;
    for (int c = w.left + 1; c < right; ++c) {
        text_cell_write(w.screen, w.top, c, uint16_t(a | b.horizontal));
        text_cell_write(w.screen, bottom, c, uint16_t(a | b.horizontal));
    }
    for (int r = w.top + 1; r < bottom; ++r) {
        text_cell_write(w.screen, r, w.left, uint16_t(a | b.vertical));
        text_cell_write(w.screen, r, right, uint16_t(a | b.vertical));
    }
    text_cell_write(w.screen, w.top, w.left, uint16_t(a | b.top_left));
    text_cell_write(w.screen, w.top, right, uint16_t(a | b.top_right));
    text_cell_write(w.screen, bottom, w.left, uint16_t(a | b.bottom_left));
    text_cell_write(w.screen, bottom, right, uint16_t(a | b.bottom_right));
}

void restore(Window& w)
{
    int rows = covered_rows(w), columns = covered_columns(w);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            text_cell_write(w.screen, w.top + r, w.left + c, w.under[size_t(r * columns + c)]);
    w.under.clear();
    w.shown = false;
}

}  // namespace

WinHandle win_create(int rows, int columns, uint8_t attribute)
{
    if (rows < 1 || columns < 1 || rows > 25 || columns > 80) return WIN_NONE;
    size_t slot = 0;
    while (slot < windows.size() && windows[slot].used) ++slot;
    if (slot == windows.size()) windows.emplace_back();
    Window& w = windows[slot];
    w = Window{};
    w.used = true;
    w.rows = rows;
    w.columns = columns;
    w.attribute = attribute;
    w.cells.assign(size_t(rows * columns), uint16_t(attribute << 8 | ' '));
    return WinHandle(slot);
}

int win_show(WinHandle handle, int row, int column, int border_style, int border_colour_style)
{
    Window* w = window_of(handle);
    if (!w || border_style < 0 || border_style > 2) return -1;
    if (border_style != 0 && border_colour_style != BORDER_WINDOW_COLOURS) return -1;
    if (w->shown) restore(*w);
    TextScreen s = text_screen();
    int border = border_style ? 1 : 0;
    int top = row - border, left = column - border;
    if (top < 0 || left < 0 || row + w->rows + border > s.rows || column + w->columns + border > s.columns) return -1;
    w->screen = s;
    w->top = top;
    w->left = left;
    w->border = border;
    int rows = covered_rows(*w), columns = covered_columns(*w);
    w->under.resize(size_t(rows * columns));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) w->under[size_t(r * columns + c)] = text_cell_read(s, top + r, left + c);
    if (border) draw_border(*w, BORDERS[border_style - 1]);
    draw(*w);
    w->shown = true;
    return 0;
}

int win_write(WinHandle handle, int row, int column, const char* text)
{
    Window* w = window_of(handle);
    if (!w || row < 0 || row >= w->rows || column < 0 || column >= w->columns) return -1;
    // Text stops at the window's right edge.
    for (int c = column; *text && c < w->columns; ++c, ++text)
        w->cells[size_t(row * w->columns + c)] = uint16_t(w->attribute << 8 | uint8_t(*text));
    if (w->shown) draw(*w);
    return 0;
}

int win_hide(WinHandle handle)
{
    Window* w = window_of(handle);
    if (!w || !w->shown) return -1;
    restore(*w);
    return 0;
}

int win_destroy(WinHandle handle)
{
    Window* w = window_of(handle);
    if (!w) return -1;
    if (w->shown) restore(*w);
    *w = Window{};
    return 0;
}
