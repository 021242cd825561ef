/*
 * Fetches picture pixels as 15-bit colour words from the board or the picture file, and sends a
 * run-time block count to the reader compiled for that shape. The row sums go through
 * source_pixel, so the source is chosen anew at each pixel.
 */
#include "convert/source_pixels.h"

#include "board/board_library.h"
#include "platform/dos.h"

uint16_t source_pixel(int16_t x, int16_t y)
{
    // The mask drops bit 15, so a board word carries colour bits only.
    if (run_state.board_active) return board_read_pixel(x, y) & 0x7FFF;
    return source_colour_word(picture_pixel(x, y));   // bit 15, the file's attribute bit, passes through
}

BlockSums source_row_sums(int16_t x, int16_t y, int columns)
{
    BlockSums sums;
    for (int column = 0; column < columns; ++column) sums.add(source_pixel(int16_t(x + column), y));
    return sums;
}

void read_source_block(int16_t count, uint8_t& red, uint8_t& green, uint8_t& blue, int16_t x, int16_t y)
{
    switch (count) {
    case 1: read_block_of<1>(red, green, blue, x, y); break;
    case 2: read_block_of<2>(red, green, blue, x, y); break;
    case 4: read_block_of<4>(red, green, blue, x, y); break;
    case 8: read_block_of<8>(red, green, blue, x, y); break;
    case 18: read_block_of<18>(red, green, blue, x, y); break;   // the name of the shape, not a count
    default:
        dos_printf("Error in number of pixels to read\n");
        apply_brightness(red, green, blue);
        break;
    }
}
