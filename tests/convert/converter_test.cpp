// The conversion driver and the eleven converters on the whole board frame:
// which source rows reach which screen rows, which screen columns the cells
// and the right-edge fill cover, and how a conversion ends.
#include "convert/converter.h"

#include "board/card_check.h"
#include "convert/colour_reduction.h"
#include "convert/palette_optimise.h"
#include "convert/views.h"
#include "convert_fixture.h"
#include "core/settings.h"
#include "display/display_modes.h"
#include "display/palette.h"
#include "platform/render.h"
#include "platform/winlib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Source rows coded in the picture: bits 0..8 of (row >> shift) as white or
// black bands of 50 columns, and a band that is always white to tell a
// drawn row from an empty one.
constexpr int BAND = 50;
constexpr int BITS = 9;
constexpr int PRESENT_FIRST = 460;

uint16_t coded_row_word(int x, int row, int shift)
{
    if (x >= PRESENT_FIRST) return 0x7FFF;
    const int bit = x / BAND;
    if (bit >= BITS || x % BAND < 6 || x % BAND >= BAND - 6) return 0;   // dark margins between bands
    return ((row >> shift) >> bit) & 1 ? 0x7FFF : 0;
}

bool lit(const RgbImage& image, int x, int y)
{
    const uint8_t* p = image.pixel(x, y);
    return std::max({p[0], p[1], p[2]}) >= 128;
}

// For every screen row (top first): the source row drawn there, or -1.
std::vector<int> decode_rows(int shift)
{
    const RgbImage image = render_display();
    const int width = screen_max_x + 1;
    std::vector<int> rows(size_t(screen_max_y) + 1, -1);
    for (int y = 0; y <= screen_max_y; ++y) {
        auto screen_x = [&](int source_x) { return source_x * width / 512; };
        if (!lit(image, screen_x(486), y)) continue;
        int value = 0;
        for (int bit = 0; bit < BITS; ++bit)
            if (lit(image, screen_x(bit * BAND + BAND / 2), y)) value |= 1 << bit;
        rows[y] = value << shift;
    }
    return rows;
}

struct Converter : MachineTest {
    void SetUp() override
    {
        MachineTest::SetUp();
        whole_frame_views();
        settings.pattern = 1;   // Line Art: white stays white, black black
        set_color_option(ColorOption(1));
        settings.diffusion_adjustment = 0;
    }
    std::vector<int> convert_coded(int16_t mode, bool thinning, int shift)
    {
        put_board_words([shift](int x, int row) { return coded_row_word(x, row, shift); });
        settings.display_mode = DisplayMode(mode);
        aspect_thinning = thinning ? TRUE_FLAG : 0;
        result = convert();
        return decode_rows(shift);
    }
    int16_t result = -2;
};

// Screen rows from the bottom up, each with the source row it should show.
std::vector<int> bottom_up(const std::vector<int>& sequence, int first_screen_row, int screen_rows)
{
    std::vector<int> rows(size_t(screen_rows), -1);
    for (size_t i = 0; i < sequence.size() && first_screen_row - int(i) >= 0; ++i)
        rows[size_t(first_screen_row) - i] = sequence[i];
    return rows;
}

// The grid rows from `first` by `step` up to `last` without those `dropped`,
// each given `times(gy)` times.
template <typename Dropped, typename Times>
std::vector<int> grid_rows(int first, int step, int last, Dropped dropped, Times times)
{
    std::vector<int> out;
    for (int gy = first, k = 0; gy <= last; gy += step, ++k)
        if (!dropped(gy, k))
            for (int t = times(gy); t > 0; --t) out.push_back(gy);
    return out;
}

const auto never = [](int, int) { return false; };
const auto once = [](int) { return 1; };

