#include "convert/converter.h"

#include "board/card_check.h"
#include "convert/colour_reduction.h"
#include "convert/palette_optimise.h"
#include "convert/source_pixels.h"
#include "convert/view_math.h"
#include "convert/views.h"
#include "core/mouse_calls.h"
#include "core/settings.h"
#include "core/state_reset.h"
#include "core/services.h"
#include "display/display_modes.h"
#include "display/palette.h"
#include "output/dac_file.h"
#include "platform/machine.h"
#include "platform/winlib.h"

#include <algorithm>
#include <array>
#include <type_traits>

int16_t draw_row;
int16_t draw_column;
bool plain_row_loops = true;

namespace {

constexpr int16_t LINE_ART = 1;

// Colours the nearest-colour search of the VGA modes works against, as the
// palette preparation of the conversion leaves them.
int16_t search_colours = 256;

int16_t scaled(int16_t v)
{
    return truncate_coordinate(v * draw_scale);
}

// Rows dropped for the frame's aspect: one in six, one in four with PAL video.
int thinning_period()
{
    return run_state.pal_video ? 4 : 6;
}

bool line_art()
{
    return settings.pattern == LINE_ART;
}

// The right-edge fill runs only when the whole frame is drawn at full size.
bool whole_frame_drawn()
{
    return draw_window.last_column == frame_extent.last_column && draw_window.last_row == frame_extent.last_row &&
           settings.zoom_mode != 2;
}

void put_mapped(int16_t x, int16_t y, uint8_t entry)
{
    put_pixel(x, y, palette_map[entry]);
}

// The rest of the screen row, from draw_column on, in entry 0 of the last
// cell; with `two_rows` the row below too, where the screen has it.
void fill_right_edge(int16_t row, const uint8_t* cell, bool two_rows)
{
    if (!whole_frame_drawn()) return;
    const bool second = two_rows && row + 1 <= screen_max_y;
    for (; draw_column <= screen_max_x; ++draw_column) {
        put_mapped(draw_column, row, cell[0]);
        if (second) put_mapped(draw_column, int16_t(row + 1), cell[0]);
    }
}

// The Hercules fill repeats the last cell's entries in the order its
// two-row layout uses, two rows at a time.
void fill_right_edge_herc(int16_t row, const uint8_t* cell)
{
    if (!whole_frame_drawn()) return;
    static const uint8_t order[6] = {4, 1, 0, 5, 2, 3};
    int next = 0;
    for (; draw_column <= screen_max_x; ++draw_column) {
        put_mapped(draw_column, row, cell[order[next]]);
        put_mapped(draw_column, int16_t(row + 1), cell[order[next + 1]]);
        next = (next + 2) % 6;
    }
}

// The source column of every grid column a row walk visits. The scale and
// the window stay as they are through a conversion, so the columns are worked
// out once for all its rows, again only when one of them changes.
struct ColumnSources {
    double scale = 0;
    int16_t origin = 0, first = 0, last = -1, step = 0;
    bool through_last = false;
    int count = 0;
    std::array<int16_t, 65536> column{};
};
ColumnSources column_sources;

const ColumnSources& grid_column_sources(int16_t column_step, bool through_last)
{
    ColumnSources& t = column_sources;
    const int16_t first = frame_extent.first_column, last = frame_extent.last_column;
    // A NaN scale never equals itself: such a table is remade, which is still right.
    if (t.scale == draw_scale && t.origin == draw_window.first_column && t.first == first && t.last == last &&
        t.step == column_step && t.through_last == through_last)
        return t;
    t.scale = draw_scale;
    t.origin = draw_window.first_column;
    t.first = first;
    t.last = last;
    t.step = column_step;
    t.through_last = through_last;
    t.count = 0;
    for (int gx = first; through_last ? gx <= last : gx < last; gx += column_step)
        t.column[size_t(t.count++)] = source_x(int16_t(gx));
    return t;
}

// Walks the frame grid columns of one row: `cell_at` (gx, sx, c, column)
// reads the block at source column sx, builds the cell and places it from
// screen column `column` on, which it advances; draw_column follows it.
// `through_last` takes the frame's last column too; `lookahead` stops a block
// whose extra columns would pass the drawn window.
template <typename CellAt>
void walk_columns(int16_t column_step, bool through_last, int16_t lookahead, CellAt cell_at)
{
    draw_column = 0;
    int16_t column = 0;
    const ColumnSources& sources = grid_column_sources(column_step, through_last);
    const int limit = draw_window.last_column - lookahead;
    const int count = sources.count;
    const int first = sources.first;
    const int16_t* source = sources.column.data();
    for (int c = 0; c < count; ++c) {
        const int16_t sx = source[c];
        if (sx > limit) break;
        cell_at(int16_t(first + c * column_step), sx, c, column);
        draw_column = column;
    }
}

struct Block {
    uint8_t r = 0, g = 0, b = 0;
    int key = -1;   // colour_cache_key(r, g, b) where it came cheaper, else -1
};

// The blocks of one row routine's source row.
template <int count, bool plain>
struct Blocks {
    BlockRow<count, plain> row;

