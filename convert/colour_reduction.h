// Colour reduction: the tables and routines that turn an averaged block of
// the picture into a cell of palette indices and lay the cell out on the
// screen. Patterns for CGA and Hercules, fixed thresholds for line art, and
// the nearest-colour search (exhaustive over 16 colours, partitioned by hue,
// saturation and value over 256) with error carry and diffusion.
#pragma once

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
void clear_colour_cache();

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
// Fills cell[0..len-1]; x is the block's source column, xstep the converter's column step.
void cell_colours(uint8_t r, uint8_t g, uint8_t b, uint8_t* cell, int16_t len, int16_t x,
                  int16_t xstep, int16_t ncolours);
void reset_error_rows();
void advance_error_rows();
// CGA intensity pattern, n 2 or 3; first = red / 2, second = green / 2.
void pattern_cell(int16_t n, uint8_t first, uint8_t second, uint8_t* cell);

// Fixed-threshold line art (components 0..63).
uint8_t line_art_cga4(uint8_t r, uint8_t g, uint8_t b);    // mode 0
uint8_t line_art_mono(uint8_t r, uint8_t g, uint8_t b);    // modes 1 and 10
uint8_t line_art_ega(uint8_t r, uint8_t g, uint8_t b);     // modes 2, 3, 4
// Hercules grey level 0..6 of a block.
int16_t herc_level(uint8_t r, uint8_t g, uint8_t b);

// Writes the cell at screen row y from column on (n 1, 2, 3 or 6; 6 covers
// rows y and y + 1 three columns wide) and advances column by its width.
void place_cell(int16_t& column, int16_t y, const uint8_t* cell, int16_t n);

void prepare_palette_map();
void restore_palette_map();
