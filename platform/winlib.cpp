// The window library's text screen, keyboard, waits and tones. Text goes
// straight into display memory, as the library did, at the cell of the
// current display page; the cursor is the BIOS's.
#include "platform/winlib.h"

#include "platform/bios.h"
#include "platform/frontend.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/speaker.h"
#include "platform/winlib_text.h"

#include <algorithm>
#include <array>

TextScreen text_screen()
{
    Regs r;
    r.ah = 0x0F;
    int86(0x10, r);
    uint8_t mode = r.al & 0x7F;
    int columns = r.ah == 40 ? 40 : 80;
    // A page is the screen's bytes rounded up to 2 KB: 4096 bytes for 80 x 25, 2048 for 40 x 25.
    uint16_t page_bytes = uint16_t(((columns * 25 * 2) + 2047) / 2048 * 2048);
    return {uint16_t(mode == 7 ? 0xB000 : 0xB800), uint16_t(r.bh * page_bytes), columns, 25};
}

static uint16_t cell_offset(const TextScreen& s, int row, int column)
{
    return uint16_t(s.page_offset + (row * s.columns + column) * 2);
}

uint16_t text_cell_read(const TextScreen& s, int row, int column)
{
    return mem_read16(s.segment, cell_offset(s, row, column));
}

void text_cell_write(const TextScreen& s, int row, int column, uint16_t cell)
{
    mem_write16(s.segment, cell_offset(s, row, column), cell);
}

namespace {

bool on_screen(const TextScreen& s, int row, int column)
{
    return row >= 0 && row < s.rows && column >= 0 && column < s.columns;
}

// Cells from (row, column) onwards in reading order, as a string lands in
// display memory: past the right edge it goes on in the next row; nothing is
// written beyond the last cell of the screen.
template <typename Put>
void run_of_cells(int row, int column, int count, Put put)
{
    TextScreen s = text_screen();
    int index = row * s.columns + column;
    for (int i = 0; i < count; ++i, ++index) {
        if (index < 0) continue;
        if (index >= s.rows * s.columns) break;
        put(s, index / s.columns, index % s.columns, i);
    }
}

template <typename Change>
void each_cell(int row0, int col0, int row1, int col1, Change change)
{
    TextScreen s = text_screen();
    for (int r = std::max(row0, 0); r <= std::min(row1, s.rows - 1); ++r)
        for (int c = std::max(col0, 0); c <= std::min(col1, s.columns - 1); ++c)
            text_cell_write(s, r, c, change(text_cell_read(s, r, c)));
}

// Code page 437 box drawing, single line.
constexpr uint8_t BOX_TOP_LEFT = 0xDA, BOX_TOP_RIGHT = 0xBF, BOX_BOTTOM_LEFT = 0xC0,
                  BOX_BOTTOM_RIGHT = 0xD9, BOX_HORIZONTAL = 0xC4, BOX_VERTICAL = 0xB3;

int key_code(uint16_t key)
{
    uint8_t character = uint8_t(key);
    // Keys without a character (F1, cursor keys, Alt-letters) read as their scan code.
    return (character != 0 && character != 0xE0) ? character : key >> 8;
}

}  // namespace

// --- text screen ------------------------------------------------------------------

bool win_colour_adapter() { return bios_get_video_mode() != 7; }

void win_set_text_mode(uint8_t bios_mode)
{
    bios_set_video_mode(bios_mode);
    bios_set_cursor_position(0, 0, 0);
    // The library's screens use all 16 background colours: attribute bit 7
    // brightens the background instead of blinking the character. A colour
    // adapter has the video BIOS's service for it; the monochrome card has
    // the blink bit (5) of its mode control port 3B8h, whose last value the
    // BIOS keeps at 0040:0065.
    if (!win_colour_adapter()) {
        const uint8_t mode_control = uint8_t(mem_read8(0x40, 0x65) & ~0x20);
        mem_write8(0x40, 0x65, mode_control);
        port_out8(0x3B8, mode_control);
    } else {
        bios_set_blink(false);
    }
}

uint8_t win_display_page()
{
    Regs r;
    r.ah = 0x0F;
    int86(0x10, r);
    return r.bh;
}

void win_print(int row, int column, const char* text, uint8_t fg, uint8_t bg)
{
    uint16_t attribute = uint16_t(text_attribute(fg, bg) << 8);
    int length = 0;
    while (text[length]) ++length;
    run_of_cells(row, column, length, [&](const TextScreen& s, int r, int c, int i) {
        text_cell_write(s, r, c, uint16_t(attribute | uint8_t(text[i])));
    });
}

void win_repeat(int row, int column, char character, int count, uint8_t fg, uint8_t bg)
{
    uint16_t cell = uint16_t(text_attribute(fg, bg) << 8 | uint8_t(character));
    run_of_cells(row, column, count, [&](const TextScreen& s, int r, int c, int) { text_cell_write(s, r, c, cell); });
}

