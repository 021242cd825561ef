// The display-mode table as the control screen reads it: the palette
// options each mode offers, the shuffle button, the chips that lack a mode,
// and the row of no mode that a number outside the modes gets.
#include "machine_fixture.h"

#include "core/settings.h"
#include "display/display_modes.h"
#include "display/mode_table.h"

#include <cstring>

namespace {

// The rule of the palette option button: 0 and 1 in every mode that shows
// the button, 2 only in modes 5, 7, 8, 9, 3 to 5 only in modes 5 and above;
// modes 0 to 3 and 10 show no button.
bool option_rule(int mode, int option)
{
    if (mode <= 3 || mode == 10) return false;
    if (option <= 1) return true;
    if (option == 2) return mode == 5 || mode == 7 || mode == 8 || mode == 9;
    return mode >= 5;
}

TEST(ModeTable, PaletteOptionsFollowTheButtonRule)
{
    for (int mode = 0; mode < DISPLAY_MODES; ++mode)
        for (int option = 0; option < COLOR_OPTIONS; ++option)
            EXPECT_EQ(offers_option(DisplayMode(mode), ColorOption(option)), option_rule(mode, option))
                << "mode " << mode << " option " << option;
    EXPECT_FALSE(offers_option(DisplayMode(11), ColorOption::DEFAULT));
    EXPECT_FALSE(offers_option(DisplayMode::SVGA_640X480, ColorOption(6)));
}

TEST(ModeTable, ButtonsChipsAndShuffle)
{
    struct Case {
        DisplayMode mode;
        const char* label;
        const char* family;
        bool tseng_lacks, paradise_lacks;
        Shuffle shuffle;
    };
    const Case cases[] = {
        {DisplayMode::CGA_640X200, " 640x200-BW ", "CGA", false, false, Shuffle::NEVER},
        {DisplayMode::EGA_320X200, " 320x200 ", "EGA", false, false, Shuffle::ALWAYS},
        {DisplayMode::EGA_640X350, " 640x350 ", "EGA", false, false, Shuffle::UNLESS_OPTIMISED},
        {DisplayMode::VGA_640X480, " 640x480x16 ", "VGA", false, false, Shuffle::UNLESS_OPTIMISED},
        {DisplayMode::SVGA_640X400, " 640x400 ", "VGA+", true, false, Shuffle::NEVER},
        {DisplayMode::SVGA_800X600, " 800x600 ", "VGA+", false, true, Shuffle::NEVER},
        {DisplayMode::HERCULES, " HERC ", "CGA", false, false, Shuffle::NEVER},
    };
    for (const Case& c : cases) {
        const DisplayModeRow& m = mode_row(c.mode);
        EXPECT_STREQ(m.label, c.label);
        EXPECT_STREQ(m.family, c.family);
        EXPECT_EQ(m.chip_lacks[size_t(Chip::TSENG)], c.tseng_lacks) << c.label;
        EXPECT_EQ(m.chip_lacks[size_t(Chip::PARADISE)], c.paradise_lacks) << c.label;
        EXPECT_EQ(m.shuffle, c.shuffle) << c.label;
    }
    for (int mode = 0; mode < DISPLAY_MODES; ++mode)
        EXPECT_EQ(mode_row(DisplayMode(mode)).needs_mono_adapter, mode == 10) << mode;
}

class ModeTableMachine : public MachineTest {};

// A number outside the modes is entered as an error and drawn by nothing;
// a chip outside the three leaves the Super VGA modes without pixels but
// not the others.
TEST_F(ModeTableMachine, NumbersOutsideTheTable)
{
    for (int16_t mode : {-1, 11, 200}) {
        settings.display_mode = DisplayMode(mode);
        EXPECT_EQ(current_mode().entry, ModeEntry::NONE);
        EXPECT_EQ(current_mode().walk, ModeWalk::NONE);
        EXPECT_EQ(set_display_mode(), -1);
    }
    settings.expanded_vga = Chip(5);
    settings.display_mode = DisplayMode::SVGA_640X480;
    EXPECT_EQ(put_pixel_routine(), PutPixelRoutine(put_nothing));
    settings.display_mode = DisplayMode::VGA_320X200;
    EXPECT_EQ(put_pixel_routine(), PutPixelRoutine(vga256_put_pixel));
}

}  // namespace
