// The colour tables, grey ramps and the palette adjustment.
#include "machine_fixture.h"

#include "core/settings.h"
#include "display/display_modes.h"
#include "display/palette.h"
#include "platform/bios.h"
#include "platform/video.h"

#include <array>

namespace {

using Rgb = std::array<uint8_t, 3>;

// Entry k takes the three bytes from k * 3, so entry 80 is bytes 240 to 242. This reads the
// program's table; vga_dac_entry reads the registers, and the tests compare the two to tell a
// changed table from a loaded one.
Rgb entry(int k) { return {dac_table[k * 3], dac_table[k * 3 + 1], dac_table[k * 3 + 2]}; }

// Changes the table alone. The registers keep their colours until something loads the table, as
// load_dac does below.
void set_entry(int k, Rgb c)
{
    dac_table[k * 3] = c[0];
    dac_table[k * 3 + 1] = c[1];
    dac_table[k * 3 + 2] = c[2];
}

struct Palette : MachineTest {
    void SetUp() override
    {
        // The override replaces the base SetUp, so it has to be called here, and first, so that
        // the mouse setting below is made on a machine already set up.
        MachineTest::SetUp();
        run_state.mouse_present = 0;
    }
    // ASSERT_EQ returns from the function it stands in, so this helper must stay void, and a
    // failure here ends the helper and not the calling test.
    void enter(int16_t mode)
    {
        settings.display_mode = DisplayMode(mode);
        settings.expanded_vga = Chip(0);
        ASSERT_EQ(set_display_mode(), 1);
    }
};

}  // namespace

TEST_F(Palette, DefaultPaletteIsTheVgaBiosPaletteWithWhiteLast)
{
    struct Case {
        int k;
        Rgb rgb;
    };
    for (Case c : {Case{7, {42, 42, 42}}, Case{16, {0, 0, 0}}, Case{31, {63, 63, 63}}, Case{32, {0, 0, 63}},
                   Case{248, {0, 0, 0}}, Case{255, {63, 63, 63}}})
        EXPECT_EQ((Rgb{default_dac_palette[c.k * 3], default_dac_palette[c.k * 3 + 1],
                       default_dac_palette[c.k * 3 + 2]}),
                  c.rgb)
            << c.k;
    // Entries 0..254 are what the BIOS itself loads with mode 13h.
    bios_set_video_mode(0x13);
    for (int k = 0; k < 255; ++k)
        EXPECT_EQ(vga_dac_entry(k), (Rgb{default_dac_palette[k * 3], default_dac_palette[k * 3 + 1],
                                         default_dac_palette[k * 3 + 2]}))
            << k;
    // The one entry where the BIOS and the default table differ: black here, white in the table.
    // That is why the loop above stops at 254.
    EXPECT_EQ(vga_dac_entry(255), (Rgb{0, 0, 0}));
}

TEST_F(Palette, GreyRampsFillTheTableAndLoadOnlyTheirLevels)
{
    enter(5);
    // Marks every register with a colour whose parts differ. No grey can equal it, so a register
    // that still holds it was not loaded.
    for (int k = 0; k < 256; ++k) bios_set_dac_block(uint16_t(k), 1, Rgb{1, 2, 3}.data());

    set_grey_ramp(16);
    EXPECT_EQ(entry(0), (Rgb{3, 3, 3}));
    EXPECT_EQ(entry(15), (Rgb{63, 63, 63}));
    // The table repeats the ramp to its end: entry 16 is level 0 again, and entry 255 = 15 * 16 +
    // 15 is level 15.
    EXPECT_EQ(entry(16), (Rgb{3, 3, 3}));
    EXPECT_EQ(entry(255), (Rgb{63, 63, 63}));
    EXPECT_EQ(vga_dac_entry(15), (Rgb{63, 63, 63}));
    EXPECT_EQ(vga_dac_entry(16), (Rgb{1, 2, 3}));      // only registers 0..15 loaded

    set_grey_ramp(64);
    EXPECT_EQ(entry(0), (Rgb{0, 0, 0}));
    EXPECT_EQ(entry(63), (Rgb{63, 63, 63}));
    EXPECT_EQ(entry(64), (Rgb{0, 0, 0}));
    EXPECT_EQ(vga_dac_entry(63), (Rgb{63, 63, 63}));
    EXPECT_EQ(vga_dac_entry(64), (Rgb{1, 2, 3}));
}

TEST_F(Palette, DefaultPaletteSetsTheIdentityAttributesOnlyInModesFourAndSix)
{
    for (int16_t mode : {4, 5, 6}) {
        SCOPED_TRACE(mode);
        enter(mode);
        // 0x3F differs from the identity value 6, so it shows whether set_default_palette writes
        // the attribute registers: mode 5 keeps it, modes 4 and 6 replace it.
        bios_set_palette_register(6, 0x3F);
        set_default_palette();
        EXPECT_EQ(dac_table, default_dac_palette);
        EXPECT_EQ(vga_dac_entry(255), (Rgb{63, 63, 63}));
        EXPECT_EQ(vga_attribute_register(6), mode == 5 ? 0x3F : 0x06);
    }
}

