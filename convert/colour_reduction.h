// Colour reduction: the tables and routines that turn an averaged block of
// the picture into a cell of palette indices and lay the cell out on the
// screen. Patterns for CGA and Hercules, fixed thresholds for line art, and
// the nearest-colour search (exhaustive over 16 colours, partitioned by hue,
// saturation and value over 256) with error carry and diffusion.
#pragma once

#include "convert/source_pixels.h"
#include "core/settings.h"
#include "display/display_modes.h"

#include <array>
#include <cstdint>

// One colour of the current palette.
struct PaletteEntry {
    uint16_t code;     // EGA palettes: the 6-bit colour code; DAC palettes: own index
    uint16_t count;    // histogram count while an EGA palette is chosen
    uint8_t order;     // sort key of the default EGA order
    uint8_t red, green, blue;   // 0..63
};
extern std::array<PaletteEntry, 256> palette_table;

// The three search lists of the 256-colour search, each sorted by value.
struct ColourListEntry {
    uint8_t index;     // palette index
    int16_t value;     // hue, saturation or value of that palette colour
};
extern std::array<ColourListEntry, 256> hue_list;
extern std::array<ColourListEntry, 256> saturation_list;
extern std::array<ColourListEntry, 256> value_list;

// square_table[d + 63] = 4 d^2 for d = -63..63; square(d) reads it.
extern std::array<int16_t, 127> square_table;
inline int16_t square(int d) { return square_table[d + 63]; }

// The nearest-colour answer of every 15-bit colour (red/2 in bits 14..10,
// green/2 in 9..5, blue/2 in 4..0): bit 15 set = known, low byte the index.
// The VGA palette optimisation borrows it as its histogram.
constexpr int COLOUR_CACHE_SIZE = 32768;
extern std::array<uint16_t, COLOUR_CACHE_SIZE> colour_cache;
// Empties the colour cache and the cell memo below.
void clear_colour_cache();

// The entries of cells of two and of three entries made without diffusion
// from a block's components, as cell_colours_of finds them through the
// colour cache: each follows from the components alone while the cache
// holds. A cell is known by its block's colour word's 15 bits where the
// block is one pixel without adjustment (its components are the word's
// fields doubled), else by its components. A slot holds the key in bits
// 0..18 (the word with bit 15 set, or the components, red << 12 | green << 6
// | blue, with bit 18 set), then the entries a byte each from bit 24 on. A
// conversion that writes no slot leaves the memo's pages untouched:
// cell_memo_written says whether one was written since the last clearing.
constexpr int CELL_MEMO_SLOTS = 4096;
extern std::array<std::array<uint64_t, CELL_MEMO_SLOTS>, 2> cell_memo;   // by entries - 2
extern bool cell_memo_written;

struct CellMemoKey {
    uint32_t key;
    size_t slot;
};
inline CellMemoKey cell_memo_key_of_word(int word)
{
    return {0x8000u | uint32_t(word), size_t(word) & (CELL_MEMO_SLOTS - 1)};
}
inline CellMemoKey cell_memo_key(uint8_t r, uint8_t g, uint8_t b)
{
    const uint32_t components = uint32_t(r) << 12 | uint32_t(g) << 6 | b;
    return {1u << 18 | components, size_t(components ^ components >> 12) & (CELL_MEMO_SLOTS - 1)};
}
// The entries the memo holds for a cell of `len` (2 or 3); false when it holds none.
template <int len>
[[gnu::always_inline]] inline bool memo_entries(CellMemoKey k, uint8_t* entries)
{
    static_assert(len == 2 || len == 3);
    const uint64_t memo = cell_memo[size_t(len - 2)][k.slot];
    if ((memo & 0x7FFFF) != k.key) return false;
    for (int i = 0; i < len; ++i) entries[i] = uint8_t(memo >> (24 + 8 * i));
    return true;
}
template <int len>
inline void remember_entries(CellMemoKey k, const uint8_t* entries)
{
    uint64_t memo = k.key;
    for (int i = 0; i < len; ++i) memo |= uint64_t(entries[i]) << (24 + 8 * i);
    cell_memo[size_t(len - 2)][k.slot] = memo;
    cell_memo_written = true;
}

// Error rows: one entry per source column, errors in 1/32 of a component.
// They cover every column a 16-bit coordinate can name, plus the step of the
// widest cell, so no picture width reaches past them.
struct ErrorEntry {
    int8_t red, green, blue;
};
constexpr int ERROR_ROW_LENGTH = 32768 + 8;
extern ErrorEntry* current_error_row;
extern ErrorEntry* next_error_row;

// Every index written passes through palette_map; the palette screen edits 0..15.
extern std::array<int16_t, 256> palette_map;

// Hercules grey levels: pattern k has ones in its first k of six entries.
extern const uint8_t herc_levels[7][6];