TEST_F(Converter, CgaAndEgaTwoHundredLineRows)
{
    struct Case { int16_t mode; bool thinning; int lowest_row; };
    for (const Case c : {Case{0, true, 1}, Case{0, false, 1}, Case{1, true, 1}, Case{2, true, 0},
                         Case{2, false, 0}, Case{3, true, 1}, Case{3, false, 1}}) {
        const int shift = c.mode == 3 ? 0 : 1;
        const auto rows = convert_coded(c.mode, c.thinning, shift);
        const auto dropped = [&](int, int k) { return c.thinning && k % 6 == 0; };
        auto expected = bottom_up(grid_rows(0, 2, 483, dropped, once), 199, 200);
        if (c.lowest_row == 1) expected[0] = -1;
        EXPECT_EQ(rows, expected) << "mode " << c.mode << " thinning " << c.thinning;
        EXPECT_EQ(result, 0);
        EXPECT_EQ(last_result.next_row, c.lowest_row - 1) << c.mode;
    }
}

TEST_F(Converter, Mode0WithThinningNeverDrawsRow0)
{
    const auto rows = convert_coded(0, true, 1);
    EXPECT_EQ(rows[199], 2) << "step 0 draws nothing";
    EXPECT_EQ(rows[194], 14) << "steps 0 and 6 dropped";
    EXPECT_EQ(rows[0], -1);
}

TEST_F(Converter, PalVideoThinsOneInFour)
{
    run_state.pal_video = TRUE_FLAG;
    const auto rows = convert_coded(1, true, 1);
    const auto expected = bottom_up(grid_rows(0, 2, 483, [](int, int k) { return k % 4 == 0; }, once), 199, 200);
    EXPECT_EQ(std::vector<int>(rows.begin() + 1, rows.end()), std::vector<int>(expected.begin() + 1, expected.end()));
}

TEST_F(Converter, Ega350SevenOfEveryEightRows)
{
    const auto rows = convert_coded(4, false, 0);
    auto expected = bottom_up(grid_rows(0, 1, 484, [](int gy, int) { return (gy + 1) % 8 == 0; }, once), 349, 350);
    expected[0] = -1;
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(last_result.next_row, 0);
}

TEST_F(Converter, Ega350WithThinningSkipsMoreRows)
{
    const auto rows = convert_coded(4, true, 0);
    // d = 0: row 0 drawn, then gy moves 1 + 1 + 1 extra; d = 1: row 3 ...
    EXPECT_EQ(rows[349], 0);
    EXPECT_EQ(rows[348], 3);
    EXPECT_EQ(rows[347], 4);
    int drawn = 0;
    for (int r : rows) drawn += r >= 0;
    EXPECT_EQ(drawn, 349) << "the thinned frame still fills the screen";
}

TEST_F(Converter, Vga320RowsWithAndWithoutThinning)
{
    auto rows = convert_coded(5, false, 1);
    EXPECT_EQ(rows, bottom_up(grid_rows(0, 2, 483, never, once), 199, 200));
    EXPECT_EQ(last_result.next_row, -1);
    rows = convert_coded(5, true, 1);
    const std::vector<int> first{0, 6, 8, 10, 12, 14, 16, 20, 22};
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(rows[199 - i], first[i]) << i;
}

TEST_F(Converter, Vga640x480EveryFifthRowTwice)
{
    auto rows = convert_coded(6, false, 0);
    EXPECT_EQ(rows, bottom_up(grid_rows(0, 1, 485, never, [](int gy) { return gy % 5 == 0 ? 2 : 1; }), 479, 480));
    EXPECT_EQ(rows[479], 0);
    EXPECT_EQ(rows[478], 0);
    EXPECT_EQ(rows[477], 1);
    EXPECT_EQ(rows[473], 5);
    EXPECT_EQ(rows[472], 5);
    EXPECT_EQ(last_result.next_row, 0) << "the next row would be off the screen";
    rows = convert_coded(6, true, 0);
    EXPECT_EQ(rows, bottom_up(grid_rows(0, 1, 485, never, once), 479, 480));
}

TEST_F(Converter, Vga640x480PalSkipsEveryEleventhRow)
{
    run_state.pal_video = TRUE_FLAG;
    const auto rows = convert_coded(6, true, 0);
    EXPECT_EQ(rows, bottom_up(grid_rows(0, 1, 485, [](int gy, int) { return gy % 11 == 0; }, once), 479, 480));
}