    explicit Blocks(int16_t s) : row(s) {}
    [[gnu::always_inline]] Block at(int16_t sx)
    {
        Block block;
        if constexpr (count == 1 && plain) {
            // A single pixel's components are its 5-bit fields doubled: without
            // a brightness adjustment the cache key is the colour word itself.
            if (const uint16_t* held = row.held_words(sx, 0)) {
                const uint16_t word = held[sx];
                BlockSums sums;
                sums.add(word);
                row.components(sums, block.r, block.g, block.b);
                block.key = word & 0x7FFF;
                return block;
            }
        }
        row.components(row.sums_at(sx), block.r, block.g, block.b);
        return block;
    }
};

// A row is plain when none of brightness adjustment, diffusion and line art
// is set, as in most conversions. Plain rows get loops of their own in which
// those settings are constants: the tests of them drop out of every cell.
bool plain_row()
{
    return plain_row_loops && settings.bright_adjustment == 0 && settings.diffusion_adjustment == 0 && !line_art();
}

// Runs a row routine's body with `plain` (std::true_type or std::false_type)
// saying whether the row is plain.
template <typename Body>
int16_t with_row_kind(Body body)
{
    return plain_row() ? body(std::true_type{}) : body(std::false_type{});
}

// What every cell of a row shares, read once at the row's start.
template <bool plain>
struct RowCells {
    int16_t row;
    int phase;           // cell_phase(row)
    bool line_art_set;
    bool diffusion_set;
    int16_t ncolours;    // colours of the nearest-colour search
    PutPixelRoutine put;