// Search constants of the 256-colour search.
constexpr int16_t DARK_VALUE_LIMIT = 20;
constexpr int16_t DARK_VALUE_RANGE = 40;
constexpr int16_t GREY_SATURATION_LIMIT = 20;
constexpr int16_t GREY_SATURATION_RANGE = 40;
constexpr int16_t HUE_WINDOW = 50;
constexpr uint16_t START_DISTANCE = 12000;
constexpr int16_t NO_HUE = 361;

void build_square_table();
void colour_hsv(uint8_t r, uint8_t g, uint8_t b, int16_t& hue, int16_t& saturation, int16_t& value);
// palette_table 0..count-1 and the search lists from dac_table.
void build_colour_lists(int16_t count);
// Palette index nearest to (r, g, b); ncolours is 16 (exhaustive) or 256 (partitioned).
uint8_t nearest_colour(uint8_t r, uint8_t g, uint8_t b, int16_t ncolours);

// The colour cache entry of (r, g, b): each component's top five bits.
inline int colour_cache_key(uint8_t r, uint8_t g, uint8_t b)
{
    // (r >> 1) * 1024 + (g >> 1) * 32 + (b >> 1), with each top-bits field masked in place.
    return (r & 0xFE) << 9 | (g & 0xFE) << 4 | b >> 1;
}
// nearest_colour of a colour the cache does not know yet, remembered there.
uint8_t remember_nearest(uint8_t r, uint8_t g, uint8_t b, int16_t ncolours);
// nearest_colour through the colour cache; key is colour_cache_key(r, g, b).
inline uint8_t cached_nearest(int key, uint8_t r, uint8_t g, uint8_t b, int16_t ncolours)
{
    const uint16_t known = colour_cache[key];
    return known & 0x8000 ? uint8_t(known) : remember_nearest(r, g, b, ncolours);
}

// The parts of cell_colours that work on the error rows: the error carried
// to column x added to the target, and the cell's error (target x len less
// the sum of its entries, per component) spread to the neighbours. The carry
// is read for every cell, in line; the spread is written out of line.
inline void add_carried_error(int16_t x, int& red, int& green, int& blue)
{
    // Errors are kept in 1/32 of a component; the shift rounds toward minus infinity.
    const ErrorEntry& e = current_error_row[x];
    red = clamp_component(red + (e.red >> 5));
    green = clamp_component(green + (e.green >> 5));
    blue = clamp_component(blue + (e.blue >> 5));
}
// `diffusion` is the diffusion adjustment, 1..10.
void diffuse_cell_error(int16_t x, int16_t xstep, int16_t len, int red_error, int green_error, int blue_error,
                        int diffusion);

// Fills cell[0..len-1]; x is the block's source column, xstep the converter's
// column step, `diffusion` the diffusion adjustment (0: none). In the header
// so that each row routine gets it with its own cell lengths, worked out at
// compile time; the error rows are worked on out of line.
// `key`, when not -1, is the 15-bit colour word of a block whose components
// are its 5-bit fields doubled: that is its colour_cache_key, and r, g and b
// are taken from it, so a caller need not have worked them out. They are
// needed only where the cache does not know a colour or a further entry is
// aimed at, and are then worked out there.
[[gnu::always_inline]] inline void cell_colours_of(uint8_t r, uint8_t g, uint8_t b, uint8_t* cell, int len,
                                                   int16_t x, int16_t xstep, int16_t ncolours, int diffusion,
                                                   int key = -1)
{
    if (key >= 0) {
        r = uint8_t(key >> 9 & 0x3E);
        g = uint8_t(key >> 4 & 0x3E);
        b = uint8_t(key << 1 & 0x3E);
    }
    const bool diffuse = diffusion != 0 && x >= 0 && int32_t(x) + xstep < ERROR_ROW_LENGTH && xstep >= 0;
    int tr = r, tg = g, tb = b;
    if (diffuse) add_carried_error(x, tr, tg, tb);
    int sr = 0, sg = 0, sb = 0;
    uint8_t mr = uint8_t(tr), mg = uint8_t(tg), mb = uint8_t(tb);
#pragma GCC unroll 6
    for (int i = 0; i < len; ++i) {
        // The carried error moves the first target off the block's colour.
        const int at = i == 0 && key >= 0 && !diffuse ? key : colour_cache_key(mr, mg, mb);
        const uint8_t index = cached_nearest(at, mr, mg, mb, ncolours);
        cell[i] = index;
        const PaletteEntry& p = palette_table[index];
        sr += p.red;
        sg += p.green;
        sb += p.blue;
        if (i + 1 == len) break;
        // Each further entry aims at what the cell still lacks for its mean to reach the target.
        mr = clamp_component((i + 2) * tr - sr);
        mg = clamp_component((i + 2) * tg - sg);
        mb = clamp_component((i + 2) * tb - sb);
    }
    if (diffuse && len > 0) diffuse_cell_error(x, xstep, int16_t(len), tr * len - sr, tg * len - sg, tb * len - sb, diffusion);
}

