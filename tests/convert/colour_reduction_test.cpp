// Colour reduction: hue/saturation/value, the CGA and Hercules patterns,
// line art, the nearest-colour search with its ties and slices, the cell
// colouring with its error carry and diffusion, and the cell layouts.
#include "convert/colour_reduction.h"

#include "convert_fixture.h"
#include "core/settings.h"
#include "display/display_modes.h"
#include "display/palette.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct HsvCase {
    uint8_t r, g, b;
    int16_t hue, saturation, value;
};

TEST(ColourHsv, TableOfColours)
{
    const HsvCase cases[] = {
        {63, 0, 0, 0, 100, 98},     {0, 63, 0, 120, 100, 98},  {0, 0, 63, 240, 100, 98},
        {63, 63, 0, 64, 100, 98},   {0, 0, 0, 361, 0, 0},      {40, 40, 40, 361, 0, 62},
        {63, 0, 63, 296, 100, 98},  // red is tested first: bc - gc = -64, + 360
        {0, 63, 63, 184, 100, 98},  // green before blue: rc - bc + 120
        {63, 0, 32, 327, 100, 98},  // bc - gc = 31 - 64, + 360
        {10, 20, 30, 208, 66, 46},
    };
    for (const HsvCase& c : cases) {
        int16_t h, s, v;
        colour_hsv(c.r, c.g, c.b, h, s, v);
        EXPECT_EQ(h, c.hue) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(s, c.saturation) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(v, c.value) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST(SquareTable, FourTimesTheSquare)
{
    build_square_table();
    EXPECT_EQ(square(0), 0);
    EXPECT_EQ(square(1), 4);
    EXPECT_EQ(square(-1), 4);
    EXPECT_EQ(square(63), 15876);
    EXPECT_EQ(square(-63), 15876);
}

struct PatternCase {
    int16_t n;
    uint8_t first, second;
    std::vector<uint8_t> cell;
};

TEST(PatternCell, IntensityThresholds)
{
    const PatternCase cases[] = {
        {3, 20, 9, {3, 2, 0}},   {2, 22, 0, {2, 2}},     {3, 0, 0, {0, 0, 0}},
        {3, 31, 31, {3, 3, 3}},  {3, 8, 24, {1, 1, 0}},  {3, 9, 25, {3, 1, 1}},
        {2, 11, 12, {1, 0}},     {2, 21, 21, {3, 0}},    {2, 31, 31, {3, 3}},
    };
    for (const PatternCase& c : cases) {
        uint8_t cell[8];
        std::fill_n(cell, 8, 0xEE);
        pattern_cell(c.n, c.first, c.second, cell);
        EXPECT_EQ(std::vector<uint8_t>(cell, cell + c.n), c.cell) << c.n << " " << int(c.first) << " " << int(c.second);
        EXPECT_EQ(cell[c.n], 0xEE) << "only n entries are written";
    }
}

struct LineArtCase {
    uint8_t r, g, b;
    uint8_t cga4, mono, ega;
};

TEST(LineArt, FixedThresholds)
{
    const LineArtCase cases[] = {
        {40, 10, 50, 3, 1, 13},  // the EGA example: 4 + 1, and 100 > 93 adds 8
        {31, 31, 31, 0, 0, 0},   // 31 is not above the threshold; 93 is not above 93
        {32, 31, 31, 2, 1, 12},  // 94 > 93
        {0, 32, 0, 1, 0, 2},     {0, 0, 32, 1, 0, 1},    {63, 63, 63, 3, 1, 15},
        {63, 0, 0, 2, 0, 4},     {20, 40, 40, 1, 1, 11},
    };
    for (const LineArtCase& c : cases) {
        EXPECT_EQ(line_art_cga4(c.r, c.g, c.b), c.cga4) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(line_art_mono(c.r, c.g, c.b), c.mono) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(line_art_ega(c.r, c.g, c.b), c.ega) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST(HerculesLevels, SumThresholdsAndPatterns)
{
    const struct { int sum; int16_t level; } cases[] = {
        {0, 0}, {28, 0}, {29, 1}, {52, 1}, {53, 2}, {78, 2}, {79, 3}, {104, 3},
        {105, 4}, {130, 4}, {131, 5}, {160, 5}, {161, 6}, {189, 6},
    };
    for (const auto& c : cases) {
        const uint8_t r = uint8_t(std::min(c.sum, 63));
        const uint8_t g = uint8_t(std::min(c.sum - r, 63));
        const uint8_t b = uint8_t(c.sum - r - g);
        EXPECT_EQ(herc_level(r, g, b), c.level) << c.sum;
    }
    for (int k = 0; k <= 6; ++k)
        for (int i = 0; i < 6; ++i) EXPECT_EQ(herc_levels[k][i], i < k ? 1 : 0) << k << " " << i;
}

// --- the nearest-colour search ------------------------------------------------

struct NearestColour : MachineTest {
    void SetUp() override
    {
        MachineTest::SetUp();
        settings.display_mode = DisplayMode(8);
        settings.color_option = ColorOption(1);
    }
    static void set_entry(int i, uint8_t r, uint8_t g, uint8_t b)
    {
        palette_table[i].red = r;
        palette_table[i].green = g;
        palette_table[i].blue = b;
    }
    // Fills dac_table with `count` colours from `colour(i)` and builds the lists.
    template <typename Colour>
    static void dac_palette(int count, Colour colour)
    {
        for (int i = 0; i < 256; ++i) {
            const auto [r, g, b] = colour(i);
            dac_table[3 * i] = r;
            dac_table[3 * i + 1] = g;
            dac_table[3 * i + 2] = b;
        }
        build_colour_lists(int16_t(count));
    }
};

TEST_F(NearestColour, SixteenColoursFirstExactMatchWins)
{
    for (int i = 0; i < 16; ++i) set_entry(i, 0, 0, 0);
    set_entry(5, 10, 20, 30);
    set_entry(9, 10, 20, 30);
    EXPECT_EQ(nearest_colour(10, 20, 30, 16), 5);
    EXPECT_EQ(nearest_colour(0, 0, 0, 16), 0);
}

TEST_F(NearestColour, SixteenColourTiesGoToTheLowerIndexUnlessCloserInRedAndGreen)
{
    for (int i = 0; i < 16; ++i) set_entry(i, 63, 63, 63);
    // Both at distance 4 from (20, 20, 20): entry 3 differs in blue, entry 7 in red.
    set_entry(3, 20, 20, 21);
    set_entry(7, 21, 20, 20);
    EXPECT_EQ(nearest_colour(20, 20, 20, 16), 3) << "the later entry is not closer in red and green";
    set_entry(3, 21, 20, 20);
    set_entry(7, 20, 20, 21);
    EXPECT_EQ(nearest_colour(20, 20, 20, 16), 7) << "the later entry is closer in red and green";
    set_entry(3, 20, 21, 20);
    set_entry(7, 21, 20, 20);
    EXPECT_EQ(nearest_colour(20, 20, 20, 16), 3) << "equal in red and green together: the earlier stays";
}

TEST_F(NearestColour, SixteenColourSearchSeesEveryChangeOfTheTable)
{
    for (int i = 0; i < 16; ++i) set_entry(i, 63, 63, 63);
    set_entry(4, 30, 30, 30);
    EXPECT_EQ(nearest_colour(10, 10, 10, 16), 4);
    // A nearer entry, then a change of a field besides the components, then the nearer entry moved away.
    set_entry(15, 11, 10, 10);
    EXPECT_EQ(nearest_colour(10, 10, 10, 16), 15);
    palette_table[15].count = 7;
    EXPECT_EQ(nearest_colour(10, 10, 10, 16), 15);
    set_entry(15, 63, 0, 0);
    EXPECT_EQ(nearest_colour(10, 10, 10, 16), 4);
    palette_table.fill(PaletteEntry{});
    EXPECT_EQ(nearest_colour(10, 10, 10, 16), 0) << "all black: the first entry";
}

TEST_F(NearestColour, NoCandidateWithinTheStartingDistanceGivesTheOverallNearest)
{
    // Pure red against a palette of blues: every entry is 12,000 or more away.
    for (int i = 0; i < 16; ++i) set_entry(i, uint8_t(2 * i), 0, 63);
    int best = 0;
    long best_d = 1 << 30;
    for (int i = 0; i < 16; ++i) {
        const long d = 4 * ((63 - 2 * i) * (63 - 2 * i) + 63 * 63);
        if (d < best_d) best_d = d, best = i;
    }
    ASSERT_GE(best_d, 12000);
    ASSERT_EQ(best, 15);
    EXPECT_EQ(nearest_colour(63, 0, 0, 16), best);
}

TEST_F(NearestColour, SixtyFourGreysTakeTheGreyLevelAsTheIndex)
{
    settings.color_option = ColorOption(2);
    for (int16_t mode : {5, 7, 8, 9}) {
        settings.display_mode = DisplayMode(mode);
        EXPECT_EQ(nearest_colour(10, 20, 33, 256), 21) << mode;
    }
    settings.display_mode = DisplayMode(6);
    for (int i = 0; i < 16; ++i) set_entry(i, uint8_t(i), uint8_t(i), uint8_t(i));
    EXPECT_EQ(nearest_colour(10, 20, 33, 16), 15) << "mode 6 searches even with 64 greys chosen";
}

TEST_F(NearestColour, ListsAreSortedAndMode6LeavesThemUnsorted)
{
    dac_palette(256, [](int i) { return std::array<uint8_t, 3>{uint8_t(255 - i), 0, 0}; });
    for (int p = 1; p < 256; ++p) EXPECT_LE(value_list[p - 1].value, value_list[p].value);
    EXPECT_EQ(value_list[0].index, 63) << "192 AND 3Fh is black; equal values keep their order";
    EXPECT_EQ(palette_table[1].red, 254 & 0x3F);
    EXPECT_EQ(palette_table[1].code, 1);
    EXPECT_EQ(ega_palette_registers[0], 0);
    EXPECT_EQ(ega_palette_registers[15], 15);
    EXPECT_EQ(ega_palette_registers[16], 16) << "the overscan byte follows the 16 registers";

    settings.display_mode = DisplayMode(6);
    dac_palette(16, [](int i) { return std::array<uint8_t, 3>{uint8_t(63 - i), 0, 0}; });
    EXPECT_EQ(value_list[0].index, 0) << "mode 6 stores the entries in palette order";
    EXPECT_EQ(value_list[15].index, 15);
}

TEST_F(NearestColour, DarkColoursSearchTheValueListFromPositionOne)
{
    // A palette of dark greys 0..15 (value 0..23) and bright colours above.
    dac_palette(256, [](int i) {
        if (i < 16) return std::array<uint8_t, 3>{uint8_t(i), uint8_t(i), uint8_t(i)};
        return std::array<uint8_t, 3>{63, uint8_t(i % 64), 0};
    });
    // value_list position 0 holds the darkest entry (black, index 0): never searched.
    EXPECT_EQ(value_list[0].index, 0);
    EXPECT_EQ(nearest_colour(0, 0, 0, 256), 1) << "position 0 is not searched; the next darkest wins";
    EXPECT_EQ(nearest_colour(5, 5, 5, 256), 5);
}

TEST_F(NearestColour, GreyColoursSearchTheSaturationList)
{
    dac_palette(256, [](int i) {
        if (i < 64) return std::array<uint8_t, 3>{uint8_t(i), uint8_t(i), uint8_t(i)};
        return std::array<uint8_t, 3>{63, 0, uint8_t(i % 64)};
    });
    // (40, 41, 40): value 65, saturation 2: a grey; entries with saturation < 40 are examined.
    EXPECT_EQ(nearest_colour(40, 41, 40, 256), 40);
}

TEST_F(NearestColour, HueWindowWrapsAroundTheList)
{
    // 256 saturated colours whose hues run round the circle; only the
    // window of 100 entries around the colour's hue is examined.
    dac_palette(256, [](int i) {
        // hues spread: red rising to yellow, then to green ...
        const int sector = i / 43, f = (i % 43) * 63 / 42;
        switch (sector) {
        case 0: return std::array<uint8_t, 3>{63, uint8_t(f), 0};
        case 1: return std::array<uint8_t, 3>{uint8_t(63 - f), 63, 0};
        case 2: return std::array<uint8_t, 3>{0, 63, uint8_t(f)};
        case 3: return std::array<uint8_t, 3>{0, uint8_t(63 - f), 63};
        case 4: return std::array<uint8_t, 3>{uint8_t(f), 0, 63};
        default: return std::array<uint8_t, 3>{63, 0, uint8_t(63 - f)};
        }
    });
    // An exact palette colour is found wherever its hue sits.
    for (int i : {0, 5, 42, 100, 200, 250, 255}) {
        const PaletteEntry& e = palette_table[i];
        const uint8_t found = nearest_colour(e.red, e.green, e.blue, 256);
        const PaletteEntry& f = palette_table[found];
        EXPECT_EQ((std::array<int, 3>({f.red, f.green, f.blue})), (std::array<int, 3>({e.red, e.green, e.blue}))) << i;
    }
}

TEST_F(NearestColour, HueWindowAtPositionTenCoversTheEndOfTheList)
{
    // List position p holds hue 10 p and palette entry p. The colour
    // (19, 63, 0) has hue 100, list position 10; its window is positions
    // 219..255 and 0..62. An exact match placed at position q is found when q
    // lies in the window; otherwise the near colour at position 10 is.
    const auto place = [](int exact_position) {
        for (int p = 0; p < 256; ++p) {
            hue_list[p] = {uint8_t(p), int16_t(10 * p)};
            palette_table[p] = PaletteEntry{uint16_t(p), 0, 0, 0, 0, 63};
        }
        palette_table[10] = PaletteEntry{10, 0, 0, 19, 60, 0};
        palette_table[exact_position] = PaletteEntry{uint16_t(exact_position), 0, 0, 19, 63, 0};
    };
    int16_t h, s, v;
    colour_hsv(19, 63, 0, h, s, v);
    ASSERT_EQ(h, 100);
    const struct { int position; bool searched; } cases[] = {
        {218, false}, {219, true}, {255, true}, {0, true}, {62, true}, {63, false}, {128, false},
    };
    for (const auto& c : cases) {
        place(c.position);
        EXPECT_EQ(nearest_colour(19, 63, 0, 256), c.searched ? c.position : 10) << c.position;
    }
}

// --- cells, carry and diffusion -----------------------------------------------

struct CellColours : MachineTest {
    void SetUp() override
    {
        MachineTest::SetUp();
        settings.display_mode = DisplayMode(3);
        // The 16 standard EGA colours at levels 0, 16, 32, 48.
        for (int i = 0; i < 16; ++i) palette_table[i] = PaletteEntry{};
        palette_table[0] = {0, 0, 0, 0, 0, 0};
        palette_table[1] = {0, 0, 0, 32, 32, 32};
        palette_table[2] = {0, 0, 0, 48, 48, 48};
        palette_table[3] = {0, 0, 0, 16, 16, 16};
        for (int i = 4; i < 16; ++i) palette_table[i] = {0, 0, 0, 63, 0, 63};
        clear_colour_cache();
        reset_error_rows();
    }
    // Greys only in red (entries 0..3 give red 0, 32, 48, 16), diffused at 10.
    void reds_diffused_at_ten()
    {
        settings.diffusion_adjustment = 10;
        for (int i = 0; i < 16; ++i) palette_table[i].green = palette_table[i].blue = 0;
    }
};

TEST_F(CellColours, LaterEntriesMakeUpWhatTheCellLacks)
{
    uint8_t cell[8];
    // Target 40: first entry 48 (distance 64·3) or 32 (same): equal distance, equal red-green
    // distance: the earlier (index 1, 32) wins; then (2 × 40 − 32) = 48: index 2; then 3 × 40 − 80 = 40 again.
    cell_colours(40, 40, 40, cell, 3, 0, 2, 16);
    EXPECT_EQ(cell[0], 1);
    EXPECT_EQ(cell[1], 2);
    EXPECT_EQ(cell[2], 1);
}

TEST_F(CellColours, TheCacheRemembersEveryAnswer)
{
    uint8_t cell[8];
    cell_colours(33, 33, 33, cell, 1, 0, 2, 16);
    const int key = 16 * 1024 + 16 * 32 + 16;
    EXPECT_EQ(colour_cache[key], 0x8000 + 1);
    // A colour already known is not searched again, even when the palette changed.
    palette_table[1] = {0, 0, 0, 0, 63, 0};
    cell_colours(32, 32, 32, cell, 1, 0, 2, 16);
    EXPECT_EQ(cell[0], 1);
}

TEST_F(CellColours, NoDiffusionLeavesTheErrorRowsUntouched)
{
    settings.diffusion_adjustment = 0;
    current_error_row[4] = {64, 64, 64};
    uint8_t cell[8];
    cell_colours(40, 40, 40, cell, 1, 4, 2, 16);
    EXPECT_EQ(cell[0], 1) << "the stored error is not read";
    EXPECT_EQ(current_error_row[6].red, 0);
    EXPECT_EQ(next_error_row[4].red, 0);
    EXPECT_EQ(next_error_row[6].red, 0);
}

struct DiffusionCase {
    int16_t d;
    uint8_t component;     // the block's red (green and blue 0)
    int8_t stored;         // error already at the block's column
    int8_t right, below, diagonal;
};

TEST_F(CellColours, DiffusionAmounts)
{
    // Greys only in red: entries 0..3 give red 0, 32, 48, 16.
    for (int i = 0; i < 16; ++i) palette_table[i].green = palette_table[i].blue = 0;
    const DiffusionCase cases[] = {
        {10, 35, 0, 15, 15, 30},      // 3 short: 30 / 2 to the right and below, 30 diagonally
        {10, 29, 0, -15, -15, -30},   // 3 over (nearest 32)
        {1, 35, 0, 1, 1, 3},          // e = 3, h = 3 / 2 = 1 (toward zero)
        {1, 29, 0, -1, -1, -3},       // -3 / 2 = -1
        {5, 20, 0, 10, 10, 20},       // nearest 16: 4 short
        {10, 20, 64, 30, 30, 60},     // stored 64 adds 2: target 22, 6 short
        {10, 20, -1, 15, 15, 30},     // -1 >> 5 is -1 (toward minus infinity): target 19, nearest 16
        {10, 40, 0, 40, 40, 80},      // 32 and 48 tie; 32 wins, 8 short
    };
    for (const DiffusionCase& c : cases) {
        reset_error_rows();
        clear_colour_cache();
        settings.diffusion_adjustment = c.d;
        current_error_row[10].red = c.stored;
        uint8_t cell[8];
        cell_colours(c.component, 0, 0, cell, 1, 10, 2, 16);
        EXPECT_EQ(current_error_row[12].red, c.right) << int(c.d) << " " << int(c.component);
        EXPECT_EQ(next_error_row[10].red, c.below) << int(c.d) << " " << int(c.component);
        EXPECT_EQ(next_error_row[12].red, c.diagonal) << int(c.d) << " " << int(c.component);
        EXPECT_EQ(current_error_row[12].green, 0);
    }
}

TEST_F(CellColours, ErrorsWrapInEightBits)
{
    reds_diffused_at_ten();
    next_error_row[12].red = 120;
    uint8_t cell[8];
    cell_colours(35, 0, 0, cell, 1, 10, 2, 16);   // adds 30 diagonally
    EXPECT_EQ(next_error_row[12].red, int8_t(uint8_t(150)));
}

TEST_F(CellColours, AdvanceSwapsTheRowsAndClearsTheNewNextRow)
{
    reds_diffused_at_ten();
    uint8_t cell[8];
    cell_colours(35, 0, 0, cell, 1, 10, 2, 16);
    advance_error_rows();
    EXPECT_EQ(current_error_row[10].red, 15) << "the row below is the current row now";
    EXPECT_EQ(current_error_row[12].red, 30);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(next_error_row[x].red, 0) << x;
    advance_error_rows();
    for (int x = 0; x < 20; ++x) EXPECT_EQ(next_error_row[x].red, 0) << x;
}

TEST_F(CellColours, ErrorRowsReachTheWidestColumns)
{
    // The widest source column a 16-bit coordinate names, plus the cell step.
    reds_diffused_at_ten();
    uint8_t cell[8];
    cell_colours(35, 0, 0, cell, 1, 32767, 4, 16);
    EXPECT_EQ(current_error_row[32767 + 4].red, 15);
    EXPECT_EQ(next_error_row[32767].red, 15);
    cell_colours(35, 0, 0, cell, 1, 24799, 2, 16);   // the widest 8-bit picture the reader takes
    EXPECT_EQ(next_error_row[24801].red, 30);
    advance_error_rows();
    EXPECT_EQ(current_error_row[32771].red, 30);
    advance_error_rows();
    EXPECT_EQ(current_error_row[32771].red, 0) << "cleared as far as it was written";
}

// --- layout on the screen ----------------------------------------------------

struct PlaceCell : MachineTest {};

struct PlaceCase {
    int16_t n;
    int16_t y;
    std::vector<uint8_t> row_y;       // entries from the left on row y
    std::vector<uint8_t> row_below;   // on row y + 1 (n 6)
};

TEST_F(PlaceCell, RowDependentOrders)
{
    settings.display_mode = DisplayMode(5);   // 256 colours: the values read back are the entries
    set_display_mode();
    const PlaceCase cases[] = {
        {1, 0, {0}, {}},          {1, 1, {0}, {}},          {1, 2, {0}, {}},
        {2, 3, {0, 1}, {}},       {2, 4, {1, 0}, {}},       {2, 5, {0, 1}, {}},
        {3, 6, {0, 1, 2}, {}},    {3, 7, {2, 1, 0}, {}},    {3, 8, {2, 0, 1}, {}},
        {3, 151, {2, 1, 0}, {}},  // 151 mod 3 = 1, as row 301 in the 640 x 350 mode
        {6, 9, {0, 4, 2}, {3, 1, 5}},
        {6, 13, {4, 0, 2}, {1, 5, 3}},
        {6, 104, {4, 2, 0}, {3, 1, 5}},   // 104 mod 3 = 2, as row 344 of the Hercules screen
    };
    const uint8_t cell[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    for (const PlaceCase& c : cases) {
        int16_t column = 20;
        place_cell(column, c.y, cell, c.n);
        const int width = c.n == 6 ? 3 : c.n;
        EXPECT_EQ(column, 20 + width) << c.n << " " << c.y;
        for (int i = 0; i < int(c.row_y.size()); ++i)
            EXPECT_EQ(get_pixel(int16_t(20 + i), c.y), 10 + c.row_y[i]) << c.n << " " << c.y << " " << i;
        for (int i = 0; i < int(c.row_below.size()); ++i)
            EXPECT_EQ(get_pixel(int16_t(20 + i), int16_t(c.y + 1)), 10 + c.row_below[i]) << c.n << " " << c.y;
    }
}

TEST_F(PlaceCell, EveryEntryPassesThroughThePaletteMap)
{
    settings.display_mode = DisplayMode(5);
    set_display_mode();
    palette_map[3] = 200;
    const uint8_t cell[3] = {3, 4, 3};
    int16_t column = 0;
    place_cell(column, 0, cell, 3);
    EXPECT_EQ(get_pixel(0, 0), 200);
    EXPECT_EQ(get_pixel(1, 0), 4);
    EXPECT_EQ(get_pixel(2, 0), 200);
}

TEST_F(PlaceCell, PaletteMapIsResetInFixedModesAndRestoredAfterwards)
{
    const struct { int16_t mode, option; bool identity; } cases[] = {
        {0, 1, true}, {1, 1, true}, {10, 1, true}, {5, 1, true}, {7, 1, true},
        {4, 0, true}, {6, 0, true}, {4, 1, false}, {6, 4, false},
        {2, 0, false}, {3, 0, false}, {8, 0, false}, {9, 0, false},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 16; ++i) palette_map[i] = int16_t(15 - i);
        settings.display_mode = DisplayMode(c.mode);
        set_color_option(ColorOption(c.option));
        prepare_palette_map();
        EXPECT_EQ(palette_map[0], c.identity ? 0 : 15) << c.mode << " " << c.option;
        EXPECT_EQ(palette_map[15], c.identity ? 15 : 0) << c.mode << " " << c.option;
        restore_palette_map();
        EXPECT_EQ(palette_map[0], 15);
        EXPECT_EQ(palette_map[15], 0);
    }
}

TEST_F(CellColours, ResetClearsEveryWrittenEntryOfBothRows)
{
    reds_diffused_at_ten();
    uint8_t cell[8];
    // Errors on both rows, then the rows swapped with errors still in the new current row.
    cell_colours(35, 0, 0, cell, 1, 32767, 4, 16);
    advance_error_rows();
    cell_colours(35, 0, 0, cell, 1, 100, 2, 16);
    reset_error_rows();
    for (int x : {100, 102, 32767, 32771}) {
        EXPECT_EQ(current_error_row[x].red, 0) << x;
        EXPECT_EQ(next_error_row[x].red, 0) << x;
    }
}

}  // namespace
