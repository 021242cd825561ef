// The EGA palette (standard order and most frequent colours) and the VGA
// palette optimisation.
#include "convert/palette_optimise.h"

#include "convert/colour_reduction.h"
#include "convert/views.h"
#include "convert_fixture.h"
#include "core/settings.h"
#include "display/display_modes.h"
#include "display/palette.h"
#include "platform/video.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(EgaRegisterValue, Levels)
{
    const struct { int r, g, b; uint8_t value; } cases[] = {
        {0, 0, 0, 0x00}, {1, 0, 0, 0x20}, {2, 0, 0, 0x04}, {3, 0, 0, 0x24},
        {0, 1, 0, 0x10}, {0, 2, 0, 0x02}, {0, 3, 0, 0x12}, {0, 0, 1, 0x08},
        {0, 0, 2, 0x01}, {0, 0, 3, 0x09}, {2, 1, 0, 0x14}, {1, 1, 1, 0x38},
        {3, 3, 3, 0x3F}, {1, 3, 3, 0x3B},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ega_register_value(int16_t(c.r), int16_t(c.g), int16_t(c.b)), c.value) << c.r << c.g << c.b;
}

TEST(EgaCode, TopTwoBitsOfEachComponent)
{
    EXPECT_EQ(ega_code(0x7C00), 48);   // red 31: level 3
    EXPECT_EQ(ega_code(0x7FFF), 63);
    EXPECT_EQ(ega_code(0x4210), 42);   // 16, 16, 16: level 2 each
    EXPECT_EQ(ega_code(0x0000), 0);
    EXPECT_EQ(ega_code(0x8000), 0) << "bit 15 is not a colour bit";
}

struct EgaPalette : MachineTest {
    void SetUp() override
    {
        MachineTest::SetUp();
        whole_frame_views();
    }
};

TEST_F(EgaPalette, StandardOrder)
{
    settings.display_mode = DisplayMode(3);
    set_display_mode();
    ASSERT_EQ(build_ega_palette(false), 0);
    const uint8_t expected[17] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
                                  0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};
    for (int i = 0; i < 17; ++i) EXPECT_EQ(ega_palette_registers[i], expected[i]) << i;
    EXPECT_EQ(palette_table[6].red, 32);
    EXPECT_EQ(palette_table[6].green, 16);
    EXPECT_EQ(palette_table[6].blue, 0);
    EXPECT_EQ(palette_table[15].red, 48);
    EXPECT_EQ(palette_table[15].green, 48);
    EXPECT_EQ(palette_table[15].blue, 48);
    EXPECT_EQ(palette_table[8].code, 21);
}

TEST_F(EgaPalette, MostFrequentColoursSortedByCode)
{
    put_board_words([](int, int) { return uint16_t(0x7C00); });   // pure red everywhere
    settings.display_mode = DisplayMode(3);
    set_display_mode();
    const uint8_t register_15 = vga_attribute_register(15);
    testing::internal::CaptureStdout();
    ASSERT_EQ(build_ega_palette(true), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("working.", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '.'), (483 + 1) / 2) << "a dot a sampled row";
    EXPECT_EQ(palette_table[0].code, 0) << "black is forced in and sorts first";
    EXPECT_EQ(palette_table[15].code, 48);
    EXPECT_EQ(ega_palette_registers[15], 0x24);
    EXPECT_EQ(palette_table[15].red, 48);
    // The other 14 are the zero-count codes in their first order.
    for (int i = 1; i < 15; ++i) EXPECT_EQ(palette_table[i].code, i);
    // Only the 640 x 350 mode loads the registers: mode 3 keeps the standard colours.
    EXPECT_EQ(vga_attribute_register(15), register_15);
}

TEST_F(EgaPalette, OptimisedPaletteIsLoadedIn640x350)
{
    put_board_words([](int, int) { return uint16_t(0x7C00); });
    settings.display_mode = DisplayMode(4);
    set_display_mode();
    ASSERT_EQ(build_ega_palette(true), 0);
    EXPECT_EQ(vga_attribute_register(15), 0x24);
    EXPECT_EQ(vga_attribute_register(1), ega_register_value(0, 0, 1));
}

struct EgaCounts : DriveTest {};

TEST_F(EgaCounts, CountsDoNotWrapOnLargePictures)
{
    // An 802 x 802 picture samples 400 x 400 pixels. Blue takes the first
    // 131,172 samples (2 x 65,536 + 100: a 16-bit count would wrap to 100),
    // 15 other EGA colours share the rest, about 1,900 each.
    Picture p = solid_picture(802, 802, {0, 0, 0});
    for (int top = 0; top < 802; ++top)
        for (int x = 0; x < 802; ++x) {
            const int row = 801 - top;
            const int i = (row / 2) * 400 + x / 2;
            if (i < 131172) {
                p.at(x, top) = {0, 0, 255};
            } else {
                const int code = 4 + i % 15;   // codes 4..18
                p.at(x, top) = {uint8_t(85 * ((code >> 4) & 3)), uint8_t(85 * ((code >> 2) & 3)), uint8_t(85 * (code & 3))};
            }
        }
    open_file_picture("BIG", p);
    sample_window = source_window;
    settings.display_mode = DisplayMode(3);
    set_display_mode();
    testing::internal::CaptureStdout();
    ASSERT_EQ(build_ega_palette(true), 0);
    testing::internal::GetCapturedStdout();
    std::vector<int> codes;
    for (int i = 0; i < 16; ++i) codes.push_back(palette_table[i].code);
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(codes[1], 3) << "blue, the most frequent colour, is kept";
}