TEST_F(Converter, SuperVga640x400)
{
    auto rows = convert_coded(7, true, 0);
    EXPECT_EQ(rows, bottom_up(grid_rows(0, 1, 484, [](int gy, int) { return gy % 6 == 0; }, once), 399, 400));
    EXPECT_EQ(last_result.next_row, -1);
    rows = convert_coded(7, false, 0);
    EXPECT_EQ(rows, bottom_up(grid_rows(0, 1, 484, never, once), 399, 400));
}

TEST_F(Converter, SuperVga640x480)
{
    const auto rows = convert_coded(8, false, 0);
    const auto sequence = grid_rows(0, 1, 484, never, [](int gy) { return gy % 5 == 0 ? 2 : 1; });
    const auto expected = bottom_up(sequence, 479, 480);
    EXPECT_EQ(std::vector<int>(rows.begin() + 1, rows.end()), std::vector<int>(expected.begin() + 1, expected.end()));
    // Row 0 is below the range of a first drawing; only a doubled row reaches it.
    EXPECT_EQ(rows[0], sequence[479] == sequence[478] ? sequence[479] : -1);
    const auto thinned = convert_coded(8, true, 0);
    auto plain = bottom_up(grid_rows(0, 1, 484, never, once), 479, 480);
    plain[0] = -1;
    EXPECT_EQ(thinned, plain);
}

// With 16 greys the Super VGA modes search the 16 greys of the ramp, never
// the 256-colour lists, whose later entries still hold earlier colours: a
// pure red becomes a grey of its brightness, not a near-black.
TEST_F(Converter, SuperVgaSixteenGreysSearchTheGreysOnly)
{
    for (DisplayMode mode : {DisplayMode::SVGA_640X400, DisplayMode::SVGA_640X480, DisplayMode::SVGA_800X600}) {
        SCOPED_TRACE(int(mode));
        put_board_words([](int, int) { return uint16_t(0x7C00); });
        settings.pattern = 0;
        set_color_option(ColorOption::GRAYS_16);
        settings.display_mode = mode;
        ASSERT_EQ(convert(), 0);
        int greys = 0;
        for (int16_t y = int16_t(screen_max_y / 2); y < screen_max_y; y += 7)
            for (int16_t x = 0; x < 500; x += 11) {
                const int v = get_pixel(x, y);
                ASSERT_LT(v, 16) << x << ", " << y;
                const uint8_t* c = &dac_table[size_t(v) * 3];
                ASSERT_TRUE(c[0] == c[1] && c[1] == c[2]) << "entry " << v;
                greys += c[0] >= 8;
            }
        EXPECT_GT(greys, 0) << "red is not near-black";
    }
}

TEST_F(Converter, SuperVga800x600)
{
    struct Case { bool thinning, pal; int period; };
    for (const Case c : {Case{false, false, 2}, Case{true, false, 4}, Case{true, true, 6}, Case{false, true, 6}}) {
        run_state.pal_video = c.pal ? TRUE_FLAG : 0;
        const auto rows = convert_coded(9, c.thinning, 0);
        const auto expected =
            bottom_up(grid_rows(0, 1, 484, never, [&](int gy) { return gy % c.period == 0 ? 2 : 1; }), 599, 600);
        EXPECT_EQ(rows, expected) << c.thinning << c.pal;
    }
}

TEST_F(Converter, Hercules174RowPairs)
{
    // Step k = 14, 70, 175 are drawn although they are multiples of 7.
    const auto steps = [](int a, int b) {
        return [a, b](int, int k) { return k != 14 && k != 70 && k != 175 && (k % a == 0 || k % b == 0); };
    };
    const auto pairs = [](const std::vector<int>& cell_rows) {
        std::vector<int> screen(348, -1);
        for (size_t i = 0; i < cell_rows.size() && 346 - 2 * int(i) >= 0; ++i)
            screen[346 - 2 * i] = screen[347 - 2 * i] = cell_rows[i];
        return screen;
    };
    // The whole VISION 16 frame with the aspect thinning: 174 of its 242 steps.
    auto rows = convert_coded(10, true, 1);
    const auto thinned = grid_rows(0, 2, 483, steps(4, 14), once);
    EXPECT_EQ(thinned.size(), 174u);
    EXPECT_EQ(rows, pairs(thinned));
    EXPECT_EQ(last_result.next_row, 0);

    // A 401-row frame without the thinning: 174 of 200 steps fill the screen exactly.
    frame_extent.last_row = 400;
    put_board_words([](int x, int row) { return coded_row_word(x, row, 1); });
    frame_extent.last_row = 400;
    reset_views();
    aspect_thinning = 0;
    settings.display_mode = DisplayMode(10);
    EXPECT_EQ(convert(), 0);
    rows = decode_rows(1);
    const auto plain = grid_rows(0, 2, 398, steps(7, 7), once);
    EXPECT_EQ(plain.size(), 174u);
    EXPECT_EQ(rows, pairs(plain));
    EXPECT_EQ(plain[12], 28) << "step 14 is drawn after steps 0 and 7 were dropped";
}

