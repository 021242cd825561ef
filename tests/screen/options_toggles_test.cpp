// The setting buttons through real interactive runs: the palette option's
// cycle by mode, its flash when a mode does not have the option, diffusion,
// zoom, pattern, the brightness marker by keys and by drag, and every one of
// them kept in the parameter file and shown again by the next run.
#include "options_runs.h"

#include "core/settings.h"
#include "platform/winlib.h"

namespace {

std::string parameters(const std::string& words) { return "Default Parameters " + words; }

const std::string PALETTE_BUTTON = click_cell(19, 30);
const std::string MARKER = "\xE2\x86\x93";   // the down arrow over the scale, as the dump shows it

std::string repeated(const std::string& line, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) text += line;
    return text;
}

// The column of the brightness marker on row 14, -1 when there is none.
int marker_column(const ScreenDump& s)
{
    for (int column = 50; column <= 76; ++column)
        if (s.at(14, column) == MARKER && s.fg_at(14, column) == WHITE && s.bg_at(14, column) == BLACK) return column;
    return -1;
}

}  // namespace

TEST_F(OptionsRun, PaletteOptionCyclesThroughTheModesOptions)
{
    struct Case {
        const char* mode_word;
        std::vector<int> options;   // color_option after each click, from OPTIMIZE PALETTE
    };
    const Case cases[] = {
        {"M5", {1, 0, 1}},              // EGA 640x350: optimised or default only
        {"M6", {1, 2, 3, 4, 5, 0}},     // VGA 320x200x256: all six
        {"M7", {1, 3, 4, 5, 0}},        // VGA 640x480x16: no 64 greys
        {"M10", {1, 2, 3, 4, 5, 0}},    // 800x600: all six
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode_word);
        write_file(drive_c("PAVO.PRM"), parameters(std::string("B0.0 D0 E1 F1 ") + c.mode_word + " OC:\\ o1 PC:\\ p1 Z1"));
        std::string script = START_WAIT;
        for (size_t i = 0; i < c.options.size(); ++i) script += PALETTE_BUTTON + "dump text @/option" + std::to_string(i) + ".txt\n";
        run_script(script + EXIT_CLICK);
        ASSERT_EQ(last.status, 0) << last.errors;
        for (size_t i = 0; i < c.options.size(); ++i) {
            ScreenDump s = screen("option" + std::to_string(i));
            EXPECT_EQ(s.text(19, 28, 11), COLOR_OPTION_LINE1[c.options[i]]) << "click " << i + 1;
            EXPECT_EQ(s.text(20, 28, 11), COLOR_OPTION_LINE2[c.options[i]]) << "click " << i + 1;
            EXPECT_EQ(s.bg_at(20, 28), LIGHTGREY);
        }
        const std::string saved = read_file(drive_c("PAVO.PRM"));
        EXPECT_NE(saved.find(" o" + std::to_string(c.options.back() + 1) + " "), std::string::npos) << saved;
    }
}

TEST_F(OptionsRun, AModeWithoutTheOptionFlashesThePaletteButton)
{
    // VGA 320x200x256 with 16 greys, then EGA 640x350, which has no greys.
    write_file(drive_c("PAVO.PRM"), parameters("B0.0 D0 E1 F1 M6 OC:\\ o4 PC:\\ p1 Z1"));
    run_script(START_WAIT + "dump tones @/before.txt\nclick " + cell_position(7, 71) +
               "\nwait 8\ndump text @/flash.txt\nwait 20\ndump text @/after.txt\ndump tones @/after_tones.txt\n" + EXIT_CLICK);
    ASSERT_EQ(last.status, 0) << last.errors;
    EXPECT_EQ(tones_between("before", "after_tones"), BEEP);
    ScreenDump flash = screen("flash");
    EXPECT_EQ(flash.text(19, 28, 11), "           ");
    EXPECT_EQ(flash.count(" ", WHITE, RED), 22);
    ScreenDump after = screen("after");
    EXPECT_EQ(after.text(19, 28, 11), COLOR_OPTION_LINE1[0]);
    EXPECT_EQ(after.text(20, 28, 11), COLOR_OPTION_LINE2[0]);
    EXPECT_EQ(after.count(" ", WHITE, RED), 0);
    // Optimised in 640x350: no shuffle button.
    EXPECT_EQ(after.text(16, 28, 11), "           ");
    EXPECT_EQ(after.bg_at(16, 28), BLUE);
    EXPECT_NE(read_file(drive_c("PAVO.PRM")).find(" M5 OC:\\ o1 "), std::string::npos) << read_file(drive_c("PAVO.PRM"));
}

