// The row routines: one screen row of a display mode from one source row,
// cell by cell along the frame grid's columns.
#include "convert/row_routines.h"

#include "board/card_check.h"
#include "convert/colour_reduction.h"
#include "convert/source_pixels.h"
#include "convert/view_math.h"
#include "convert/views.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/state_reset.h"
#include "display/display_modes.h"
#include "display/palette.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <array>
#include <iterator>
#include <type_traits>
#include <utility>

bool plain_row_loops = true;

RowContext row_context(const ConversionJob& job, const ViewRect& window, double scale, const ViewRect& frame,
                       const RowContext& left)
{
    RowContext ctx = left;
    ctx.window = window;
    ctx.frame = frame;
    ctx.scale = scale;
    // The right-edge fill runs only when the whole frame is drawn at full size.
    ctx.whole_frame = window.last_column == frame.last_column && window.last_row == frame.last_row &&
                      job.zoom_mode != ZOOM_MODE_POSTAGE_STAMP;
    ctx.bright = job.bright_adjustment;
    ctx.diffusion = job.diffusion_adjustment;
    ctx.line_art = job.line_art;
    // A row is plain when none of brightness adjustment, diffusion and line
    // art is set, as in most conversions. Plain rows get loops of their own in
    // which those settings are constants: the tests of them drop out of every cell.
    ctx.plain = plain_row_loops && ctx.bright == 0 && ctx.diffusion == 0 && !ctx.line_art;
    return ctx;
}

// As source_x and source_y (views.h) do with draw_scale and draw_window.
int16_t context_source_x(const RowContext& ctx, int16_t gx)
{
    return int16_t(truncate_coordinate(gx * ctx.scale) + ctx.window.first_column);
}

int16_t context_source_y(const RowContext& ctx, int16_t gy)
{
    return int16_t(truncate_coordinate(gy * ctx.scale) + ctx.window.first_row);
}