// --- columns -------------------------------------------------------------------

struct Columns : Converter {
    // Converts a picture whose every row is `word_of(x)`; returns the pixel
    // values of screen row `y`.
    template <typename WordOf>
    std::vector<int> convert_columns(int16_t mode, WordOf word_of, int y)
    {
        put_board_words([&](int x, int) { return word_of(x); });
        settings.display_mode = DisplayMode(mode);
        result = convert();
        std::vector<int> row;
        for (int x = 0; x <= screen_max_x; ++x) row.push_back(get_pixel(int16_t(x), int16_t(y)));
        return row;
    }
};

TEST_F(Columns, WhiteFrameCoversEveryScreenColumn)
{
    for (int16_t mode = 0; mode <= 10; ++mode) {
        const auto row = convert_columns(mode, [](int) { return uint16_t(0x7FFF); }, mode == 10 ? 300 : 100);
        for (int x = 0; x <= screen_max_x; ++x) ASSERT_NE(row[x], 0) << "mode " << mode << " column " << x;
        EXPECT_EQ(last_result.drawn_columns, screen_max_x + 1) << mode;
    }
}

TEST_F(Columns, Cga320RightEdgeFillTakesEntry0OfTheLastCell)
{
    // Red 12 only in the last block's columns: Dithered cells (2, 0) and (2, 0, 0).
    settings.pattern = 0;
    const auto word = [](int x) { return x >= 504 ? uint16_t(12 << 10) : uint16_t(0); };
    for (int y : {198, 199, 197}) {
        const auto row = convert_columns(0, word, y);
        // 127 cells: 64 of 2 and 63 of 3 pixels (s is even), the last at 315..316.
        const bool reversed = y % 3 == 1;
        EXPECT_EQ(row[314], 0) << y;
        EXPECT_EQ(row[315], reversed ? 0 : 2) << y;
        EXPECT_EQ(row[316], reversed ? 2 : 0) << y;
        EXPECT_EQ(row[317], 2) << y;
        EXPECT_EQ(row[318], 2) << y;
        EXPECT_EQ(row[319], 2) << y;
    }
}

TEST_F(Columns, Vga320ExtraPixelsAtEveryFifthColumn)
{
    // 64 greys: a pixel value is the grey level of its block. Column x has
    // the 5-bit grey (x / 2) mod 32, so a block at even x gives 2 (x / 2 mod 32).
    // An extra pixel blends two greys into an odd level, whose 15-bit cache
    // key is that of the even level below it: the cache answers with that.
    set_color_option(ColorOption(2));
    const auto word = [](int x) { const uint16_t g = uint16_t((x / 2) % 32); return uint16_t(g << 10 | g << 5 | g); };
    const auto row = convert_columns(5, word, 100);
    const std::vector<int> start{0, 2, 4, 6, 8, 8, 10, 12, 14, 16, 16};
    EXPECT_EQ(std::vector<int>(row.begin(), row.begin() + 11), start);
    EXPECT_EQ(row[314], 56);
    EXPECT_EQ(row[315], 56) << "the extra pixel blends source columns 505 and 506: 57, cached as 56";
    EXPECT_EQ(row[316], 58);
    EXPECT_EQ(row[318], 62) << "grid column 510";
    EXPECT_EQ(row[319], 62) << "the right-edge fill";
}

