// The display mode buttons through real interactive runs: each mode's face
// with the buttons that follow it (palette option, shuffle, Expanded VGA),
// the refusals of modes a chip or an adapter cannot show, and the settings
// as the parameter file keeps them at EXIT.
#include "options_runs.h"

#include "core/settings.h"
#include "machine_fixture.h"
#include "platform/speaker.h"
#include "platform/winlib.h"
#include "screen/options.h"

#include <array>

namespace {

struct ModeCell {
    int mode, row, column;   // the button's first cell; clicks go one cell to the right of it
};
constexpr std::array<ModeCell, 11> MODE_CELLS = {{
    {0, 5, 50}, {1, 5, 60}, {2, 7, 50}, {3, 7, 60}, {4, 7, 70}, {5, 9, 50},
    {6, 9, 65}, {7, 11, 50}, {8, 11, 60}, {9, 11, 70}, {10, 5, 73},
}};

std::string click_mode(int mode) { return click_cell(MODE_CELLS[size_t(mode)].row, MODE_CELLS[size_t(mode)].column + 1); }

std::string parameters(const std::string& words) { return "Default Parameters " + words; }

}  // namespace

TEST_F(OptionsRun, EachModeShowsItsButtonsFaces)
{
    // The default palette, so that the shuffle button shows in 640x350 and 640x480x16 too.
    write_file(drive_c("PAVO.PRM"), parameters("B0.0 D0 E1 F1 M4 OC:\\ o2 PC:\\ p1 Z1"));
    std::string script = START_WAIT + "dump tones @/start.txt\n";
    for (int mode = 0; mode <= 9; ++mode) script += click_mode(mode) + "dump text @/mode" + std::to_string(mode) + ".txt\n";
    run_script(script + "dump tones @/tones.txt\n" + EXIT_CLICK);
    ASSERT_EQ(last.status, 0) << last.errors;
    for (int mode = 0; mode <= 9; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        EXPECT_SCREEN("options_mode" + std::to_string(mode), screen("mode" + std::to_string(mode)));
    }
    EXPECT_TRUE(tones_between("start", "tones").empty());
    EXPECT_EQ(read_file(drive_c("PAVO.PRM")), parameters("B0.0 D0 E1 F1 M10 OC:\\ o2 PC:\\ p1 Z1"));
}

TEST_F(OptionsRun, HerculesOnAMonochromeAdapter)
{
    run_script(START_WAIT + "dump tones @/start.txt\n" + click_mode(10) + "dump text @/herc.txt\ndump tones @/tones.txt\n" +
                   EXIT_CLICK,
               {"PAVO_ADAPTER=mono"});
    ASSERT_EQ(last.status, 0) << last.errors;
    EXPECT_SCREEN("options_mode10_mono", screen("herc"));
    EXPECT_TRUE(tones_between("start", "tones").empty());
    EXPECT_NE(read_file(drive_c("PAVO.PRM")).find(" M11 "), std::string::npos) << read_file(drive_c("PAVO.PRM"));
}