    RowCells(int16_t screen_row, int16_t colours)
        : row(screen_row), phase(cell_phase(screen_row)), line_art_set(!plain && line_art()),
          diffusion_set(!plain && settings.diffusion_adjustment != 0), ncolours(colours), put(put_pixel_routine())
    {
    }
    bool art() const { return !plain && line_art_set; }
    template <int len>
    [[gnu::always_inline]] void colours(const Block& k, uint8_t* cell, int16_t sx, int16_t column_step) const
    {
        cell_colours_of(k.r, k.g, k.b, cell, len, sx, column_step, ncolours, !plain && diffusion_set, k.key);
    }
    template <int n>
    [[gnu::always_inline]] void place(int16_t& column, const uint8_t* cell) const
    {
        place_cell_of<n>(column, row, phase, cell, put);
    }
    // place<n_first> when `first`, else place<n_other>.
    template <int n_first, int n_other>
    [[gnu::always_inline]] void place_either(bool first, int16_t& column, const uint8_t* cell) const
    {
        if (first)
            place<n_first>(column, cell);
        else
            place<n_other>(column, cell);
    }
};

// ---------------------------------------------------------------------------
// Row routines: one screen row from source row s.
// ---------------------------------------------------------------------------

// CGA rows: 4-pixel blocks in intensity patterns of 2 and 3 pixels, by row
// and cell parity (mode 0 starts with 2, mode 1 with 3), or line art.
template <int even_cells, uint8_t (*art_colour)(uint8_t, uint8_t, uint8_t)>
int16_t convert_row_cga(int16_t s, int16_t column_step, int16_t row, int16_t lookahead)
{
    return with_row_kind([&](auto plain) {
        uint8_t cell[8] = {};
        const RowCells<plain> cells(row, 0);
        Blocks<4, plain> blocks(s);
        walk_columns(column_step, false, lookahead, [&](int16_t, int16_t sx, int c, int16_t& column) {
            const Block k = blocks.at(sx);
            const bool even = (s + c) % 2 == 0;
            constexpr int odd_cells = 5 - even_cells;
            if (cells.art())
                std::fill_n(cell, 3, art_colour(k.r, k.g, k.b));
            else
                pattern_cell(int16_t(even ? even_cells : odd_cells), uint8_t(k.r / 2), uint8_t(k.g / 2), cell);
            cells.template place_either<even_cells, odd_cells>(even, column, cell);
        });
        fill_right_edge(row, cell, false);
        return poll_abort_or_save();
    });
}

// CGA 320 x 200, 4 colours.
int16_t convert_row_0(int16_t s, int16_t column_step, int16_t row)
{
    return convert_row_cga<2, line_art_cga4>(s, column_step, row, 4);
}

// CGA 640 x 200, 2 colours.
int16_t convert_row_1(int16_t s, int16_t column_step, int16_t row)
{
    return convert_row_cga<3, line_art_mono>(s, column_step, row, 0);
}

// EGA 16-colour rows of modes 2, 3 and 4: nearest-colour cells of `len` 3
// or 2 (mode 2: 6 or 4 from a wider block), line art of `art_entries`.
template <int block, int len_even, int len_odd, int art_entries>
int16_t convert_row_ega(int16_t s, int16_t column_step, int16_t row)
{
    return with_row_kind([&](auto plain) {
        uint8_t cell[8] = {};
        const RowCells<plain> cells(row, 16);
        Blocks<block, plain> blocks(s);
        walk_columns(column_step, false, 0, [&](int16_t, int16_t sx, int c, int16_t& column) {
            const Block k = blocks.at(sx);
            const bool even = (s + c) % 2 == 0;
            if (cells.art())
                std::fill_n(cell, art_entries, line_art_ega(k.r, k.g, k.b));
            else if (even)
                cells.template colours<len_even>(k, cell, sx, column_step);
            else
                cells.template colours<len_odd>(k, cell, sx, column_step);
            cells.template place_either<3, 2>(even, column, cell);
        });
        fill_right_edge(row, cell, false);
        return poll_abort_or_save();
    });
}

int16_t convert_row_2(int16_t s, int16_t column_step, int16_t row)
{
    return convert_row_ega<8, 6, 4, 6>(s, column_step, row);
}

int16_t convert_row_3(int16_t s, int16_t column_step, int16_t row)
{
    return convert_row_ega<2, 3, 2, 6>(s, column_step, row);
}

int16_t convert_row_4(int16_t s, int16_t column_step, int16_t row)
{
    return convert_row_ega<2, 3, 2, 3>(s, column_step, row);
}

// VGA 320 x 200 x 256: one pixel per grid column, and an extra pixel from
// the next source column wherever draw_column reaches a multiple of 5, so
// that 256 grid columns fill 319 screen columns.
int16_t convert_row_5(int16_t s, int16_t column_step, int16_t row)
{
    return with_row_kind([&](auto plain) {
        uint8_t cell[8] = {};
        const RowCells<plain> cells(row, 256);
        Blocks<4, plain> blocks(s);
        walk_columns(column_step, true, 0, [&](int16_t, int16_t sx, int, int16_t& column) {
            const Block k = blocks.at(sx);
            cells.template colours<1>(k, cell, sx, column_step);
            cells.template place<1>(column, cell);
            if (column % 5 == 0) {
                const int16_t next = int16_t(sx + 1);
                const Block extra = blocks.at(next);
                cells.template colours<1>(extra, cell, next, column_step);
                cells.template place<1>(column, cell);
            }
        });
        fill_right_edge(row, cell, false);
        return poll_abort_or_save();
    });
}

// Rows of wide and narrow cells, `is_wide` (gx, c) telling which; line art
// asks the search for `art_len` entries and spreads the first over the cell.
template <int block, int wide_len, int narrow_len, int art_len, typename IsWide>
int16_t convert_row_two_widths(int16_t s, int16_t column_step, int16_t row, bool fill_two_rows, IsWide is_wide)
{
    return with_row_kind([&](auto plain) {
        uint8_t cell[8] = {};
        const RowCells<plain> cells(row, search_colours);
        Blocks<block, plain> blocks(s);
        walk_columns(column_step, false, 0, [&](int16_t gx, int16_t sx, int c, int16_t& column) {
            const Block k = blocks.at(sx);
            const bool wide = is_wide(gx, c);
            if (cells.art()) {
                cells.template colours<art_len>(k, cell, sx, column_step);
                std::fill_n(cell + 1, wide_len - 1, cell[0]);
            } else if (wide) {
                cells.template colours<wide_len>(k, cell, sx, column_step);
            } else {
                cells.template colours<narrow_len>(k, cell, sx, column_step);
            }
            cells.template place_either<wide_len, narrow_len>(wide, column, cell);
        });
        fill_right_edge(row, cell, fill_two_rows);
        return poll_abort_or_save();
    });
}

// VGA 640 x 480 x 16.
int16_t convert_row_6(int16_t s, int16_t column_step, int16_t row)
{
    return convert_row_two_widths<2, 3, 2, 3>(s, column_step, row, false,
                                              [](int16_t, int c) { return c % 2 == 0; });
}

// Super VGA 640 wide: 511 grid columns, every fourth cell two pixels wide,
// chosen by the cell counter (mode 7) or the grid column (mode 8).
template <bool by_grid_column>
int16_t convert_row_svga640(int16_t s, int16_t column_step, int16_t row)
{
    return convert_row_two_widths<1, 2, 1, 1>(s, column_step, row, !by_grid_column, [](int16_t gx, int c) {
        return (by_grid_column ? gx % 4 : c % 4) == 0;
    });
}

int16_t convert_row_7(int16_t s, int16_t column_step, int16_t row)
{
    return convert_row_svga640<false>(s, column_step, row);
}

int16_t convert_row_8(int16_t s, int16_t column_step, int16_t row)
{
    return convert_row_svga640<true>(s, column_step, row);
}

// Super VGA 800 x 600: cells of 3 pixels at every 16th grid column, 2 at
// the other even ones, 1 at the odd ones: 511 grid columns make 799 pixels.
int16_t convert_row_9(int16_t s, int16_t column_step, int16_t row)
{
    return with_row_kind([&](auto plain) {
        uint8_t cell[8] = {};
        const RowCells<plain> cells(row, search_colours);
        Blocks<1, plain> blocks(s);
        walk_columns(column_step, false, 0, [&](int16_t gx, int16_t sx, int, int16_t& column) {
            const Block k = blocks.at(sx);
            if (cells.art()) {
                cells.template colours<1>(k, cell, sx, column_step);
                std::fill_n(cell + 1, 7, cell[0]);
            }
            if (gx % 2 != 0) {
                if (!cells.art()) cells.template colours<1>(k, cell, sx, column_step);
                cells.template place<1>(column, cell);
            } else if (gx % 16 != 0) {
                if (!cells.art()) cells.template colours<2>(k, cell, sx, column_step);
                cells.template place<2>(column, cell);
            } else {
                if (!cells.art()) cells.template colours<3>(k, cell, sx, column_step);
                cells.template place<3>(column, cell);
            }
        });
        fill_right_edge(row, cell, false);
        return poll_abort_or_save();
    });
}

// Hercules 720 x 348: cells of 3 x 2 pixels; every 16th cell is left out,
// so 256 grid columns make 240 cells, 720 pixels.
int16_t convert_row_10(int16_t s, int16_t column_step, int16_t row)
{
    return with_row_kind([&](auto plain) {
        uint8_t cell[8] = {};
        uint8_t placed[8] = {};
        const RowCells<plain> cells(row, 0);
        Blocks<4, plain> blocks(s);
        walk_columns(column_step, false, 0, [&](int16_t, int16_t sx, int c, int16_t& column) {
            const Block k = blocks.at(sx);
            if (cells.art())
                std::fill_n(cell, 6, line_art_mono(k.r, k.g, k.b));
            else
                std::copy_n(herc_levels[herc_level(k.r, k.g, k.b)], 6, cell);
            if (c % 16 == 0) return;
            cells.template place<6>(column, cell);
            std::copy_n(cell, 6, placed);
        });
        fill_right_edge_herc(row, placed);
        return poll_abort_or_save();
    });
}

// ---------------------------------------------------------------------------
// Mode routines: enter the mode, build the palette, walk the grid rows from
// the bottom of the screen upwards.
// ---------------------------------------------------------------------------

using RowRoutine = int16_t (*)(int16_t s, int16_t column_step, int16_t row);

bool on_screen(int16_t top)
{
    return draw_row >= top && draw_row <= screen_max_y;
}

// Modes 0 to 3: every second grid row, one in six (four with PAL) dropped
// for the aspect when the frame set-up asks for it.
int16_t walk_every_second_row(RowRoutine row_routine, int16_t column_step, int16_t top)
{
    const int period = thinning_period();
    int k = 0;
    for (int gy = frame_extent.first_row; gy <= frame_extent.last_row - 2 && on_screen(top); gy += 2, ++k) {
        advance_error_rows();
        if (aspect_thinning && k % period == 0) continue;
        const int16_t s = source_y(int16_t(gy));
        if (s + 2 > draw_window.last_row) return 0;
        const int16_t r = row_routine(s, column_step, draw_row);
        if (r != 0) return r;
        draw_row -= 1;
    }
    return 0;
}

// EGA 640 x 350: seven of every eight grid rows, and with the aspect
// thinning one more skipped in six and one in 28.
int16_t walk_seven_of_eight_rows(RowRoutine row_routine, int16_t column_step, int16_t top)
{
    const int period = thinning_period();
    int d = 0;
    for (int gy = frame_extent.first_row; gy <= frame_extent.last_row - 1 && on_screen(top); ++gy) {
        advance_error_rows();
        const int16_t s = source_y(int16_t(gy));
        if (s + 1 > draw_window.last_row) return 0;
        if (aspect_thinning) {
            if (d % period == 0) gy += 1;
            if (d % 28 == 0) gy += 1;
        }
        d += 1;
        if (d % 8 == 0) continue;
        const int16_t r = row_routine(s, column_step, draw_row);
        if (r != 0) return r;
        draw_row -= 1;
        if (draw_row < 0) {
            draw_row = 0;
            return 0;
        }
    }
    return 0;
}

// VGA 320 x 200 x 256: every second grid row; with the aspect thinning two
// more grid rows are skipped after every sixth (fourth with PAL) and every
// 27th step.
int16_t walk_vga_200_lines(RowRoutine row_routine, int16_t column_step, int16_t top)
{
    const int period = thinning_period();
    int k = 0;
    for (int gy = frame_extent.first_row; gy <= frame_extent.last_row - 2 && on_screen(top); gy += 2, ++k) {
        advance_error_rows();
        const int16_t s = source_y(int16_t(gy));
        if (s + 1 > draw_window.last_row) return 0;
        const int16_t r = row_routine(s, column_step, draw_row);
        if (r != 0) return r;
        draw_row -= 1;
        if (aspect_thinning) {
            if (k % period == 0) gy += 2;
            if (k % 27 == 0) gy += 2;
        }
    }
    return 0;
}

// Moves draw_row up one row; false (the conversion is over) when that would
// leave the screen.
bool next_screen_row()
{
    if (draw_row - 1 < 0) return false;
    draw_row -= 1;
    return true;
}

// VGA 640 x 480 x 16: every grid row, every fifth shown twice unless the
// aspect thinning is on; with PAL video every 11th grid row is skipped.
int16_t walk_vga_480_lines(RowRoutine row_routine, int16_t column_step, int16_t top)
{
    for (int gy = frame_extent.first_row; gy <= frame_extent.last_row && on_screen(top); ++gy) {
        if (run_state.pal_video && gy % 11 == 0) continue;
        advance_error_rows();
        const int16_t s = source_y(int16_t(gy));
        if (s > draw_window.last_row) return 0;
        int16_t r = row_routine(s, column_step, draw_row);
        if (r != 0) return r;
        if (!next_screen_row()) return 0;
        if (!aspect_thinning && gy % 5 == 0) {
            advance_error_rows();
            r = row_routine(s, column_step, draw_row);
            if (r != 0) return r;
            if (!next_screen_row()) return 0;
        }
    }
    return 0;
}

// Super VGA 640 x 400: every grid row, one in six (four with PAL) skipped
// with the aspect thinning.
int16_t walk_svga_400_lines(RowRoutine row_routine, int16_t column_step, int16_t top)
{
    const int period = thinning_period();
    for (int gy = frame_extent.first_row; gy <= frame_extent.last_row - 1 && on_screen(top); ++gy) {
        if (aspect_thinning && gy % period == 0) continue;
        advance_error_rows();
        const int16_t s = source_y(int16_t(gy));
        if (s > draw_window.last_row) return 0;
        const int16_t r = row_routine(s, column_step, draw_row);
        if (r != 0) return r;
        draw_row -= 1;
    }
    return 0;
}

// Super VGA 640 x 480: every grid row, every fifth twice unless the aspect
// thinning is on; with PAL video every 11th grid row is skipped.
int16_t walk_svga_480_lines(RowRoutine row_routine, int16_t column_step, int16_t top)
{
    for (int gy = frame_extent.first_row; gy <= frame_extent.last_row - 1 && on_screen(top); ++gy) {
        if (run_state.pal_video && gy % 11 == 0) continue;
        advance_error_rows();
        const int16_t s = source_y(int16_t(gy));
        if (s > draw_window.last_row) return 0;
        int16_t r = row_routine(s, column_step, draw_row);
        if (r != 0) return r;
        if (!next_screen_row()) return 0;
        if (!aspect_thinning && gy % 5 == 0) {
            r = row_routine(s, column_step, draw_row);
            if (r != 0) return r;
            if (!next_screen_row()) return 0;
        }
    }
    return 0;
}

// Super VGA 800 x 600: every grid row, every second (fourth with the aspect
// thinning, sixth with PAL video) shown twice.
int16_t walk_svga_600_lines(RowRoutine row_routine, int16_t column_step, int16_t top)
{
    const int period = run_state.pal_video ? 6 : (aspect_thinning ? 4 : 2);
    for (int gy = frame_extent.first_row; gy <= frame_extent.last_row - 1 && on_screen(top); ++gy) {
        advance_error_rows();
        const int16_t s = source_y(int16_t(gy));
        if (s > draw_window.last_row) return 0;
        int16_t r = row_routine(s, column_step, draw_row);
        if (r != 0) return r;
        if (gy % period != 0) {
            draw_row -= 1;
            continue;
        }
        if (!next_screen_row()) return 0;
        r = row_routine(s, column_step, draw_row);
        if (r != 0) return r;
        if (!next_screen_row()) return 0;
    }
    return 0;
}

// Hercules 720 x 348: two screen rows per cell row, every second grid row,
// some steps dropped so that 200 steps make 174 cell rows.
int16_t walk_hercules_cell_rows(RowRoutine row_routine, int16_t column_step, int16_t top)
{
    draw_row -= 1;   // a cell row fills this screen row and the one below
    // The text-screen clear of the palette build reached the Hercules page.
    mem_fill(HERCULES_SEGMENT, 0, 0, HERCULES_PAGE_BYTES);
    int a = 7, b = 7;
    if (aspect_thinning) {
        a = 4;
        b = 14;
    } else if (run_state.pal_video) {
        a = 4;
        b = 6;
    }
    int k = 0;
    for (int gy = frame_extent.first_row; gy <= frame_extent.last_row - 2 && on_screen(top); gy += 2) {
        advance_error_rows();
        const bool dropped = k != 14 && k != 70 && k != 175 && (k % a == 0 || k % b == 0);
        k += 1;
        if (dropped) continue;
        const int16_t s = source_y(int16_t(gy));
        if (s > draw_window.last_row) return 0;
        const int16_t r = row_routine(s, column_step, draw_row);
        if (r != 0) return r;
        if (draw_row < 2) return 0;
        draw_row -= 2;
    }
    return 0;
}

// The fixed palettes of the VGA modes by color_option; search_colours says
// how many entries the colour search then works against.
void fixed_vga_palette(PaletteKind kind)
{
    const ColorOption option = settings.color_option;
    if (kind == PaletteKind::VGA_256) {
        if (option == ColorOption::GRAYS_64) {
            set_grey_ramp(64);
        } else if (option == ColorOption::GRAYS_16) {
            // The search may answer with any of the 256 entries, all of them
            // greys of the ramp: every register must show its grey.
            set_grey_ramp(16);
            load_dac(256);
        } else if (option == ColorOption::LOAD_DAC)
            load_dac_file();
        else
            set_default_palette();
        build_colour_lists(256);
        search_colours = 256;
    } else if (kind == PaletteKind::VGA_16) {
        if (option == ColorOption::GRAYS_64 || option == ColorOption::GRAYS_16) {
            set_grey_ramp(16);
            build_colour_lists(16);
        } else {
            if (option == ColorOption::LOAD_DAC)
                load_dac_file();
            else
                set_default_palette();
            build_colour_lists(256);
        }
        search_colours = 16;
    } else {
        if (option == ColorOption::GRAYS_64) {
            set_grey_ramp(64);
            build_colour_lists(64);
            search_colours = 64;
        } else if (option == ColorOption::GRAYS_16) {
            set_grey_ramp(16);
            build_colour_lists(16);
            search_colours = 16;
        } else {
            if (option == ColorOption::LOAD_DAC)
                load_dac_file();
            else
                set_default_palette();
            build_colour_lists(256);
            search_colours = 256;
        }
    }
}

// -1 when the optimisation's histogram was aborted.
int16_t vga_palette(PaletteKind kind)
{
    if (settings.optimize_palette) {
        const int16_t colours = kind == PaletteKind::VGA_16 ? 16 : 256;
        search_colours = colours;
        if (optimise_vga_palette(colours) == -1) return -1;
    } else {
        fixed_vga_palette(kind);
    }
    // In the 16-colour mode a pixel value reaches the DAC through the
    // attribute palette, which the mode set leaves in the EGA order: pixel k
    // must select DAC register k for the colours just chosen to show.
    if (kind == PaletteKind::VGA_16) set_all_palette_registers(identity_palette.data());
    return 0;
}

// The palette of the mode's kind; -1 when its histogram was aborted.
int16_t mode_palette(PaletteKind kind)
{
    switch (kind) {
    case PaletteKind::EGA_STANDARD:
        settings.optimize_palette = 0;   // these modes show the default EGA palette
        return build_ega_palette();
    case PaletteKind::EGA_OPTIMISABLE:
        if (line_art()) settings.optimize_palette = 0;
        return build_ega_palette();
    case PaletteKind::VGA_256:
    case PaletteKind::VGA_16:
    case PaletteKind::SUPER_VGA_256:
        return vga_palette(kind);
    }
    return 0;
}

using ModeWalker = int16_t (*)(RowRoutine row_routine, int16_t column_step, int16_t top);

// By ModeWalk and RowDrawing, the columns of the display-mode table.
constexpr ModeWalker MODE_WALKERS[] = {
    nullptr,
    walk_every_second_row,
    walk_seven_of_eight_rows,
    walk_vga_200_lines,
    walk_vga_480_lines,
    walk_svga_400_lines,
    walk_svga_480_lines,
    walk_svga_600_lines,
    walk_hercules_cell_rows,
};
constexpr RowRoutine ROW_ROUTINES[] = {
    nullptr,
    convert_row_0,
    convert_row_1,
    convert_row_2,
    convert_row_3,
    convert_row_4,
    convert_row_5,
    convert_row_6,
    convert_row_7,
    convert_row_8,
    convert_row_9,
    convert_row_10,
};
static_assert(std::size(MODE_WALKERS) == size_t(ModeWalk::HERCULES_CELL_ROWS) + 1);
static_assert(std::size(ROW_ROUTINES) == size_t(RowDrawing::HERCULES_CELLS) + 1);

// Enters the mode, builds its palette, walks its grid rows from the bottom
// of the screen upwards.
int16_t convert_mode(const DisplayModeRow& m)
{
    if (m.walk == ModeWalk::NONE) {
        set_display_mode();   // reports the mode it cannot enter
        return 0;
    }
    // The palette of some modes is built before the mode is entered; nothing of it shows yet.
    if (m.palette_first && mode_palette(m.palette) == -1) return -1;
    set_display_mode();
    draw_row = screen_max_y;
    if (!m.palette_first && mode_palette(m.palette) == -1) return -1;
    reset_error_rows();
    return MODE_WALKERS[size_t(m.walk)](ROW_ROUTINES[size_t(m.rows)], m.column_step, m.top_row);
}

// The zoom rectangle (frame units) mapped into the source.
void map_zoom_into_source()
{
    draw_scale = view_scale;
    const int16_t ox = source_window.first_column;
    const int16_t oy = source_window.first_row;
    draw_window.last_column = std::min<int16_t>(int16_t(ox + scaled(zoom_rect.last_column)), source_window.last_column);
    draw_window.last_row = std::min<int16_t>(int16_t(oy + scaled(zoom_rect.last_row)), source_window.last_row);
    draw_window.first_column = int16_t(ox + scaled(zoom_rect.first_column));
    draw_window.first_row = int16_t(oy + scaled(zoom_rect.first_row));
}

void choose_draw_scale()
{
    const ViewRect& f = frame_extent;
    if (f.last_column == 0 || f.last_row == 0) return;
    if (settings.zoom_mode == 1) {
        draw_scale = view_scale;
        return;
    }
    // ZOOM stretches the drawn part until its longer side fills the frame grid.
    const double by_rows = double(draw_window.last_row - draw_window.first_row) / f.last_row;
    const double by_columns = double(draw_window.last_column - draw_window.first_column) / f.last_column;
    draw_scale = std::max(by_rows, by_columns);
}

}  // namespace