// A parameter file may pair a mode with an option it lacks (EGA 640x350 with
// 16 greys): the first panel refuses it as a mode change does, once the
// mode's button shows, and the run goes on with the mode's next option.
TEST_F(OptionsRun, AParameterFilesOptionTheModeLacksFlashesAtStartUp)
{
    write_file(drive_c("PAVO.PRM"), parameters("B0.0 D0 E1 F1 M5 OC:\\ o4 PC:\\ p1 Z1"));
    constexpr int DUMPS = 80;
    std::string script = "wait 21\n";   // past the logo
    for (int i = 0; i < DUMPS; ++i) script += "wait 1\ndump text @/t" + std::to_string(i) + ".txt\n";
    run_script(script + "dump tones @/tones.txt\n" + EXIT_CLICK);
    ASSERT_EQ(last.status, 0) << last.errors;

    int first_red = -1, red_dumps = 0;
    for (int i = 0; i < DUMPS; ++i) {
        ScreenDump s = screen("t" + std::to_string(i));
        if (s.count(" ", WHITE, RED) != 22) continue;
        ++red_dumps;
        if (first_red < 0) first_red = i;
        EXPECT_EQ(s.text(19, 28, 11), "           ");
        EXPECT_EQ(s.text(7, 70, 9), " 640x350 ") << "the mode shows on its button first";
        EXPECT_EQ(s.bg_at(7, 70), LIGHTGREY);
    }
    ASSERT_GE(first_red, 0) << "no flash";
    EXPECT_GE(red_dumps, 9);
    EXPECT_LE(red_dumps, 11) << "10 ticks of red";
    EXPECT_EQ(tones("tones"), BEEP);
    ScreenDump after = screen("t" + std::to_string(DUMPS - 1));
    EXPECT_EQ(after.text(19, 28, 11), COLOR_OPTION_LINE1[0]);
    EXPECT_EQ(after.text(20, 28, 11), COLOR_OPTION_LINE2[0]);
    EXPECT_NE(read_file(drive_c("PAVO.PRM")).find(" M5 OC:\\ o1 "), std::string::npos) << read_file(drive_c("PAVO.PRM"));
}

TEST_F(OptionsRun, DiffusionZoomAndPatternWrapAround)
{
    write_file(drive_c("PAVO.PRM"), parameters("B0.0 D9 E1 F1 M4 OC:\\ o1 PC:\\ p1 Z3"));
    const std::string diffusion = click_cell(18, 75), zoom = click_cell(20, 52), pattern = click_cell(18, 52);
    run_script(START_WAIT + "dump text @/start.txt\n" + diffusion + zoom + pattern + "dump text @/once.txt\n" + diffusion +
               zoom + pattern + "dump text @/twice.txt\n" + EXIT_CLICK);
    ASSERT_EQ(last.status, 0) << last.errors;
    struct Face {
        const char* dump;
        const char* diffusion;
        const char* zoom;
        const char* pattern;
    };
    const Face faces[] = {
        {"start", "  9 ", "POSTAGE STAMP", "  Dithered   "},
        {"once", " 10 ", "     ZOOM    ", "  Line Art   "},
        {"twice", "  0 ", "  SCREEN RES ", "  Dithered   "},
    };
    for (const Face& f : faces) {
        SCOPED_TRACE(f.dump);
        ScreenDump s = screen(f.dump);
        EXPECT_EQ(s.text(18, 74, 4), f.diffusion);
        EXPECT_EQ(s.text(20, 50, 13), f.zoom);
        EXPECT_EQ(s.text(18, 50, 13), f.pattern);
        for (int column : {50, 62, 74, 77}) {
            EXPECT_EQ(s.fg_at(column < 70 ? 20 : 18, column), BLACK) << column;
            EXPECT_EQ(s.bg_at(column < 70 ? 20 : 18, column), LIGHTGREY) << column;
        }
    }
    EXPECT_EQ(read_file(drive_c("PAVO.PRM")), parameters("B0.0 D0 E1 F1 M4 OC:\\ o1 PC:\\ p1 Z2"));
}

