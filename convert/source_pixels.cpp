#include "convert/source_pixels.h"

#include "board/board_library.h"
#include "core/settings.h"
#include "input/picture_reader.h"
#include "platform/dos.h"

uint16_t source_pixel(int16_t x, int16_t y)
{
    if (run_state.board_active) return board_read_pixel(x, y) & 0x7FFF;
    const SourcePixel p = picture_pixel(x, y);
    switch (source_pixel_tag(p)) {
    case SOURCE_WORD:
        return uint16_t(p);   // bit 15, the file's attribute bit, passes through
    case SOURCE_RGB: {
        const uint32_t blue = p & 0xFF, green = (p >> 8) & 0xFF, red = (p >> 16) & 0xFF;
        return uint16_t((red >> 3) * 0x400 + (green >> 3) * 0x20 + (blue >> 3));
    }
    case SOURCE_GREY: {
        const uint32_t g = (p & 0xFF) >> 3;
        return uint16_t(g * 0x400 + g * 0x20 + g);
    }
    default:
        return 0;
    }
}

namespace {

struct ComponentSums {
    uint8_t red = 0, green = 0, blue = 0;   // 8 pixels of 31 make 248: bytes suffice

    void add(uint16_t word)
    {
        red = uint8_t(red + ((word >> 10) & 31));
        green = uint8_t(green + ((word >> 5) & 31));
        blue = uint8_t(blue + (word & 31));
    }
};

// Columns x .. x + columns - 1 of `rows` rows from y, row by row.
ComponentSums sum_block(int16_t x, int16_t y, int columns, int rows)
{
    ComponentSums sums;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            sums.add(source_pixel(int16_t(x + column), int16_t(y + row)));
    return sums;
}

}  // namespace

void read_source_block(int16_t count, uint8_t& red, uint8_t& green, uint8_t& blue, int16_t x, int16_t y)
{
    int columns, rows, shift_left = 0, shift_right = 0;
    switch (count) {
    case 1: columns = 1; rows = 1; shift_left = 1; break;
    case 2: columns = 2; rows = 1; break;
    case 4: columns = 2; rows = 2; shift_right = 1; break;
    case 8: columns = 4; rows = 2; shift_right = 2; break;
    case 18: columns = 2; rows = 4; shift_right = 2; break;   // the name of the shape, not a count
    default:
        dos_printf("Error in number of pixels to read\n");
        apply_brightness(red, green, blue);
        return;
    }
    const ComponentSums s = sum_block(x, y, columns, rows);
    red = uint8_t((s.red << shift_left) >> shift_right);
    green = uint8_t((s.green << shift_left) >> shift_right);
    blue = uint8_t((s.blue << shift_left) >> shift_right);
    apply_brightness(red, green, blue);
}

void apply_brightness(uint8_t& red, uint8_t& green, uint8_t& blue)
{
    auto adjust = [](uint8_t& c) {
        const int16_t v = int16_t(c + settings.bright_adjustment);
        c = uint8_t(v > 63 ? 63 : (v < 0 ? 0 : v));
    };
    adjust(red);
    adjust(green);
    adjust(blue);
}
