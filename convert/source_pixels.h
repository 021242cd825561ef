// Source pixels: one pixel of the true-colour picture as a 15-bit colour
// word, wherever the picture is held (the board's frame buffer or a picture
// file), and the averaged blocks the row converters reduce to cells.
//
// Colour word: red in bits 14..10, green 9..5, blue 4..0. Bit 15 is the
// attribute bit of a 16-bit picture file, passed through; consumers mask it.
// Components are on the 0..63 scale (a 5-bit value v is 2v).
#pragma once

#include "core/settings.h"
#include "input/held_rows.h"

#include <algorithm>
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
// `bright` is settings.bright_adjustment, which a caller may have read already.
inline void apply_brightness(uint8_t& red, uint8_t& green, uint8_t& blue, int bright = settings.bright_adjustment)
{
    auto adjust = [bright](uint8_t& c) { c = clamp_component(c + bright); };
    adjust(red);
    adjust(green);
    adjust(blue);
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
    void add(BlockSums part)
    {
        red = uint8_t(red + part.red);
        green = uint8_t(green + part.green);
        blue = uint8_t(blue + part.blue);
    }
};
// The sums of columns x .. x + columns - 1 of row y, read pixel by pixel as
// 16-bit coordinates. Returned rather than added to the caller's sums, which
// can then stay in registers.
BlockSums source_row_sums(int16_t x, int16_t y, int columns);

// The blocks of one shape along source row y: what stays the same from block
// to block (where the source is held, the brightness) is read once, and the
// reader's rows are asked for again only when its row buffer has changed.
// count is 1, 2, 4, 8 or 18, as for read_source_block; `bright` is the
// brightness adjustment, and `unadjusted` says the caller has seen it at 0,
// which the blocks then need not test.
template <int count, bool unadjusted = false>
struct BlockRow {
    static_assert(count == 1 || count == 2 || count == 4 || count == 8 || count == 18);
    static constexpr int columns = count == 8 ? 4 : (count == 1 ? 1 : 2);
    static constexpr int rows = count == 18 ? 4 : (count <= 2 ? 1 : 2);
    static constexpr int shift_left = count == 1 ? 1 : 0;
    static constexpr int shift_right = count == 4 ? 1 : (count >= 8 ? 2 : 0);

    int16_t y;
    int16_t bright;
    // Blocks from column 0 to held_end - 1 lie wholly inside the reader's
    // columns and a 16-bit coordinate; 0 for the board.
    uint32_t held_end;
    std::array<HeldRowCursor, rows> held;

    BlockRow(int16_t row, int16_t brightness) : y(row), bright(unadjusted ? int16_t(0) : brightness)
    {
        const int32_t last = std::min<int32_t>(held_last_column(), INT16_MAX) - (columns - 1);
        held_end = run_state.board_active || last < 0 ? 0 : uint32_t(last) + 1;
        for (int r = 0; r < rows; ++r) held[std::size_t(r)] = HeldRowCursor(int16_t(y + r));
    }

    // The reader's colour words of the block's row `row` when they hold the
    // block at column x, else nullptr.
    [[gnu::always_inline]] const uint16_t* held_words(int16_t x, int row)
    {
        if (uint32_t(int32_t(x)) >= held_end) return nullptr;
        return held[std::size_t(row)].get();
    }

    // The component sums of the block at column x.
    [[gnu::always_inline]] BlockSums sums_at(int16_t x)
    {
        BlockSums sums;
        // Rows of the picture file the reader holds are summed from its colour
        // words; any other row pixel by pixel, which reads the file where it
        // must. Past 32767 columns and rows wrap to the left and below.
        for (int row = 0; row < rows; ++row) {
            if (const uint16_t* held = held_words(x, row))
                for (int column = 0; column < columns; ++column) sums.add(held[x + column]);
            else
                sums.add(source_row_sums(x, int16_t(y + row), columns));
        }
        return sums;
    }

    // The block's components from its sums, brightness applied.
    [[gnu::always_inline]] void components(BlockSums sums, uint8_t& red, uint8_t& green, uint8_t& blue) const
    {
        red = uint8_t((sums.red << shift_left) >> shift_right);
        green = uint8_t((sums.green << shift_left) >> shift_right);
        blue = uint8_t((sums.blue << shift_left) >> shift_right);
        // The sums come to 62 at most: only an adjustment can take them out of range.
        if (!unadjusted && bright != 0) apply_brightness(red, green, blue, bright);
    }

    [[gnu::always_inline]] void read(int16_t x, uint8_t& red, uint8_t& green, uint8_t& blue)
    {
        components(sums_at(x), red, green, blue);
    }
};

// source_pixel along row y, taken from the reader's colour words when it
// holds the row: the reader's row is asked for once, and again only when its
// row buffer has changed.
struct SourceRow {
    BlockRow<1, true> pixels;

    explicit SourceRow(int16_t y) : pixels(y, 0) {}
    uint16_t word(int16_t x)
    {
        const uint16_t* held = pixels.held_words(x, 0);
        return held ? held[x] : source_pixel(x, pixels.y);
    }
};

// read_source_block with the block's shape fixed: count 1, 2, 4, 8 or 18.
template <int count>
inline void read_block_of(uint8_t& red, uint8_t& green, uint8_t& blue, int16_t x, int16_t y)
{
    BlockRow<count>(y, settings.bright_adjustment).read(x, red, green, blue);
}