// cell_colours_of with the lengths the row routines use as constants and
// the user's diffusion setting.
inline void cell_colours(uint8_t r, uint8_t g, uint8_t b, uint8_t* cell, int16_t len, int16_t x,
                         int16_t xstep, int16_t ncolours)
{
    const int diffusing = settings.diffusion_adjustment;
    switch (len) {
    case 1: cell_colours_of(r, g, b, cell, 1, x, xstep, ncolours, diffusing); break;
    case 2: cell_colours_of(r, g, b, cell, 2, x, xstep, ncolours, diffusing); break;
    case 3: cell_colours_of(r, g, b, cell, 3, x, xstep, ncolours, diffusing); break;
    default: cell_colours_of(r, g, b, cell, len, x, xstep, ncolours, diffusing); break;
    }
}

void reset_error_rows();
void advance_error_rows();
// CGA intensity pattern, n 2 or 3; first = red / 2, second = green / 2.
void pattern_cell(int16_t n, uint8_t first, uint8_t second, uint8_t* cell);

// Fixed-threshold line art (components 0..63).
uint8_t line_art_cga4(uint8_t r, uint8_t g, uint8_t b);    // CGA 320 x 200
uint8_t line_art_mono(uint8_t r, uint8_t g, uint8_t b);    // CGA 640 x 200, Hercules
uint8_t line_art_ega(uint8_t r, uint8_t g, uint8_t b);     // the three EGA modes
// Hercules grey level 0..6 of a block.
int16_t herc_level(uint8_t r, uint8_t g, uint8_t b);

// Entry order from the left, by screen row mod 3: the patterns shift from row
// to row so that the lit entries of a cell do not line up in columns.
inline constexpr uint8_t CELL_ORDER_2[3][2] = {{0, 1}, {1, 0}, {0, 1}};
inline constexpr uint8_t CELL_ORDER_3[3][3] = {{0, 1, 2}, {2, 1, 0}, {2, 0, 1}};
inline constexpr uint8_t CELL_ORDER_6[3][2][3] = {
    {{0, 4, 2}, {3, 1, 5}}, {{4, 0, 2}, {1, 5, 3}}, {{4, 2, 0}, {3, 1, 5}}};

// The entry order of screen row y: y mod 3, also for rows above the screen.
inline int cell_phase(int16_t y)
{
    return ((y % 3) + 3) % 3;
}

// Writes the cell at screen row y from column on (n 1, 2, 3 or 6; 6 covers
// rows y and y + 1 three columns wide) and advances column by its width;
// phase is cell_phase(y). In the header so that a row routine works out the
// row's phase once for all the cells it places on the row, and the routine
// put_pixel calls (put_pixel_routine()), or anything called as it is:
// nothing on a row changes the mode.
template <int n, typename Put>
[[gnu::always_inline]] inline void place_cell_of(int16_t& column, int16_t y, int phase, const uint8_t* cell,
                                                 Put&& put_routine)
{
    static_assert(n == 1 || n == 2 || n == 3 || n == 6);
    const int16_t at = column;
    auto put = [&](int dx, int dy, uint8_t entry) {
        put_routine(int16_t(at + dx), int16_t(y + dy), palette_map[cell[entry]]);
    };
    if constexpr (n == 6) {
        for (int row = 0; row < 2; ++row)
            for (int i = 0; i < 3; ++i) put(i, row, CELL_ORDER_6[phase][row][i]);
        column = int16_t(at + 3);
    } else {
        for (int i = 0; i < n; ++i) {
            if constexpr (n == 1)
                put(0, 0, 0);
            else if constexpr (n == 2)
                put(i, 0, CELL_ORDER_2[phase][i]);
            else
                put(i, 0, CELL_ORDER_3[phase][i]);
        }
        column = int16_t(at + n);
    }
}

// place_cell_of for any n; other widths place nothing.
inline void place_cell(int16_t& column, int16_t y, const uint8_t* cell, int16_t n)
{
    const int phase = cell_phase(y);
    const PutPixelRoutine put = put_pixel_routine();
    switch (n) {
    case 1: place_cell_of<1>(column, y, phase, cell, put); break;
    case 2: place_cell_of<2>(column, y, phase, cell, put); break;
    case 3: place_cell_of<3>(column, y, phase, cell, put); break;
    case 6: place_cell_of<6>(column, y, phase, cell, put); break;
    default: break;
    }
}

void prepare_palette_map();
void restore_palette_map();