namespace {

// The pixels a row routine puts, gathered while they follow each other
// along one screen row and written as one run (put_pixel_run) as soon as
// the next pixel does not continue it, and before anything else looks at
// the screen. Display memory and the chip's registers end as the pixels
// put one by one in the same order leave them.
struct RowRun {
    // The routine of a mode that puts a run pixel by pixel anyway: its
    // pixels go straight to it. Chosen again at every row's start.
    PutPixelRoutine direct = nullptr;
    int16_t y = 0, first = 0;
    int count = 0;
    std::array<int16_t, 1024> colours{};
    // Cells two rows high put their pixels of row y + 1 from `first` on
    // here: each cell its upper pixels, then its lower ones. The run of row
    // y goes first, then this one: every pixel is put once, the one put
    // last is still put last.
    int below_count = 0;
    std::array<int16_t, 1024> below{};
};
RowRun row_run;

void flush_row_run()
{
    RowRun& r = row_run;
    if (r.count != 0) put_pixel_run(r.first, r.y, r.count, r.colours.data());
    if (r.below_count != 0) put_pixel_run(r.first, int16_t(r.y + 1), r.below_count, r.below.data());
    r.count = 0;
    r.below_count = 0;
}

[[gnu::always_inline]] inline void run_pixel(int16_t x, int16_t y, int16_t colour)
{
    RowRun& r = row_run;
    if (r.direct) {
        r.direct(x, y, colour);
        return;
    }
    if (x != r.first + r.count || y != r.y || r.count == int(r.colours.size()) || r.below_count != 0) [[unlikely]] {
        flush_row_run();
        r.first = x;
        r.y = y;
    }
    r.colours[size_t(r.count++)] = colour;
}

// The end of every row routine: the row's last run, then the keyboard.
int16_t finish_row()
{
    flush_row_run();
    return poll_abort_or_save();
}

void put_mapped(int16_t x, int16_t y, uint8_t entry)
{
    run_pixel(x, y, palette_map[entry]);
}

// The rest of the screen row, from ctx.drawn_columns on, in entry 0 of the last
// cell; with `two_rows` the row below too, where the screen has it.
void fill_right_edge(RowContext& ctx, int16_t row, const uint8_t* cell, bool two_rows)
{
    if (!ctx.whole_frame) return;
    const bool second = two_rows && row + 1 <= screen_max_y;
    int16_t column = ctx.drawn_columns;
    for (; column <= screen_max_x; ++column) {
        put_mapped(column, row, cell[0]);
        if (second) put_mapped(column, int16_t(row + 1), cell[0]);
    }
    ctx.drawn_columns = column;
}

// The Hercules fill repeats the last cell's entries in the order its
// two-row layout uses, two rows at a time.
void fill_right_edge_herc(RowContext& ctx, int16_t row, const uint8_t* cell)
{
    if (!ctx.whole_frame) return;
    static const uint8_t order[6] = {4, 1, 0, 5, 2, 3};
    int next = 0;
    int16_t column = ctx.drawn_columns;
    for (; column <= screen_max_x; ++column) {
        put_mapped(column, row, cell[order[next]]);
        put_mapped(column, int16_t(row + 1), cell[order[next + 1]]);
        next = (next + 2) % 6;
    }
    ctx.drawn_columns = column;
}

// The source column of every grid column a row walk visits. The scale and
// the window stay as they are through a conversion, so the columns are worked
// out once for all its rows, again only when one of them changes.
struct ColumnSources {
    double scale = 0;
    int16_t origin = 0, first = 0, last = -1, step = 0;
    bool through_last = false;
    int count = 0;
    bool rising = true;   // no column's source column is left of the one before
    std::array<int16_t, 65536> column{};
    // The columns a walk with this limit visits: those before the first
    // whose source column passes it (INT_MIN: not worked out yet).
    int limit = INT_MIN;
    int within = 0;
};
ColumnSources column_sources;

ColumnSources& grid_column_sources(const RowContext& ctx, int16_t column_step, bool through_last)
{
    ColumnSources& t = column_sources;
    const int16_t first = ctx.frame.first_column, last = ctx.frame.last_column;
    // A NaN scale never equals itself: such a table is remade, which is still right.
    if (t.scale == ctx.scale && t.origin == ctx.window.first_column && t.first == first && t.last == last &&
        t.step == column_step && t.through_last == through_last)
        return t;
    t.scale = ctx.scale;
    t.origin = ctx.window.first_column;
    t.first = first;
    t.last = last;
    t.step = column_step;
    t.through_last = through_last;
    t.limit = INT_MIN;
    t.count = 0;
    for (int gx = first; through_last ? gx <= last : gx < last; gx += column_step)
        t.column[size_t(t.count++)] = context_source_x(ctx, int16_t(gx));
    t.rising = true;
    for (int c = 1; c < t.count; ++c) t.rising = t.rising && t.column[size_t(c)] >= t.column[size_t(c - 1)];
    return t;
}

// The grid columns a row walk visits: from `first` on, `count` of them, the
// source column of each in `source`.
struct RowColumns {
    const int16_t* source;
    int count;
    int first;
    bool rising;   // no source column left of the one before
};

// The columns of a walk with `column_step` (`through_last`: the frame's last
// column too) that stop before a block whose `lookahead` extra columns would
// pass the drawn window. They stay the same through a conversion and are
// counted once.
RowColumns row_columns(const RowContext& ctx, int16_t column_step, bool through_last, int16_t lookahead)
{
    ColumnSources& sources = grid_column_sources(ctx, column_step, through_last);
    const int limit = ctx.window.last_column - lookahead;
    if (sources.limit != limit) {
        sources.limit = limit;
        sources.within = 0;
        while (sources.within < sources.count && sources.column[size_t(sources.within)] <= limit) ++sources.within;
    }
    return {sources.column.data(), sources.within, sources.first, sources.rising};
}

// walk_columns from cell c on, at screen column `column`, for a row whose
// earlier cells are placed already.
template <typename CellAt>
void walk_columns_from(RowContext& ctx, const RowColumns& columns, int16_t column_step, int c, int16_t column,
                       CellAt cell_at)
{
    // Nothing a cell does looks at ctx.drawn_columns: it is set once, after the cells.
    for (; c < columns.count; ++c) cell_at(int16_t(columns.first + c * column_step), columns.source[c], c, column);
    ctx.drawn_columns = column;
}

// Walks the frame grid columns of one row: `cell_at` (gx, sx, c, column)
// reads the block at source column sx, builds the cell and places it from
// screen column `column` on, which it advances; ctx.drawn_columns ends where it
// does. The other arguments are row_columns's.
template <typename CellAt>
void walk_columns(RowContext& ctx, int16_t column_step, bool through_last, int16_t lookahead, CellAt cell_at)
{
    const RowColumns columns = row_columns(ctx, column_step, through_last, lookahead);
    walk_columns_from(ctx, columns, column_step, 0, 0, cell_at);
}

struct Block {
    // The components; a keyed block leaves them at 0, its key names them.
    uint8_t r = 0, g = 0, b = 0;
    // -1, or for a held pixel without adjustment its colour word's 15 bits,
    // as cell_colours_of takes them (its colour_cache_key, its components the
    // fields doubled). Only the plain rows' cells of single pixels have one.
    int key = -1;
    // Names the block's components among the blocks of one row routine:
    // KEYED with the colour word's 15 bits where the block is one held pixel
    // without adjustment (its components are its fields doubled, so the word
    // names them), else COMPONENTS with the components themselves.
    uint32_t id = 0;
    static constexpr uint32_t COMPONENTS = 1u << 24, KEYED = 1u << 25;
};

// The blocks of one row routine's source row.
template <int count, bool plain>
struct Blocks {
    using Row = BlockRow<count, plain>;
    Row row;
    // Blocks at columns below words_end read the reader's words of the
    // block's rows straight from here (words_end 0 while the reader does not
    // hold them all). The reader loads other rows only when a pixel it does
    // not hold is read, so they are asked for again only after that.
    std::array<const uint16_t*, Row::rows> words{};
    uint32_t words_end = 0;

