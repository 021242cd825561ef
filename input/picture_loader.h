// Loading a picture: look at its header, decide whether it goes straight into
// the digitizer board or is read from its file, offer a scaled preview on the
// board for a picture larger than the frame, and leave board_active saying
// which source the conversion reads.
#pragma once

#include "input/picture_reader.h"

#include <cstdint>

extern ColourMap colour_map_buffer;

// 0 loaded; -1 unreadable, not a usable TARGA picture (also one wider or
// taller than the 32,767 pixels picture coordinates reach, or a name longer
// than picture_name holds), or the board load failed; -2 the file reader
// failed after the inspection; -3 the user answered Q to the preview question.
// A picture that fits the frame while a card is in use goes into the board:
// 16-bit pictures (types 2 and 10) straight from the file, any other through
// the file reader.
// The pointer is hidden for the load; the screens that load a picture
// (load_picture_on_screen) show it again once the picture is in place.
int16_t load_picture(const char* name);
// Whether the last load_picture ran to its end: its picture is in place
// (whatever the reader's status), so the board's tools start again on it.
bool picture_load_finished();
// Rows the file of the picture last loaded ends before (0: it is whole).
int32_t loaded_rows_missing();
// -2 header unreadable (or a side beyond 32,767), -3 the user chose Q, 0 use
// the file, or card_present (the picture fits the frame: the board when a
// card is there).
int16_t inspect_picture(const char* name);
// "File too big to display directly - Use Preview Mode (Y/N/Q):"
// -1 yes (also when the window cannot be opened), -3 quit, 0 no.
int16_t ask_preview();