// --- VGA optimisation ------------------------------------------------------------

struct VgaPalette : MachineTest {
    void SetUp() override
    {
        MachineTest::SetUp();
        settings.display_mode = DisplayMode(8);
        set_color_option(ColorOption(0));
    }
    // Colour A everywhere, B in a 60 x 60 square near a corner, C in a 20 x
    // 20 square in the centre: B and C stay below the histogram's cap.
    static constexpr uint16_t A = (10 << 10) | (20 << 5) | 5;
    static constexpr uint16_t B = (25 << 10) | (3 << 5) | 17;
    static constexpr uint16_t C = (2 << 10) | (28 << 5) | 27;
    void three_colours()
    {
        put_board_words([](int x, int row) {
            if (x >= 300 && x < 320 && row >= 300 && row < 320) return C;
            if (x >= 20 && x < 80 && row >= 20 && row < 80) return B;
            return A;
        });
        clear_colour_cache();
        set_display_mode();
    }
    static std::array<int, 3> dac(int k) { return {dac_table[3 * k], dac_table[3 * k + 1], dac_table[3 * k + 2]}; }
    static std::array<int, 3> doubled(uint16_t w) { return {2 * ((w >> 10) & 31), 2 * ((w >> 5) & 31), 2 * (w & 31)}; }
};

TEST_F(VgaPalette, TwoHundredFiftySixColours)
{
    three_colours();
    testing::internal::CaptureStdout();
    EXPECT_NE(optimise_vga_palette(256), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("working\n", 0), 0u);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(dac(k), (std::array<int, 3>{default_dac_palette[3 * k], default_dac_palette[3 * k + 1], default_dac_palette[3 * k + 2]})) << k;
    EXPECT_EQ(dac(16), doubled(A)) << "the most frequent first";
    EXPECT_EQ(dac(17), doubled(B));
    EXPECT_EQ(dac(18), doubled(C));
    EXPECT_EQ(dac(19), (std::array<int, 3>{62, 62, 62})) << "an empty slot";
    EXPECT_EQ(dac(254), (std::array<int, 3>{62, 62, 62}));
    EXPECT_EQ(dac(255), (std::array<int, 3>{63, 63, 63}));
    // The hardware and the search follow the table.
    EXPECT_EQ(vga_dac_entry(17), (std::array<uint8_t, 3>{50, 6, 34})) << "the DAC is loaded";
    EXPECT_EQ(palette_table[17].red, 50);
    EXPECT_EQ(nearest_colour(50, 6, 34, 256), 17);
}