TEST_F(Columns, SuperVga640EveryFourthCellTwoPixels)
{
    set_color_option(ColorOption(2));
    const auto word = [](int x) { const uint16_t g = uint16_t(x % 32); return uint16_t(g << 10 | g << 5 | g); };
    for (int16_t mode : {7, 8}) {
        const auto row = convert_columns(mode, word, 100);
        const std::vector<int> start{0, 0, 2, 4, 6, 8, 8, 10};
        EXPECT_EQ(std::vector<int>(row.begin(), row.begin() + 8), start) << mode;
        EXPECT_EQ(row[638], 60) << "grid column 510";
        EXPECT_EQ(row[639], 60) << "the right-edge fill";
    }
}

TEST_F(Columns, SuperVga800CellsOfThreeTwoAndOne)
{
    set_color_option(ColorOption(2));
    const auto word = [](int x) { const uint16_t g = uint16_t(x % 32); return uint16_t(g << 10 | g << 5 | g); };
    const auto row = convert_columns(9, word, 100);
    const std::vector<int> start{0, 0, 0, 2, 4, 4, 6, 8, 8};
    EXPECT_EQ(std::vector<int>(row.begin(), row.begin() + 9), start);
    // 16 grid columns make 25 pixels: grid column 16 at 25..27, 17 at 28, 18 at 29..30.
    EXPECT_EQ(std::vector<int>(row.begin() + 24, row.begin() + 32), (std::vector<int>{30, 32, 32, 32, 34, 36, 36, 38}));
    EXPECT_EQ(row[797], 60);
    EXPECT_EQ(row[798], 60);
    EXPECT_EQ(row[799], 60) << "the right-edge fill";
}

TEST_F(Columns, HerculesLeavesOutEverySixteenthCell)
{
    const auto lit_columns = [](const std::vector<int>& row) {
        int n = 0;
        for (int v : row) n += v != 0;
        return n;
    };
    // Source columns 0..1 (cell 0) and 32..33 (cell 16) are never placed.
    auto row = convert_columns(10, [](int x) { return x < 2 || (x >= 32 && x < 34) ? uint16_t(0x7FFF) : uint16_t(0); }, 300);
    EXPECT_EQ(lit_columns(row), 0);
    // Cell 1 is the first on the screen, cell 17 follows cell 15.
    row = convert_columns(10, [](int x) { return x >= 2 && x < 4 ? uint16_t(0x7FFF) : uint16_t(0); }, 300);
    EXPECT_EQ(std::vector<int>(row.begin(), row.begin() + 4), (std::vector<int>{1, 1, 1, 0}));
    row = convert_columns(10, [](int x) { return x >= 34 && x < 36 ? uint16_t(0x7FFF) : uint16_t(0); }, 300);
    EXPECT_EQ(std::vector<int>(row.begin() + 44, row.begin() + 49), (std::vector<int>{0, 1, 1, 1, 0}));
}

TEST_F(Columns, Super640x400FillReachesTheRowBelowButNotOffTheScreen)
{
    set_color_option(ColorOption(2));
    // Each source row its own grey: the fill of screen row y also paints
    // column 639 of row y + 1.
    put_board_words([](int, int row) { const uint16_t g = uint16_t(row % 32); return uint16_t(g << 10 | g << 5 | g); });
    settings.display_mode = DisplayMode(7);
    aspect_thinning = 0;
    ASSERT_EQ(convert(), 0);
    EXPECT_EQ(get_pixel(638, 399), 0);
    EXPECT_EQ(get_pixel(639, 399), 2) << "the fill of row 398 (source row 1)";
    EXPECT_EQ(get_pixel(638, 398), 2);
    EXPECT_EQ(get_pixel(639, 0), 2 * (399 % 32));
}

TEST_F(Columns, NoFillForPostageStampsOrParts)
{
    settings.zoom_mode = 2;
    aspect_thinning = 0;
    const auto row = convert_columns(5, [](int) { return uint16_t(0x7FFF); }, 199);
    EXPECT_DOUBLE_EQ(draw_scale, 5.0);
    // Grid column 2k reads source column 10k: 52 cells (to 510) and 12 extras.
    int last_lit = -1;
    for (int x = 0; x < int(row.size()); ++x)
        if (row[x] != 0) last_lit = x;
    EXPECT_EQ(last_lit, 52 + 12 - 1);
    // Grid rows 0, 2, ..., 96 read source rows up to 480: 49 screen rows.
    EXPECT_NE(get_pixel(0, 199 - 48), 0);
    EXPECT_EQ(get_pixel(0, 199 - 49), 0);
}