void win_fill(int row0, int col0, int row1, int col1, char character, uint8_t fg, uint8_t bg)
{
    // The cells of a row lie side by side in display memory: each row is
    // one string move of the same character and attribute bytes, in the
    // order the cells were written one by one.
    TextScreen s = text_screen();
    const int first = std::max(col0, 0), last = std::min(col1, s.columns - 1);
    if (first > last) return;
    std::array<uint8_t, 2 * 80> cells;
    const size_t bytes = size_t(last - first + 1) * 2;
    for (size_t i = 0; i < bytes; i += 2) {
        cells[i] = uint8_t(character);
        cells[i + 1] = text_attribute(fg, bg);
    }
    for (int r = std::max(row0, 0); r <= std::min(row1, s.rows - 1); ++r)
        mem_write_block(s.segment, cell_offset(s, r, first), cells.data(), bytes);
}

void win_recolour(int row0, int col0, int row1, int col1, uint8_t fg, uint8_t bg)
{
    uint16_t attribute = uint16_t(text_attribute(fg, bg) << 8);
    each_cell(row0, col0, row1, col1, [&](uint16_t cell) { return uint16_t(attribute | (cell & 0xFF)); });
}

void win_box(int row0, int col0, int row1, int col1, uint8_t fg, uint8_t bg)
{
    TextScreen s = text_screen();
    uint16_t attribute = uint16_t(text_attribute(fg, bg) << 8);
    auto put = [&](int r, int c, uint8_t character) {
        if (on_screen(s, r, c)) text_cell_write(s, r, c, uint16_t(attribute | character));
    };
    for (int c = col0 + 1; c < col1; ++c) {
        put(row0, c, BOX_HORIZONTAL);
        put(row1, c, BOX_HORIZONTAL);
    }
    for (int r = row0 + 1; r < row1; ++r) {
        put(r, col0, BOX_VERTICAL);
        put(r, col1, BOX_VERTICAL);
    }
    put(row0, col0, BOX_TOP_LEFT);
    put(row0, col1, BOX_TOP_RIGHT);
    put(row1, col0, BOX_BOTTOM_LEFT);
    put(row1, col1, BOX_BOTTOM_RIGHT);
}

TextCell win_read_cell(int row, int column)
{
    TextScreen s = text_screen();
    if (!on_screen(s, row, column)) return {0, 0};
    uint16_t cell = text_cell_read(s, row, column);
    return {uint8_t(cell), uint8_t(cell >> 8)};
}

void win_set_cursor(int row, int column) { bios_set_cursor_position(win_display_page(), uint8_t(row), uint8_t(column)); }

void win_get_cursor(int& row, int& column)
{
    uint8_t r, c;
    uint16_t shape;
    bios_get_cursor(win_display_page(), r, c, shape);
    row = r;
    column = c;
}

// Cursor shape: start line with bit 5 set hides it; an underline is the
// last two lines of the cell (8-line cells in colour, 14 on the monochrome adapter).
void win_hide_cursor() { bios_set_cursor_shape(0x20, 0x00); }

void win_underline_cursor()
{
    if (win_colour_adapter()) bios_set_cursor_shape(6, 7);
    else bios_set_cursor_shape(11, 12);
}

void win_clear(uint8_t fg, uint8_t bg)
{
    Regs r;
    r.ah = 0x0F;
    int86(0x10, r);
    const uint8_t mode = r.al & 0x7F;
    if (mode > 0x03 && mode != 0x07) {
        // A graphics screen has no cells to fill: the BIOS scroll (AH=06h,
        // AL=0 blanks the window) clears every character row the mode has,
        // drawing the blank's background as the pixel value.
        const uint8_t columns = r.ah;
        r = Regs{};
        r.ah = 0x06;
        r.al = 0;
        r.bh = uint8_t(bg & 0x0F);
        r.ch = 0;
        r.cl = 0;
        r.dh = mem_read8(0x0040, 0x0084);   // rows - 1 of the mode
        r.dl = uint8_t(columns - 1);
        int86(0x10, r);
        return;
    }
    TextScreen s = text_screen();
    win_fill(0, 0, s.rows - 1, s.columns - 1, ' ', fg, bg);
}

// --- keyboard ------------------------------------------------------------------------

bool win_key_waiting()
{
    uint16_t key;
    return bios_key_peek(key);
}

int win_key_read() { return key_code(bios_key_read()); }

int win_key_peek()
{
    uint16_t key;
    return bios_key_peek(key) ? key_code(key) : -1;
}

void win_key_flush() { bios_key_flush(); }

bool win_key_push(int code)
{
    uint16_t key = code >= 0 && code < 0x100 ? keyboard_key_for_character(uint8_t(code)) : uint16_t(code);
    return bios_key_push(key);
}

bool win_insert_on() { return bios_shift_state() & SHIFT_INSERT; }

// --- time and sound ---------------------------------------------------------------------

void win_wait_ticks(unsigned ticks) { input_wait_ticks(ticks); }

void win_tone(unsigned hertz, unsigned ticks) { speaker_tone(hertz, ticks); }
