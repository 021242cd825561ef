// The one-line field editor of the control screen: the picture path, the
// typed picture name and the output file name are edited with it.
//
// The text is shown black on light grey, one cell per character, with the
// underline cursor at the editing position. Keys are whole BIOS key words
// (scan code << 8 | character), so the capital letters whose character codes
// equal the scan codes of the cursor keys ("H" and Up, "S" and Del) type as
// letters here.
#pragma once

#include <cstdint>

enum class EditMode : int16_t {
    any = 0,       // every character as typed
    digits = 1,    // digits only
    upper = 3,     // lower-case letters become capitals
};

// Edits `text` (at most `width` characters, the buffer holds width + 1) in
// place at (row, column), starting with `first_key` (already read by the
// caller), until an end key: Tab, Enter, Esc, F1, F9, Up or Down. The text
// as edited stands whatever the end key; returns that key.
uint16_t edit_field(char* text, int row, int column, int width, EditMode mode, uint16_t first_key);

// Cuts `text` to the `width` characters an edit of it holds. A caller whose
// field has more cells than the edit width cuts the text before it draws the
// field, so no cell beyond the width keeps characters the edit has dropped.
void fit_to_width(char* text, int width);

// A field's face: `cells` blanks at (row, column), then `text` as far as
// the cells reach, black on light grey.
void draw_field(int row, int column, int cells, const char* text);

// Reads one key for the editor: waits, returns the whole BIOS key word.
uint16_t edit_read_key();