// --- how a conversion ends ----------------------------------------------------

struct Ending : DriveTest {
    void run_with_script(const std::string& script)
    {
        const std::string path = host_path("keys.txt");
        std::ofstream(path) << script;
        MachineConfig config;
        config.start_directory = directory;
        config.script = path;
        fresh_machine(config);
        whole_frame_views();
        put_board_words([](int x, int) { return x < 256 ? uint16_t(0x7FFF) : uint16_t(0x001F); });
        settings.display_mode = DisplayMode(3);
        set_color_option(ColorOption(1));
    }
};

TEST_F(Ending, SaveAnswerEndsTheConversionWith99)
{
    run_with_script("wait 1\ntype \"S\"\nwait 1\ntype \"S\"\n");
    EXPECT_EQ(convert(), 99);
    EXPECT_GT(last_result.next_row, 1);
    EXPECT_LT(last_result.next_row, 198);
}

TEST_F(Ending, AbortAnswerEndsTheConversionWith1)
{
    run_with_script("wait 1\ntype \"S\"\nwait 1\ntype \"a\"\n");
    EXPECT_EQ(convert(), 1);
    EXPECT_GT(last_result.next_row, 1);
}

TEST_F(Ending, AnyOtherAnswerGoesOn)
{
    run_with_script("wait 1\ntype \"S\"\nwait 1\ntype \"x\"\n");
    EXPECT_EQ(convert(), 0);
    EXPECT_EQ(last_result.next_row, 0);
}

TEST_F(Ending, AbortDuringTheHistogramsEndsThePaletteWithMinusOne)
{
    // The histograms take no time on the machine's clock: the S is waiting
    // when they begin, the A answers the prompt a tick later.
    run_with_script("wait 1\ntype \"a\"\nwait 30\ntype \"a\"\n");
    settings.display_mode = DisplayMode(4);
    set_color_option(ColorOption(0));
    set_display_mode();
    win_key_push('S');
    testing::internal::CaptureStdout();
    const int16_t ega = build_ega_palette(true);
    settings.display_mode = DisplayMode(8);
    set_display_mode();
    win_key_push('S');
    const int16_t vga = optimise_vga_palette(256);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ega, -1);
    EXPECT_EQ(vga, -1);
    EXPECT_EQ(out.find("working."), 0u) << "the EGA histogram stops after its first row";
    EXPECT_EQ(out.find("working.."), std::string::npos);
}

TEST_F(Ending, TheCgaAndEgaModesShowTheirFixedPaletteAndLeaveTheOptionAsItIs)
{
    run_with_script("");
    for (ColorOption option : {ColorOption::OPTIMIZE, ColorOption::SAVE_DAC}) {
        for (int16_t mode : {0, 1, 2, 3, 10}) {
            set_color_option(option);
            settings.display_mode = DisplayMode(mode);
            convert();
            EXPECT_FALSE(last_result.palette_optimised) << mode;
            EXPECT_EQ(settings.color_option, option) << "the conversion leaves the user's choice as it was";
        }
    }
    // EGA 640 x 350 makes its palette from a dithered picture only.
    set_color_option(ColorOption::OPTIMIZE);
    settings.display_mode = DisplayMode(4);
    settings.pattern = 1;
    convert();
    EXPECT_FALSE(last_result.palette_optimised);
    settings.pattern = 0;
    testing::internal::CaptureStdout();
    convert();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(last_result.palette_optimised);
    // After a conversion in a mode of fixed colours, a VGA conversion with
    // SAVE DAC still makes its palette from the picture.
    set_color_option(ColorOption::SAVE_DAC);
    settings.display_mode = DisplayMode(0);
    convert();
    settings.display_mode = DisplayMode(5);
    testing::internal::CaptureStdout();
    convert();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(last_result.palette_optimised);
}

}  // namespace
