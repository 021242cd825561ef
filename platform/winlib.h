// The text-window library the program calls: text screen cells in colours,
// boxes, pop-up windows that give back what they covered, the keyboard,
// waits and tones, and its DOS helpers (directory, find, drive, path check).
//
// Rows and columns are cells of the 80 x 25 text screen, (0, 0) top left.
// Colours are the 16 text colours; a cell's attribute is background << 4 | foreground.
#pragma once

#include "platform/dos.h"

#include <cstdint>

enum TextColour : uint8_t {
    BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHTGREY,
    DARKGREY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED, LIGHTMAGENTA, YELLOW, WHITE
};

// --- text screen ----------------------------------------------------------
bool win_colour_adapter();                         // a colour adapter is the text display
void win_set_text_mode(uint8_t bios_mode);         // 2, 3 or 7: enters it, cursor at (0, 0)
uint8_t win_display_page();
// Writes the whole string from (row, column) on, in fg on bg; the cursor stays where it was.
void win_print(int row, int column, const char* text, uint8_t fg, uint8_t bg);
// Fills rows row0..row1, columns col0..col1 with `character` in fg on bg.
void win_fill(int row0, int col0, int row1, int col1, char character, uint8_t fg, uint8_t bg);
// A single-line box whose corners are the given cells, in fg on bg.
void win_box(int row0, int col0, int row1, int col1, uint8_t fg, uint8_t bg);
// Sets the colours of the cells, keeping their characters.
void win_recolour(int row0, int col0, int row1, int col1, uint8_t fg, uint8_t bg);
// `count` copies of `character` from (row, column) rightwards.
void win_repeat(int row, int column, char character, int count, uint8_t fg, uint8_t bg);
struct TextCell {
    uint8_t character;
    uint8_t attribute;
};
TextCell win_read_cell(int row, int column);
void win_set_cursor(int row, int column);
void win_get_cursor(int& row, int& column);
void win_hide_cursor();
void win_underline_cursor();
// Clears the whole screen (rows 0..24) to blanks in fg on bg; in a graphics
// mode, every character row of the mode to the pixel value bg.
void win_clear(uint8_t fg, uint8_t bg);

// --- keyboard ---------------------------------------------------------------
// A key code is the character code for keys that give one, otherwise the scan
// code: "R" and Ins both read as 52h, F1 as 3Bh, Esc as 1Bh.
bool win_key_waiting();                            // poll
int win_key_read();                                // waits for a key
int win_key_peek();                                // the waiting key's code, -1 when none
void win_key_flush();
bool win_key_push(int code);                       // into the type-ahead buffer (as a character key)
bool win_insert_on();                              // the Insert toggle of the shift state

// --- time and sound -----------------------------------------------------------
void win_wait_ticks(unsigned ticks);               // until the BIOS tick count has moved on by `ticks`
void win_tone(unsigned hertz, unsigned ticks);     // PC speaker tone; returns when it has sounded

// --- DOS helpers ----------------------------------------------------------------
int win_get_current_directory(char* buffer, size_t size);    // "C:\PAVO" of the current drive
int win_find_first(const char* pattern, uint8_t attributes, DosFindData& found);
int win_find_next(DosFindData& found);
int win_select_drive(int drive);                              // 0 = A:
// The DOS path check: true when `path` is a well-formed DOS file path.
bool win_qualify_path(const char* path);

// --- pop-up windows -------------------------------------------------------------
// A window has an interior of rows x columns filled with spaces in `attribute`.
// Shown, it covers its interior and a one-cell border; what it covered comes
// back when it is hidden or destroyed. Operations return 0, or -1 on error.
using WinHandle = int;
constexpr WinHandle WIN_NONE = -1;
WinHandle win_create(int rows, int columns, uint8_t attribute);
// Interior's top-left cell at (row, column) of the current page; border styles
// as the library numbers them (1: single line; 4: window colours).
int win_show(WinHandle window, int row, int column, int border_style, int border_colour_style);
int win_write(WinHandle window, int row, int column, const char* text);   // in the window's colours
int win_hide(WinHandle window);
int win_destroy(WinHandle window);