TEST_F(VgaPalette, SixteenColours)
{
    settings.display_mode = DisplayMode(6);
    three_colours();
    testing::internal::CaptureStdout();
    EXPECT_NE(optimise_vga_palette(16), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dac(0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(dac(1), doubled(A));
    EXPECT_EQ(dac(2), doubled(B));
    EXPECT_EQ(dac(3), doubled(C));
    EXPECT_EQ(dac(4), (std::array<int, 3>{62, 62, 62}));
    EXPECT_EQ(dac(15), (std::array<int, 3>{63, 63, 63}));
    EXPECT_EQ(palette_table[2].red, 50);
}

// The 256-colour palette of the current picture chosen from a fresh
// histogram, its progress marks taken off the standard output.
void choose_vga_palette()
{
    clear_colour_cache();
    set_display_mode();
    testing::internal::CaptureStdout();
    optimise_vga_palette(256);
    testing::internal::GetCapturedStdout();
}

TEST_F(VgaPalette, WhiteReplacesTheLastEntryOfAFullPalette)
{
    // 992 distinct colours, more than the palette takes.
    put_board_words([](int x, int row) {
        const int i = (x / 16) + 32 * (row / 16);
        return uint16_t((i % 32) << 10 | ((i / 32) % 32) << 5 | ((i * 5) % 32));
    });
    choose_vga_palette();
    EXPECT_EQ(dac(255), (std::array<int, 3>{63, 63, 63}));
    EXPECT_NE(dac(254), (std::array<int, 3>{62, 62, 62})) << "the histogram filled every slot";
}

TEST_F(VgaPalette, Mode6NeverChoosesNearBlack)
{
    settings.display_mode = DisplayMode(6);
    put_board_words([](int x, int) { return x < 256 ? uint16_t(0x0401) : uint16_t(B); });   // R + G + B = 2
    clear_colour_cache();
    set_display_mode();
    testing::internal::CaptureStdout();
    optimise_vga_palette(16);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dac(1), doubled(B));
    EXPECT_EQ(dac(2), (std::array<int, 3>{62, 62, 62}));
}

TEST_F(VgaPalette, ToleranceRelaxesPassByPass)
{
    CandidateList slots;
    slots.fill(PaletteCandidate{0xFFFF, 0});
    slots[7] = {uint16_t(10 << 10 | 10 << 5 | 10), 5};
    const uint16_t near = uint16_t(11 << 10 | 10 << 5 | 10);   // 5-bit distance 1: 4 x 1
    for (int16_t t = 10; t >= 1; --t) EXPECT_EQ(too_close(near, t, slots), t > 4) << t;
    EXPECT_TRUE(too_close(uint16_t(10 << 10 | 10 << 5 | 10), 1, slots)) << "a chosen colour itself";
    // The standard colours count as chosen outside mode 6: light grey (42, 42, 42) is 21 in 5 bits.
    EXPECT_TRUE(too_close(uint16_t(21 << 10 | 21 << 5 | 21), 1, slots));
    settings.display_mode = DisplayMode(6);
    EXPECT_FALSE(too_close(uint16_t(21 << 10 | 21 << 5 | 21), 1, slots));
    EXPECT_TRUE(too_close(uint16_t(2 << 10 | 1 << 5 | 1), 1, slots));
    EXPECT_FALSE(too_close(uint16_t(2 << 10 | 2 << 5 | 1), 1, slots));
}

TEST_F(VgaPalette, NearMeansFourTimesTheSquaredDistanceBelowTheTolerance)
{
    settings.display_mode = DisplayMode(6);   // no standard colours besides black
    auto word = [](int r, int g, int b) { return uint16_t(r << 10 | g << 5 | b); };
    const struct { uint16_t chosen, colour; int16_t t; bool near; } cases[] = {
        {word(10, 10, 10), word(13, 10, 10), 37, true},    // 4 x 9 = 36
        {word(10, 10, 10), word(13, 10, 10), 36, false},
        {word(10, 10, 10), word(12, 12, 11), 37, true},    // 4 + 4 + 1
        {word(10, 10, 10), word(12, 12, 12), 37, false},   // 4 x 12 = 48
        {word(31, 31, 31), word(29, 31, 30), 21, true},    // at the corner of the cube: 4 x 5 = 20
        {word(31, 31, 31), word(29, 31, 30), 20, false},
        {word(0, 31, 0), word(0, 29, 2), 33, true},        // 4 x 8
        {word(0, 31, 0), word(2, 29, 2), 49, true},        // 4 x 12
        {word(0, 31, 0), word(2, 29, 2), 48, false},
        {word(0, 31, 0), word(31, 0, 31), 11533, true},   // 4 x 3 x 31^2 = 11532, the widest apart
        {word(0, 31, 0), word(31, 0, 31), 11532, false},
        {word(0, 31, 0), word(0, 31, 0), 0, false},        // nothing is below a tolerance of 0
    };
    for (const auto& c : cases) {
        CandidateList slots;
        slots.fill(PaletteCandidate{0xFFFF, 0});
        slots[200] = {c.chosen, 1};
        EXPECT_EQ(too_close(c.colour, c.t, slots), c.near) << std::hex << c.chosen << " " << c.colour << std::dec << " " << c.t;
    }
}

// The histogram of a 512 x 486 picture whose every column is its own
// colour (colour word x): a count is the weight of its column summed over the sampled rows.
void expect_centre_weights()
{
    // w = 510: the quarter rectangle is 127 < x < 384, the third 170 < x < 341.
    // Rows 0, 2, ..., 484 (243) are sampled, 121 of them in the quarter band, 81 in the third.
    const struct { int x; int count; } cases[] = {
        {1, 243}, {127, 243}, {129, 364}, {169, 364}, {171, 445}, {339, 445},
        {341, 364}, {383, 364}, {385, 243}, {509, 243}, {511, 0}, {2, 0}, {0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(colour_cache[c.x], c.count) << c.x;
}

TEST_F(VgaPalette, HistogramWeightsTheCentre)
{
    // Every column its own colour: the count of a colour is the weight of its column summed over the sampled rows.
    put_board_words([](int x, int) { return uint16_t(x); });
    choose_vga_palette();
    expect_centre_weights();
}

struct VgaFileHistogram : DriveTest {};

TEST_F(VgaFileHistogram, WeightsTheCentreOfAPictureFile)
{
    // The picture of HistogramWeightsTheCentre as a file, whose rows the reader holds.
    Picture p = solid_picture(512, 486, {0, 0, 0});
    for (int top = 0; top < 486; ++top)
        for (int x = 0; x < 512; ++x) p.at(x, top) = {0, uint8_t((x >> 5) << 3), uint8_t((x & 31) << 3)};
    open_file_picture("COLUMNS", p);
    sample_window = source_window;
    settings.display_mode = DisplayMode(8);
    set_color_option(ColorOption(0));
    choose_vga_palette();
    expect_centre_weights();
}

TEST_F(VgaPalette, HistogramCountsAreCapped)
{
    put_board_words([](int, int) { return uint16_t(A); });
    choose_vga_palette();
    EXPECT_GE(colour_cache[A], 3000);
    EXPECT_LE(colour_cache[A], 3002);
}

}  // namespace