    Blocks(int16_t s, const RowContext& ctx) : row(s, ctx.bright) { hold_words(); }
    void hold_words()
    {
        words_end = row.held_end;
        for (int r = 0; r < Row::rows; ++r) {
            words[size_t(r)] = row.held_words(0, r);
            if (words[size_t(r)] == nullptr) words_end = 0;
        }
    }
    [[gnu::always_inline]] Block at(int16_t sx)
    {
        Block block;
        if (uint32_t(int32_t(sx)) < words_end) [[likely]] {
            if constexpr (count == 1 && plain) {
                // A single pixel's components are its 5-bit fields doubled: without
                // a brightness adjustment the cache key is the colour word itself,
                // and the search takes the components from it where it needs them.
                block.key = words[0][sx] & 0x7FFF;
                block.id = Block::KEYED | uint32_t(block.key);
                return block;
            }
            BlockSums sums;
            for (int r = 0; r < Row::rows; ++r)
                for (int column = 0; column < Row::columns; ++column) sums.add(words[size_t(r)][sx + column]);
            row.components(sums, block.r, block.g, block.b);
        } else {
            row.components(row.sums_at(sx), block.r, block.g, block.b);
            hold_words();
        }
        block.id = Block::COMPONENTS | uint32_t(block.r) << 16 | uint32_t(block.g) << 8 | block.b;
        return block;
    }
};

// Runs a row routine's body with `plain` (std::true_type or std::false_type)
// saying whether the context's rows are plain.
template <typename Body>
int16_t with_row_kind(const RowContext& ctx, Body body)
{
    return ctx.plain ? body(std::true_type{}) : body(std::false_type{});
}

// What every cell of a row shares, read once at the row's start. `tall`:
// the row's cells are two rows high (place<6>), else one (place<1..3>).
template <bool plain, bool tall = false>
struct RowCells {
    int16_t row;
    int phase;           // cell_phase(row)
    bool line_art_set;
    int16_t diffusion;   // the context's, 0 in a plain row
    int16_t ncolours;    // colours of the nearest-colour search
    // While every cell so far has gone into the row's run from its column 0
    // on (as the row routines place them), the run holds next_column pixels
    // and the next cell at next_column continues it; -1 once one has not
    // (or the mode's pixels go straight to its routine).
    mutable int next_column = -1;

    RowCells(const RowContext& ctx, int16_t screen_row, int16_t colours)
        : row(screen_row), phase(cell_phase(screen_row)), line_art_set(!plain && ctx.line_art),
          diffusion(plain ? int16_t(0) : ctx.diffusion), ncolours(colours)
    {
        flush_row_run();
        const PutPixelRoutine put = put_pixel_routine();
        row_run.direct = pixel_runs_in_one_step(put) ? nullptr : put;
        row_run.y = row;
        row_run.first = 0;
        next_column = row_run.direct ? -1 : 0;
    }
    bool art() const { return !plain && line_art_set; }
    // The block and the entries of the row's last cell of each length: a
    // smooth picture gives the same block again and again.
    struct LastCell {
        uint32_t block = 0;   // its Block::id, 0 for none yet
        std::array<uint8_t, 6> entries{};
    };
    mutable std::array<LastCell, 7> last{};