TEST_F(Palette, LoadDacAndPaletteRegistersReachTheHardware)
{
    enter(6);
    for (int k = 0; k < 256; ++k) set_entry(k, Rgb{uint8_t(k & 63), uint8_t((k >> 2) & 63), 5});
    // The argument is a count, not a last index: 3 loads registers 0 to 2. Entry 2 is (2 & 63, 2
    // >> 2, 5) = (2, 0, 5), and entry 3 must not arrive.
    load_dac(3);
    EXPECT_EQ(vga_dac_entry(2), (Rgb{2, 0, 5}));
    EXPECT_NE(vga_dac_entry(3), (Rgb{3, 0, 5}));
    set_all_palette_registers(identity_palette.data());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(vga_attribute_register(i), i);
    set_palette_register(2, 0x24);
    EXPECT_EQ(vga_attribute_register(2), 0x24);
}

TEST(PaletteColourSpace, RgbToHsvAndBack)
{
    struct Case {
        Rgb rgb;
        double hue, saturation, value;
    };
    // Hue 361 stands for a grey, which has no hue. Saturation is the spread over the largest part:
    // for (63, 21, 21) it is (63 - 21) / 63 = 42 / 63, and the value is 63 / 63 = 1.
    const Case cases[] = {
        {{63, 0, 0}, 0, 1, 1},          {{0, 63, 0}, 120, 1, 1},     {{0, 0, 63}, 240, 1, 1},
        {{63, 0, 63}, 300, 1, 1},       {{63, 63, 0}, 60, 1, 1},     {{0, 0, 0}, 361, 0, 0},
        {{42, 42, 42}, 361, 0, 42 / 63.0}, {{63, 21, 21}, 0, 42 / 63.0, 1},
    };
    for (const Case& c : cases) {
        // Packs the colour into one decimal number for the failure message: (63, 21, 21) reads
        // 632121.
        SCOPED_TRACE(int(c.rgb[0]) * 10000 + c.rgb[1] * 100 + c.rgb[2]);
        HsvColour hsv = rgb_to_hsv(c.rgb[0], c.rgb[1], c.rgb[2]);
        EXPECT_NEAR(hsv.hue, c.hue, 1e-9);
        EXPECT_NEAR(hsv.saturation, c.saturation, 1e-9);
        EXPECT_NEAR(hsv.value, c.value, 1e-9);
    }
    uint8_t r, g, b;
    hsv_to_rgb(360, 1, 1, r, g, b);      // 360 counts as 0
    EXPECT_EQ((Rgb{r, g, b}), (Rgb{63, 0, 0}));
    hsv_to_rgb(180, 1, 0.5, r, g, b);
    EXPECT_EQ((Rgb{r, g, b}), (Rgb{0, 31, 31}));   // 31.5 truncated
    hsv_to_rgb(361, 0, 0.5, r, g, b);
    EXPECT_EQ((Rgb{r, g, b}), (Rgb{31, 31, 31}));
}

TEST_F(Palette, HueShiftWrapsAtSeventyTwo)
{
    enter(5);
    set_default_palette();
    backup_palette();
    // A zero adjustment sends the colours through HSV and back, which truncates. The snapshot is
    // taken after it so that the comparison with 72 steps has the same conversion on both sides.
    adjust_palette(0, 0, 0);
    const auto unshifted = dac_table;
    for (int i = 0; i < 72; ++i) adjust_palette(1, 0, 0);
    EXPECT_EQ(hue_shift, 72);
    EXPECT_EQ(dac_table, unshifted);          // 360 degrees: nothing moves
    // The shift wraps by 72, but 72 itself is kept: 72 + 1 = 73 becomes 1, then 1 - 24 = -23
    // becomes 49, and 49 + 24 + 24 = 97 becomes 25.
    adjust_palette(1, 0, 0);
    EXPECT_EQ(hue_shift, 1);
    adjust_palette(-24, 0, 0);
    EXPECT_EQ(hue_shift, 49);
    adjust_palette(24, 0, 0);
    adjust_palette(24, 0, 0);
    EXPECT_EQ(hue_shift, 25);
    // Pure red turned by 5 x 24 = 120 degrees is pure green.
    set_entry(0, {63, 0, 0});
    // The new backup must also start the shift from 0 again. Added to the 25 left above, 24 steps
    // would make 49, or 245 degrees, and red would not land on green.
    backup_palette();
    adjust_palette(24, 0, 0);
    EXPECT_EQ(entry(0), (Rgb{0, 63, 0}));
}