// The marker moves relative to where it is and stops on the outer "5"s.
TEST_F(OptionsRun, BrightnessMarkerStopsAtBothEndsByKeys)
{
    // With the pointer on the scale, Ins starts the keyboard adjustment; Ins ends it.
    const std::string start = "move " + cell_position(14, 70) + "\nwait 2\nkey Ins\nwait 2\n";
    run_script(START_WAIT + start + repeated("key Left\n", 12) + "wait 2\ndump text @/left.txt\nkey Ins\nwait 5\n" +
               "dump text @/left_done.txt\n" + start + repeated("key Right\n", 24) + "key Ins\nwait 5\n" +
               "dump text @/right.txt\n" + EXIT_CLICK);
    ASSERT_EQ(last.status, 0) << last.errors;
    EXPECT_EQ(marker_column(screen("left")), 53);
    EXPECT_EQ(marker_column(screen("left_done")), 53);
    EXPECT_EQ(screen("left_done").text(14, 50, 3), "   ");
    EXPECT_EQ(marker_column(screen("right")), 73);
    EXPECT_EQ(screen("right").text(14, 50, 4), "   5");
    EXPECT_NE(read_file(drive_c("PAVO.PRM")).find("B5.0 "), std::string::npos) << read_file(drive_c("PAVO.PRM"));
}

TEST_F(OptionsRun, BrightnessMarkerStopsAtBothEndsByDrag)
{
    // 200 pixels left is 25 columns, more than the 10 to the left end; then
    // right by 29 columns (the pointer stops at x 632), more than the 20 to the
    // right end, in small steps.
    run_script(START_WAIT + "move " + cell_position(14, 63) + "\nwait 2\npress\nwait 3\n" +
               repeated("move by -40 0\nwait 2\n", 5) + "dump text @/dragging.txt\nrelease\nwait 5\n" +
               "dump text @/left.txt\nmove " + cell_position(14, 50) + "\nwait 2\npress\nwait 3\n" +
               repeated("move by 16 0\nwait 2\n", 15) + "release\nwait 5\ndump text @/right.txt\n" + EXIT_CLICK);
    ASSERT_EQ(last.status, 0) << last.errors;
    EXPECT_EQ(marker_column(screen("dragging")), 53);
    EXPECT_EQ(marker_column(screen("left")), 53);
    EXPECT_EQ(marker_column(screen("right")), 73);
    EXPECT_NE(read_file(drive_c("PAVO.PRM")).find("B5.0 "), std::string::npos) << read_file(drive_c("PAVO.PRM"));
}

// What one run's buttons set, the next run shows: the faces of its start
// screen are the faces the first run ended with.
TEST_F(OptionsRun, EveryButtonSettingComesBackInTheNextRun)
{
    const std::string changes = click_cell(11, 61) +   // 640x480
                                click_cell(9, 30) +    // Expanded VGA: Tseng
                                PALETTE_BUTTON + PALETTE_BUTTON + PALETTE_BUTTON +  // VGA 16 GRAYS
                                click_cell(18, 52) +   // Line Art
                                click_cell(18, 75) + click_cell(18, 75) +  // diffusion 2
                                click_cell(20, 52) +   // SCREEN RES
                                click_cell(13, 30) +   // PCX
                                "move " + cell_position(14, 63) + "\nwait 2\nkey Ins\nwait 2\nkey Left\nkey Left\nkey Ins\nwait 5\nmove 0 0\nwait 1\n";
    run_script(START_WAIT + changes + "dump text @/changed.txt\n" + EXIT_CLICK);
    ASSERT_EQ(last.status, 0) << last.errors;
    const std::string saved = read_file(drive_c("PAVO.PRM"));
    EXPECT_EQ(saved, parameters("B-1.0 D2 E2 F2 M9 OC:\\ o4 PC:\\ p2 Z2"));
    run_script(START_WAIT + "dump text @/again.txt\n" + EXIT_CLICK);
    ASSERT_EQ(last.status, 0) << last.errors;
    EXPECT_EQ(read_file(drive_c("PAVO.PRM")), saved);
    ScreenDump changed = screen("changed"), again = screen("again");
    // Rows 5..22 right of the picture list hold every button but the output name.
    for (int row = 5; row <= 22; ++row)
        for (int column = 26; column < 80; ++column) {
            ASSERT_EQ(changed.at(row, column), again.at(row, column)) << row << ", " << column;
            ASSERT_EQ(changed.fg_at(row, column), again.fg_at(row, column)) << row << ", " << column;
            ASSERT_EQ(changed.bg_at(row, column), again.bg_at(row, column)) << row << ", " << column;
        }
}