// A refused mode beeps and keeps the mode that was current, or falls back to
// EGA 640x350 when the refused mode is itself the current one. (Neither
// 640x400 on Tseng nor 800x600 on Paradise can be current: the parameter
// file refuses both pairs.)
TEST_F(OptionsRun, RefusedModesBeepAndFallBack)
{
    struct Case {
        const char* name;
        const char* words;      // chip and mode in the parameter file
        int clicked;
        int result;             // display_mode afterwards
        const char* chip;       // Expanded VGA's second line afterwards
    };
    const Case cases[] = {
        {"640x400 on Tseng", "E2 M2", 7, 1, "            "},
        {"800x600 on Paradise", "E3 M9", 9, 8, "  Paradise  "},
        {"HERC on a colour adapter", "E1 M6", 10, 5, "            "},
        {"HERC on a colour adapter, current", "E1 M11", 10, 4, "            "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(drive_c("PAVO.PRM"), parameters(std::string("B0.0 D0 ") + c.words + " F1 OC:\\ o1 PC:\\ p1 Z1"));
        run_script(START_WAIT + "dump tones @/before.txt\n" + click_mode(c.clicked) +
                   "dump tones @/after.txt\ndump text @/screen.txt\n" + EXIT_CLICK);
        ASSERT_EQ(last.status, 0) << last.errors;
        EXPECT_EQ(tones_between("before", "after"), BEEP);
        ScreenDump s = screen("screen");
        for (const ModeCell& m : MODE_CELLS)
            EXPECT_EQ(s.bg_at(m.row, m.column), m.mode == c.result ? LIGHTGREY : BLACK) << "mode " << m.mode;
        EXPECT_EQ(s.text(10, 28, 12), c.chip);
        const std::string saved = read_file(drive_c("PAVO.PRM"));
        EXPECT_NE(saved.find(" M" + std::to_string(c.result + 1) + " "), std::string::npos) << saved;
    }
}

// The parameter file cannot hold 640x400 on Tseng (the switch is refused),
// so that case is set up in the program's own records.
struct ModeRecords : MachineTest {
    void SetUp() override
    {
        MachineTest::SetUp();
        win_set_text_mode(3);
        speaker_clear_history();
    }
};

TEST_F(ModeRecords, The640x400ModeCurrentUnderTsengFallsBackToEga640x350)
{
    settings.display_mode = DisplayMode(7);
    settings.expanded_vga = Chip(1);
    select_mode(7);
    EXPECT_EQ(int(settings.display_mode), 4);
    ASSERT_EQ(speaker_history().size(), 2u);
    EXPECT_EQ(speaker_history()[0].hertz, 400u);
    EXPECT_EQ(speaker_history()[1].hertz, 600u);
    settings.expanded_vga = Chip(0);   // Video7 has it
    select_mode(7);
    EXPECT_EQ(int(settings.display_mode), 7);
    EXPECT_EQ(speaker_history().size(), 2u);
}

TEST_F(ModeRecords, ExpandedVgaSkipsTheChipWithoutTheMode)
{
    struct Case {
        int16_t mode, chip, next;
    };
    const Case cases[] = {{7, 0, 2}, {7, 2, 0}, {8, 0, 1}, {8, 1, 2}, {8, 2, 0}, {9, 0, 1}, {9, 1, 0}, {5, 1, 1}};
    for (const Case& c : cases) {
        settings.display_mode = DisplayMode(c.mode);
        settings.expanded_vga = Chip(c.chip);
        next_expanded_vga();
        EXPECT_EQ(int(settings.expanded_vga), c.next) << "mode " << c.mode << " chip " << c.chip;
    }
}

// The edges of the VGA+ row's buttons: a click on the first or the last cell
// of a button selects its mode, one on the cell between two buttons none.
TEST_F(OptionsRun, ClicksOnTheEdgesOfTheModeButtonsSelectTheirOwnMode)
{
    struct Case {
        int column;
        int selected;   // the mode highlighted after the click
    };
    const Case cases[] = {{60, 8}, {59, 8}, {50, 7}, {58, 7}, {69, 7}, {70, 9}, {78, 9}, {68, 8}};
    write_file(drive_c("PAVO.PRM"), parameters("B0.0 D0 E1 F1 M4 OC:\\ o2 PC:\\ p1 Z1"));
    std::string script = START_WAIT;
    for (size_t i = 0; i < std::size(cases); ++i)
        script += click_cell(11, cases[i].column) + "dump text @/click" + std::to_string(i) + ".txt\n";
    run_script(script + EXIT_CLICK);
    ASSERT_EQ(last.status, 0) << last.errors;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("column " + std::to_string(cases[i].column));
        const ScreenDump s = screen("click" + std::to_string(i));
        for (int mode : {7, 8, 9}) {
            const ModeCell& m = MODE_CELLS[size_t(mode)];
            EXPECT_EQ(s.bg_at(m.row, m.column) == 7, mode == cases[i].selected) << "mode " << mode;
        }
    }
    EXPECT_EQ(read_file(drive_c("PAVO.PRM")), parameters("B0.0 D0 E1 F1 M9 OC:\\ o2 PC:\\ p1 Z1"));
}