TEST_F(Palette, SaturationAndValueClampAtTwenty)
{
    enter(5);
    set_default_palette();
    backup_palette();
    for (int i = 0; i < 25; ++i) adjust_palette(0, 1, 0);
    EXPECT_EQ(saturation_adjust, 20);
    // The five steps beyond 20 were not stored, so a single step down already gives 19.
    adjust_palette(0, -1, 0);
    EXPECT_EQ(saturation_adjust, 19);
    adjust_palette(0, -99, 0);
    EXPECT_EQ(saturation_adjust, -20);
    adjust_palette(0, -1, 0);
    EXPECT_EQ(saturation_adjust, -20);
    // At -20 the colours had lost their saturation, yet entry 80 ends up blue below. Its hue
    // survives because each adjustment starts from the backup and not from the last result.
    adjust_palette(0, 99, 99);
    EXPECT_EQ(saturation_adjust, 20);
    EXPECT_EQ(value_adjust, 20);
    adjust_palette(0, 0, 1);
    EXPECT_EQ(value_adjust, 20);
    // Full saturation and value: entry 80 (45, 45, 63) becomes pure blue.
    EXPECT_EQ(entry(80), (Rgb{0, 0, 63}));
}

TEST_F(Palette, GreysStayGreyAndFollowOnlyTheValue)
{
    enter(5);
    set_default_palette();
    backup_palette();
    // The 99 clamps to full saturation, but a grey has no hue to saturate, so entries 16 to 31
    // keep three equal parts. White falls to 0.5 * 63 = 31.5, cut to 31, and black stays at 0
    // instead of going negative.
    adjust_palette(7, 99, -10);
    for (int k = 16; k < 32; ++k) {
        Rgb c = entry(k);
        EXPECT_EQ(c[0], c[1]) << k;
        EXPECT_EQ(c[1], c[2]) << k;
    }
    EXPECT_EQ(entry(31), (Rgb{31, 31, 31}));   // value 1 - 10/20
    EXPECT_EQ(entry(16), (Rgb{0, 0, 0}));
}

TEST_F(Palette, InvertTwiceReturnsToTheAdjustedColours)
{
    enter(5);
    set_default_palette();
    backup_palette();
    adjust_palette(3, 2, -1);
    const auto adjusted = dac_table;
    toggle_invert();
    EXPECT_EQ(palette_inverted, TRUE_FLAG);
    // Each part is mirrored in the range 0 to 63, so a second inversion gives back exactly the
    // same bytes, with no rounding.
    for (int i = 0; i < 768; ++i) ASSERT_EQ(dac_table[i], 63 - adjusted[i]) << i;
    EXPECT_EQ(vga_dac_entry(40), entry(40));
    toggle_invert();
    EXPECT_EQ(palette_inverted, 0);
    EXPECT_EQ(dac_table, adjusted);
    EXPECT_EQ(vga_dac_entry(40), entry(40));
}

TEST_F(Palette, ModeSixAdjustsAndLoadsOnlySixteenEntries)
{
    enter(6);
    set_default_palette();
    backup_palette();
    for (int k = 16; k < 256; ++k) bios_set_dac_block(uint16_t(k), 1, Rgb{1, 2, 3}.data());
    // -99 clamps to -20, which takes away the whole value and turns every adjusted entry black.
    adjust_palette(0, 0, -99);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(entry(k), (Rgb{0, 0, 0})) << k;
    EXPECT_EQ(entry(16), (Rgb{0, 0, 0}));       // untouched: the default grey 0
    // Entry 16 is black either way, so entry 31, white by default, is what proves that the
    // adjustment stopped at 16. The marker in register 31 proves the same for the loading.
    EXPECT_EQ(entry(31), (Rgb{63, 63, 63}));    // untouched
    EXPECT_EQ(vga_dac_entry(31), (Rgb{1, 2, 3}));
    EXPECT_EQ(vga_dac_entry(15), (Rgb{0, 0, 0}));
}

TEST_F(Palette, RestoreBringsBackTheBackupAndClearsTheAdjustments)
{
    enter(8);
    set_default_palette();
    backup_palette();
    // Moves all three adjustments off 0, and the inversion follows, so each zero checked below has
    // to come from restore_palette.
    adjust_palette(24, 99, -99);
    toggle_invert();
    restore_palette();
    EXPECT_EQ(dac_table, default_dac_palette);
    EXPECT_EQ(hue_shift, 0);
    EXPECT_EQ(saturation_adjust, 0);
    EXPECT_EQ(value_adjust, 0);
    EXPECT_EQ(palette_inverted, 0);
    EXPECT_EQ(vga_dac_entry(100), entry(100));
}
