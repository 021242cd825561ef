// Inside the window library: where the text screen is in display memory.
#pragma once

#include <cstdint>

struct TextScreen {
    uint16_t segment;      // B800h colour, B000h monochrome
    uint16_t page_offset;  // start of the current display page
    int columns, rows;
};
// The current text screen as the video BIOS reports it (AH=0Fh).
TextScreen text_screen();
// Cells as display memory holds them: character in the low byte, attribute in the high.
uint16_t text_cell_read(const TextScreen& s, int row, int column);
void text_cell_write(const TextScreen& s, int row, int column, uint16_t cell);
inline uint8_t text_attribute(uint8_t fg, uint8_t bg) { return uint8_t((bg & 0x0F) << 4 | (fg & 0x0F)); }