int16_t source_x(int16_t gx)
{
    return int16_t(scaled(gx) + draw_window.first_column);
}

int16_t source_y(int16_t gy)
{
    return int16_t(scaled(gy) + draw_window.first_row);
}

static void reset_drawing_position()
{
    draw_row = 0;
    draw_column = 0;
    search_colours = 256;
    plain_row_loops = true;
    column_sources.step = 0;   // no row walk has a step of 0: the next one makes its table
    column_sources.count = 0;
}
PAVO_STATE_RESET(reset_drawing_position);

int16_t convert_picture()
{
    win_key_flush();
    draw_window = source_window;
    sample_window = draw_window;
    map_zoom_into_source();
    choose_draw_scale();
    sample_window.first_column = truncate_coordinate(meter_rect.first_column * view_scale);
    sample_window.first_row = truncate_coordinate(meter_rect.first_row * view_scale);
    sample_window.last_column = truncate_coordinate(meter_rect.last_column * view_scale);
    sample_window.last_row = truncate_coordinate(meter_rect.last_row * view_scale);
    if (settings.zoom_mode == 2) draw_scale /= postage_stamp_scale;

    set_pcx_display_type();
    prepare_palette_map();
    clear_colour_cache();

    const int16_t result = convert_mode(current_mode());
    if (settings.color_option == ColorOption::SAVE_DAC && offers_option(settings.display_mode, ColorOption::SAVE_DAC))
        save_dac_file();

    restore_palette_map();
    win_key_flush();
    reset_mouse();   // the driver adopts the new screen mode; the pointer stays hidden
    return result;
}
