// Source pixels: one pixel of the true-colour picture as a 15-bit colour
// word, wherever the picture is held (the board's frame buffer or a picture
// file), and the averaged blocks the row converters reduce to cells.
//
// Colour word: red in bits 14..10, green 9..5, blue 4..0. Bit 15 is the
// attribute bit of a 16-bit picture file, passed through; consumers mask it.
// Components are on the 0..63 scale (a 5-bit value v is 2v).
#pragma once

#include "core/settings.h"
#include "input/picture_reader.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Pixel (x, y) of the current source; y counts rows in stored order, row 0
// first. Coordinates are not clipped here.
uint16_t source_pixel(int16_t x, int16_t y);

// Block shapes by `count`: 1 the pixel (x, y); 2 two columns of one row;
// 4 two columns by two rows; 8 four columns by two rows; 18 two columns by
// four rows. Any other count is reported on the standard output and leaves
// the components as they were. The user's brightness is applied in all cases.
void read_source_block(int16_t count, uint8_t& red, uint8_t& green, uint8_t& blue,
                       int16_t x, int16_t y);

// A component held to 0..63.
inline uint8_t clamp_component(int v)
{
    return uint8_t(v > 63 ? 63 : (v < 0 ? 0 : v));
}

// Adds bright_adjustment to each component and clamps it to 0..63.
inline void apply_brightness(uint8_t& red, uint8_t& green, uint8_t& blue)
{
    auto adjust = [](uint8_t& c) { c = clamp_component(c + settings.bright_adjustment); };
    adjust(red);
    adjust(green);
    adjust(blue);
}

// The rows of the picture file found held by the reader, by row mod 4: an
// answer stays good until the reader next loads its row buffer, and a
// converter asks for the same few rows all along a screen row.
struct HeldRowMemo {
    uint32_t loads = ~0u;
    int32_t y = 0;
    const uint16_t* words = nullptr;
};
extern std::array<HeldRowMemo, 4> held_row_memo;
const uint16_t* ask_held_row(int32_t y);   // asks the reader and remembers its answer

inline const uint16_t* held_row(int32_t y)
{
    const HeldRowMemo& m = held_row_memo[std::size_t(y & 3)];
    return m.loads == picture_reader.buffer_loads && m.y == y ? m.words : ask_held_row(y);
}

// source_pixel, taken from the reader's colour words when it holds the row.
inline uint16_t source_word(int16_t x, int16_t y)
{
    if (!run_state.board_active && x >= 0 && x <= picture_reader.max_x)
        if (const uint16_t* words = held_row(y)) return words[x];
    return source_pixel(x, y);
}

// Component sums of a block: 8 pixels of 31 make 248, so bytes suffice.
struct BlockSums {
    uint8_t red = 0, green = 0, blue = 0;

    void add(uint16_t word)
    {
        red = uint8_t(red + ((word >> 10) & 31));
        green = uint8_t(green + ((word >> 5) & 31));
        blue = uint8_t(blue + (word & 31));
    }
};
// Columns x .. x + columns - 1 of row y pixel by pixel, as 16-bit coordinates.
void add_source_row(int16_t x, int16_t y, int columns, BlockSums& sums);

// read_source_block with the block's shape fixed: count 1, 2, 4, 8 or 18.
template <int count>
inline void read_block_of(uint8_t& red, uint8_t& green, uint8_t& blue, int16_t x, int16_t y)
{
    static_assert(count == 1 || count == 2 || count == 4 || count == 8 || count == 18);
    constexpr int columns = count == 8 ? 4 : (count == 1 ? 1 : 2);
    constexpr int rows = count == 18 ? 4 : (count <= 2 ? 1 : 2);
    constexpr int shift_left = count == 1 ? 1 : 0;
    constexpr int shift_right = count == 4 ? 1 : (count >= 8 ? 2 : 0);
    BlockSums sums;
    // Rows of the picture file the reader holds are summed from its colour
    // words; any other row pixel by pixel, which reads the file where it
    // must. Past 32767 columns and rows wrap to the left and below.
    const bool inside = !run_state.board_active && x >= 0 && x + columns - 1 <= picture_reader.max_x &&
                        x + columns - 1 <= INT16_MAX;
    for (int row = 0; row < rows; ++row) {
        const int16_t at_row = int16_t(y + row);
        const uint16_t* words = inside ? held_row(at_row) : nullptr;
        if (!words) {
            add_source_row(x, at_row, columns, sums);
            continue;
        }
        for (int column = 0; column < columns; ++column) sums.add(words[x + column]);
    }
    red = uint8_t((sums.red << shift_left) >> shift_right);
    green = uint8_t((sums.green << shift_left) >> shift_right);
    blue = uint8_t((sums.blue << shift_left) >> shift_right);
    // The sums come to 62 at most: only an adjustment can take them out of range.
    if (settings.bright_adjustment != 0) apply_brightness(red, green, blue);
}