    // Finds the cell's entries and says where they are: in `cell`, or for a
    // plain cell of two or more entries with the row's last cell of its length.
    template <int len>
    [[gnu::always_inline]] const uint8_t* colours(const Block& k, uint8_t* cell, int16_t sx, int16_t column_step) const
    {
        static_assert(len >= 1 && len <= 6);
        if constexpr (plain && len >= 2) {
            // Without diffusion a cell's entries follow from its block and its
            // length through the colour cache alone, and an entry the cache
            // knows stays as it is: the search of a block it has done on this
            // row finds every colour it asks for known, and so the same entries,
            // leaving the cache as it is. Such a cell takes the entries it got.
            // Nor does it need the block of a cell the conversion has made already:
            // the cell memo holds its entries.
            LastCell& l = last[len];
            if (l.block != k.id) {
                l.block = k.id;
                if constexpr (len <= 3) {
                    const CellMemoKey memo = k.key >= 0 ? cell_memo_key_of_word(k.key) : cell_memo_key(k.r, k.g, k.b);
                    if (memo_entries<len>(memo, l.entries.data())) return l.entries.data();
                    cell_colours_of(k.r, k.g, k.b, l.entries.data(), len, sx, column_step, ncolours, 0, k.key);
                    remember_entries<len>(memo, l.entries.data());
                } else {
                    cell_colours_of(k.r, k.g, k.b, l.entries.data(), len, sx, column_step, ncolours, 0, k.key);
                }
            }
            return l.entries.data();
        }
        cell_colours_of(k.r, k.g, k.b, cell, len, sx, column_step, ncolours, diffusion, k.key);
        return cell;
    }
    template <int n>
    [[gnu::always_inline]] void place(int16_t& column, const uint8_t* cell) const
    {
        // A cell that continues the row's run goes straight into its colours
        // (a cell two rows high its lower pixels into the run below), each
        // pixel where run_pixel would have put it.
        static_assert((n == 6) == tall, "the cells of a row are of one height");
        constexpr int width = n == 6 ? 3 : n;
        if (column == next_column && column <= int(row_run.colours.size()) - width) [[likely]] {
            int16_t* upper = row_run.colours.data() + column;
            const int16_t at = column;
            if constexpr (n == 6) {
                int16_t* lower = row_run.below.data() + column;
                place_cell_of<n>(column, row, phase, cell, [=, y = row](int16_t px, int16_t py, int16_t colour) {
                    (py == y ? upper : lower)[px - at] = colour;
                });
                row_run.below_count = column;
            } else {
                place_cell_of<n>(column, row, phase, cell, [=](int16_t px, int16_t, int16_t colour) {
                    upper[px - at] = colour;
                });
            }
            next_column = column;
            row_run.count = column;
            return;
        }
        next_column = -1;
        place_cell_of<n>(column, row, phase, cell, [](int16_t x, int16_t y, int16_t colour) {
            run_pixel(x, y, colour);
        });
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

// The entry of a plain cell of one held pixel of colour word `key` (15
// bits) that the colour cache does not know yet.
[[gnu::noinline]] uint8_t held_pixel_entry(int key, int16_t ncolours)
{
    uint8_t entry;
    cell_colours_of(0, 0, 0, &entry, 1, 0, 0, ncolours, 0, key);
    return entry;
}

// The entries of a plain cell of `len` (2 or 3) single held pixels of
// colour word `key` (15 bits) as cell_colours_of finds them, into the cell
// memo; out of line, as the memo knows most cells and most repeat the one
// before.
template <int len>
[[gnu::noinline]] void held_cell_entries(int key, uint8_t* entries, int16_t ncolours)
{
    cell_colours_of(0, 0, 0, entries, len, 0, 0, ncolours, 0, key);
    remember_entries<len>(cell_memo_key_of_word(key), entries);
}

// The entries of the cells of a row routine (1, 2 or 3 each) over one
// period of grid columns, or of cells (`by_cell`), from a multiple of it on.
template <int P, bool BY_CELL>
struct CellPattern {
    static constexpr int period = P;
    static constexpr bool by_cell = BY_CELL;
    std::array<int, P> lengths;

    constexpr int pixels() const
    {
        int n = 0;
        for (const int len : lengths) n += len;
        return n;
    }
    // The place in the period of grid column gx, cell c.
    static int place(int gx, int c)
    {
        const int i = by_cell ? c : gx;
        return ((i % P) + P) % P;
    }
};

// The cells of a plain row of single held pixels from cell c on, while the
// reader holds their pixels and the row's run has room, their lengths by
// `pattern`, each placed left to right in the row's entry order. The cells
// go straight into the row's run as place<len> puts them, their entries are
// those cells.colours<len> finds (an entry the cache knows stays as it is: a
// cell of the block and length of the one before takes its entries), and
// the last cell's entries end in `cell`, where `placed` then points. Whole
// periods of columns the reader holds are placed without a test between
// their cells. Returns the cell after the last placed; `column` ends after it.
template <const auto& pattern>
int held_pixel_cells(const RowCells<true>& cells, const Blocks<1, true>& blocks, const RowColumns& columns,
                     int16_t column_step, int c, int16_t& column, uint8_t* cell, const uint8_t*& placed)
{
    if (cells.next_column != column || row_run.count != column || blocks.words_end == 0) return c;
    const uint16_t* const words = blocks.words[0];
    const uint32_t words_end = blocks.words_end;
    const int16_t* const source = columns.source;
    int16_t* const out = row_run.colours.data();
    constexpr int run_size = int(std::tuple_size_v<decltype(row_run.colours)>);
    const uint8_t* const order2 = CELL_ORDER_2[cells.phase];
    const uint8_t* const order3 = CELL_ORDER_3[cells.phase];
    const int16_t ncolours = cells.ncolours;
    // The last cell of each length: its key (-1 none yet), entries and colours as placed.
    int key2 = -1, key3 = -1;
    uint8_t entries2[2] = {}, entries3[3] = {};
    uint32_t placed2 = 0;
    uint64_t placed3 = 0;
    int last_len = 0;
    int at = column;
    // A cell of three writes four colours: the fourth is the next cell's or past the run.
    auto place_cell = [&](auto length, int key) __attribute__((always_inline)) {
        constexpr int len = decltype(length)::value;
        last_len = len;
        if constexpr (len == 1) {
            const uint16_t known = colour_cache[size_t(key)];
            const uint8_t entry = known & 0x8000 ? uint8_t(known) : held_pixel_entry(key, ncolours);
            out[at] = palette_map[entry];
        } else if constexpr (len == 2) {
            if (key != key2) {
                if (!memo_entries<2>(cell_memo_key_of_word(key), entries2))
                    held_cell_entries<2>(key, entries2, ncolours);
                key2 = key;
                placed2 = uint32_t(uint16_t(palette_map[entries2[order2[0]]])) |
                          uint32_t(uint16_t(palette_map[entries2[order2[1]]])) << 16;
            }
            std::memcpy(out + at, &placed2, sizeof placed2);
        } else {
            if (key != key3) {
                if (!memo_entries<3>(cell_memo_key_of_word(key), entries3))
                    held_cell_entries<3>(key, entries3, ncolours);
                key3 = key;
                placed3 = uint64_t(uint16_t(palette_map[entries3[order3[0]]])) |
                          uint64_t(uint16_t(palette_map[entries3[order3[1]]])) << 16 |
                          uint64_t(uint16_t(palette_map[entries3[order3[2]]])) << 32;
            }
            std::memcpy(out + at, &placed3, sizeof placed3);
        }
        at += len;
    };
    constexpr int P = pattern.period;
    const bool periods = columns.rising && (pattern.by_cell || column_step == 1);
    for (;;) {
        if (periods) {
            // The source columns of a period rise: its first and last say whether the reader holds them all.
            while (c + P <= columns.count && pattern.place(columns.first + c * column_step, c) == 0 &&
                   at + pattern.pixels() + 1 <= run_size && source[c] >= 0 &&
                   uint32_t(source[c + P - 1]) < words_end) {
                [&]<size_t... J>(std::index_sequence<J...>) {
                    (place_cell(std::integral_constant<int, pattern.lengths[J]>{}, words[source[c + int(J)]] & 0x7FFF),
                     ...);
                }(std::make_index_sequence<P>{});
                c += P;
            }
        }
        if (c >= columns.count) break;
        const uint32_t sx = uint32_t(int32_t(source[c]));
        if (sx >= words_end || at + 4 > run_size) break;
        const int key = words[sx] & 0x7FFF;
        switch (pattern.lengths[size_t(pattern.place(columns.first + c * column_step, c))]) {
        case 1: place_cell(std::integral_constant<int, 1>{}, key); break;
        case 2: place_cell(std::integral_constant<int, 2>{}, key); break;
        default: place_cell(std::integral_constant<int, 3>{}, key); break;
        }
        ++c;
    }
    if (last_len == 0) return c;
    // The cache knows the last cell's colour now.
    if (last_len == 1) cell[0] = uint8_t(colour_cache[size_t(words[source[c - 1]] & 0x7FFF)]);
    if (last_len == 2) std::copy_n(entries2, 2, cell);
    if (last_len == 3) std::copy_n(entries3, 3, cell);
    placed = cell;
    column = int16_t(at);
    cells.next_column = at;
    row_run.count = at;
    return c;
}

// ---------------------------------------------------------------------------
// Row routines: one screen row from source row s.
// ---------------------------------------------------------------------------

// CGA rows: 4-pixel blocks in intensity patterns of 2 and 3 pixels, by row
// and cell parity (CGA 320 x 200 starts with 2, CGA 640 x 200 with 3), or line art.
template <int even_cells, uint8_t (*art_colour)(uint8_t, uint8_t, uint8_t)>
int16_t cga_row(RowContext& ctx, int16_t s, int16_t column_step, int16_t row, int16_t lookahead)
{
    return with_row_kind(ctx, [&](auto plain) {
        uint8_t cell[8] = {};
        const RowCells<plain> cells(ctx, row, 0);
        Blocks<4, plain> blocks(s, ctx);
        walk_columns(ctx, column_step, false, lookahead, [&](int16_t, int16_t sx, int c, int16_t& column) {
            const Block k = blocks.at(sx);
            const bool even = (s + c) % 2 == 0;
            constexpr int odd_cells = 5 - even_cells;
            if (cells.art())
                std::fill_n(cell, 3, art_colour(k.r, k.g, k.b));
            else
                pattern_cell(int16_t(even ? even_cells : odd_cells), uint8_t(k.r / 2), uint8_t(k.g / 2), cell);
            cells.template place_either<even_cells, odd_cells>(even, column, cell);
        });
        fill_right_edge(ctx, row, cell, false);
        return finish_row();
    });
}

// CGA 320 x 200, 4 colours.
int16_t cga_intensity_pattern_row(RowContext& ctx, int16_t s, int16_t column_step, int16_t row)
{
    return cga_row<2, line_art_cga4>(ctx, s, column_step, row, 4);
}

// CGA 640 x 200, 2 colours.
int16_t cga_black_white_row(RowContext& ctx, int16_t s, int16_t column_step, int16_t row)
{
    return cga_row<3, line_art_mono>(ctx, s, column_step, row, 0);
}

// EGA 16-colour rows (EGA 320 x 200, 640 x 200, 640 x 350): nearest-colour
// cells of `len` 3 or 2 (EGA 320 x 200: 6 or 4 from a wider block), line art
// of `art_entries`.
template <int block, int len_even, int len_odd, int art_entries>
int16_t ega_row(RowContext& ctx, int16_t s, int16_t column_step, int16_t row)
{
    return with_row_kind(ctx, [&](auto plain) {
        uint8_t cell[8] = {};
        const RowCells<plain> cells(ctx, row, 16);
        Blocks<block, plain> blocks(s, ctx);
        const uint8_t* placed = cell;   // the entries of the last cell placed
        walk_columns(ctx, column_step, false, 0, [&](int16_t, int16_t sx, int c, int16_t& column) {
            const Block k = blocks.at(sx);
            const bool even = (s + c) % 2 == 0;
            placed = cell;
            if (cells.art())
                std::fill_n(cell, art_entries, line_art_ega(k.r, k.g, k.b));
            else if (even)
                placed = cells.template colours<len_even>(k, cell, sx, column_step);
            else
                placed = cells.template colours<len_odd>(k, cell, sx, column_step);
            cells.template place_either<3, 2>(even, column, placed);
        });
        fill_right_edge(ctx, row, placed, false);
        return finish_row();
    });
}

// EGA 320 x 200.
int16_t ega_wide_cell_row(RowContext& ctx, int16_t s, int16_t column_step, int16_t row)
{
    return ega_row<8, 6, 4, 6>(ctx, s, column_step, row);
}

// EGA 640 x 200.
int16_t ega_cell_row(RowContext& ctx, int16_t s, int16_t column_step, int16_t row)
{
    return ega_row<2, 3, 2, 6>(ctx, s, column_step, row);
}

// EGA 640 x 350: line art of three entries.
int16_t ega_cell_row_art_3(RowContext& ctx, int16_t s, int16_t column_step, int16_t row)
{
    return ega_row<2, 3, 2, 3>(ctx, s, column_step, row);
}

// VGA 320 x 200 x 256: one pixel per grid column, and an extra pixel from
// the next source column wherever the screen column reaches a multiple of 5, so
// that 256 grid columns fill 319 screen columns.
int16_t vga_stretched_pixel_row(RowContext& ctx, int16_t s, int16_t column_step, int16_t row)
{
    return with_row_kind(ctx, [&](auto plain) {
        uint8_t cell[8] = {};
        const RowCells<plain> cells(ctx, row, 256);
        Blocks<4, plain> blocks(s, ctx);
        walk_columns(ctx, column_step, true, 0, [&](int16_t, int16_t sx, int, int16_t& column) {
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
        fill_right_edge(ctx, row, cell, false);
        return finish_row();
    });
}

// Rows of wide and narrow cells, `pattern` telling which (a wide cell has
// wide_len entries); line art asks the search for `art_len` entries and
// spreads the first over the cell.
template <int block, int wide_len, int narrow_len, int art_len, const auto& pattern>
int16_t two_width_row(RowContext& ctx, int16_t s, int16_t column_step, int16_t row, bool fill_two_rows)
{
    return with_row_kind(ctx, [&](auto plain) {
        uint8_t cell[8] = {};
        const RowCells<plain> cells(ctx, row, ctx.search_colours);
        Blocks<block, plain> blocks(s, ctx);
        const uint8_t* placed = cell;   // the entries of the last cell placed
        const RowColumns columns = row_columns(ctx, column_step, false, 0);
        auto cell_at = [&](int16_t gx, int16_t sx, int c, int16_t& column) {
            const Block k = blocks.at(sx);
            const bool wide = pattern.lengths[size_t(pattern.place(gx, c))] == wide_len;
            if (cells.art()) {
                cells.template colours<art_len>(k, cell, sx, column_step);
                std::fill_n(cell + 1, wide_len - 1, cell[0]);
                placed = cell;
            } else if (wide) {
                placed = cells.template colours<wide_len>(k, cell, sx, column_step);
            } else {
                placed = cells.template colours<narrow_len>(k, cell, sx, column_step);
            }
            cells.template place_either<wide_len, narrow_len>(wide, column, placed);
        };
        // A plain row's cells of single held pixels go the short way; any
        // other cell (a pixel the reader does not hold yet, which loads it) this one.
        int16_t column = 0;
        for (int c = 0;;) {
            if constexpr (plain && block == 1)
                c = held_pixel_cells<pattern>(cells, blocks, columns, column_step, c, column, cell, placed);
            if (c >= columns.count) break;
            cell_at(int16_t(columns.first + c * column_step), columns.source[c], c, column);
            ++c;
        }
        ctx.drawn_columns = column;
        fill_right_edge(ctx, row, placed, fill_two_rows);
        return finish_row();
    });
}

// By cell: 3 entries in the even cells, 2 in the odd ones.
constexpr CellPattern<2, true> VGA_16_CELLS = {{3, 2}};
// Every fourth cell, or grid column, 2 entries, the others 1.
constexpr CellPattern<4, true> SVGA_640_BY_CELL = {{2, 1, 1, 1}};
constexpr CellPattern<4, false> SVGA_640_BY_COLUMN = {{2, 1, 1, 1}};

// VGA 640 x 480 x 16.
int16_t vga_16_cell_row(RowContext& ctx, int16_t s, int16_t column_step, int16_t row)
{
    return two_width_row<2, 3, 2, 3, VGA_16_CELLS>(ctx, s, column_step, row, false);
}

// Super VGA 640 wide: 511 grid columns, every fourth cell two pixels wide,
// chosen by the cell counter (mode 7) or the grid column (mode 8).
template <bool by_grid_column>
int16_t svga_640_row(RowContext& ctx, int16_t s, int16_t column_step, int16_t row)
{
    if constexpr (by_grid_column)
        return two_width_row<1, 2, 1, 1, SVGA_640_BY_COLUMN>(ctx, s, column_step, row, false);
    else
        return two_width_row<1, 2, 1, 1, SVGA_640_BY_CELL>(ctx, s, column_step, row, true);
}

int16_t svga_640_row_by_cell(RowContext& ctx, int16_t s, int16_t column_step, int16_t row)
{
    return svga_640_row<false>(ctx, s, column_step, row);
}

int16_t svga_640_row_by_column(RowContext& ctx, int16_t s, int16_t column_step, int16_t row)
{
    return svga_640_row<true>(ctx, s, column_step, row);
}

// By grid column: 3 entries at every 16th, 2 at the other even ones, 1 at the odd ones.
constexpr CellPattern<16, false> SVGA_800_CELLS = {{3, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1}};

// Super VGA 800 x 600: cells of 3 pixels at every 16th grid column, 2 at
// the other even ones, 1 at the odd ones: 511 grid columns make 799 pixels.
int16_t svga_800_row(RowContext& ctx, int16_t s, int16_t column_step, int16_t row)
{
    return with_row_kind(ctx, [&](auto plain) {
        uint8_t cell[8] = {};
        const RowCells<plain> cells(ctx, row, ctx.search_colours);
        Blocks<1, plain> blocks(s, ctx);
        const uint8_t* placed = cell;   // the entries of the last cell placed
        const RowColumns columns = row_columns(ctx, column_step, false, 0);
        auto cell_at = [&](int16_t gx, int16_t sx, int16_t& column) {
            const Block k = blocks.at(sx);
            placed = cell;
            if (cells.art()) {
                cells.template colours<1>(k, cell, sx, column_step);
                std::fill_n(cell + 1, 7, cell[0]);
            }
            if (gx % 2 != 0) {
                if (!cells.art()) placed = cells.template colours<1>(k, cell, sx, column_step);
                cells.template place<1>(column, placed);
            } else if (gx % 16 != 0) {
                if (!cells.art()) placed = cells.template colours<2>(k, cell, sx, column_step);
                cells.template place<2>(column, placed);
            } else {
                if (!cells.art()) placed = cells.template colours<3>(k, cell, sx, column_step);
                cells.template place<3>(column, placed);
            }
        };
        // A plain row's cells of held pixels go the short way; any other cell
        // (a pixel the reader does not hold yet, which loads it) this one.
        int16_t column = 0;
        for (int c = 0;;) {
            if constexpr (plain)
                c = held_pixel_cells<SVGA_800_CELLS>(cells, blocks, columns, column_step, c, column, cell, placed);
            if (c >= columns.count) break;
            cell_at(int16_t(columns.first + c * column_step), columns.source[c], column);
            ++c;
        }
        ctx.drawn_columns = column;
        fill_right_edge(ctx, row, placed, false);
        return finish_row();
    });
}

// Hercules 720 x 348: cells of 3 x 2 pixels; every 16th cell is left out,
// so 256 grid columns make 240 cells, 720 pixels.
int16_t hercules_row(RowContext& ctx, int16_t s, int16_t column_step, int16_t row)
{
    return with_row_kind(ctx, [&](auto plain) {
        uint8_t cell[8] = {};
        uint8_t placed[8] = {};
        const RowCells<plain, true> cells(ctx, row, 0);
        Blocks<4, plain> blocks(s, ctx);
        walk_columns(ctx, column_step, false, 0, [&](int16_t, int16_t sx, int c, int16_t& column) {
            const Block k = blocks.at(sx);
            if (cells.art())
                std::fill_n(cell, 6, line_art_mono(k.r, k.g, k.b));
            else
                std::copy_n(herc_levels[herc_level(k.r, k.g, k.b)], 6, cell);
            if (c % 16 == 0) return;
            cells.template place<6>(column, cell);
            std::copy_n(cell, 6, placed);
        });
        fill_right_edge_herc(ctx, row, placed);
        return finish_row();
    });
}

// By RowDrawing, the column of the display-mode table.
constexpr RowRoutine ROW_ROUTINES[] = {
    nullptr,
    cga_intensity_pattern_row,
    cga_black_white_row,
    ega_wide_cell_row,
    ega_cell_row,
    ega_cell_row_art_3,
    vga_stretched_pixel_row,
    vga_16_cell_row,
    svga_640_row_by_cell,
    svga_640_row_by_column,
    svga_800_row,
    hercules_row,
};
static_assert(std::size(ROW_ROUTINES) == size_t(RowDrawing::HERCULES_CELLS) + 1);

void reset_row_routines()
{
    plain_row_loops = true;
    column_sources.step = 0;   // no row walk has a step of 0: the next one makes its table
    column_sources.count = 0;
    row_run = RowRun{};
}
PAVO_STATE_RESET(reset_row_routines);

}  // namespace

RowRoutine row_routine(RowDrawing drawing)
{
    const size_t k = size_t(drawing);
    return k < std::size(ROW_ROUTINES) ? ROW_ROUTINES[k] : nullptr;
}
