// Start-up up to the batch decision, the interactive run up to its control
// screen (left at once with EXIT), and the exit sequence: every way out ends
// with exit code 0.
#include "core_fixture.h"

#include "core/parameter_file.h"
#include "core/settings.h"
#include "core/services.h"
#include "core/startup.h"
#include "display/mode_table.h"
#include "output/output_formats.h"
#include "platform/bios.h"
#include "platform/gfxlib.h"
#include "platform/mouse.h"
#include "platform/pcxkit.h"
#include "platform/render.h"
#include "platform/script.h"
#include "platform/winlib.h"

#include <cstring>

namespace {

// Builds argv the way a C runtime would: "pavo" as argv[0], the test's arguments after it, then a
// null pointer. The count passed on is words.size(), so the closing null is left out of argc.
// run_captured brings back the exit status and the printed text as an Outcome.
Outcome run_pavo(const std::vector<std::string>& arguments)
{
    std::vector<std::string> words = {"pavo"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings held by words, so words must not grow or shrink from here
    // until pavo_main is done.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return run_captured([&] { pavo_main(int(words.size()), argv.data()); });
}

// After the logo and the start-up checks, a click on EXIT (the mouse's, or
// Ins once the keyboard pointer has walked there from (3, 3)).
std::string exit_script(bool mouse)
{
    // 192 is 24 * 8, so the click lands on text row 24, the row the key walk below reaches as
    // well.
    if (mouse) return "wait 60\nclick 560 192\n";
    std::string keys = "wait 60\n";
    // PgDn moves the pointer diagonally, one row down and one column right: 21 steps from (3, 3)
    // give 3 + 21 = 24 for both.
    for (int i = 0; i < 21; ++i) keys += "key PgDn\n";    // to (24, 24)
    // The row is right by now, so only columns are left: 24 + 45 = 69.
    for (int i = 0; i < 45; ++i) keys += "key Right\n";   // to (24, 69)
    return keys + "key Ins\n";
}

// Tests that get as far as the control screen boot through boot_to_exit. The text in before is
// played ahead of the exit script, so its waits come on top of the 60 there. Runs that end
// earlier, in a batch or on a quitting word, call run_pavo without it.
struct StartupTest : CoreTest {
    // An interactive run needs its EXIT: a boot with a script that clicks it.
    void boot_to_exit(bool mouse = true, const std::string& before = "") { boot("", mouse, before + exit_script(mouse)); }
};

// No PAVO.PRM is written first, so the values come from the program's defaults. Most are checked
// through their label tables, which pins the index and the text shown for it together.
TEST_F(StartupTest, FreshStartHasTheDefaultsAndTheStartDirectory)
{
    boot_to_exit();
    Outcome out = run_pavo({"/f"});
    EXPECT_EQ(out.exit_status, 0);
    EXPECT_EQ(out.printed, "");
    EXPECT_STREQ(current_mode().label, " 640x200 ");
    EXPECT_STREQ(PATTERN_LABELS[settings.pattern], "  Dithered   ");
    EXPECT_STREQ(ZOOM_LABELS[settings.zoom_mode], "     ZOOM    ");
    EXPECT_EQ(settings.bright_adjustment, 0);
    EXPECT_EQ(BRIGHTNESS_SCALE[settings.bright_column], '0');
    EXPECT_STREQ(DIFFUSION_LABELS[settings.diffusion_adjustment], "  0 ");
    EXPECT_STREQ(COLOR_OPTION_LINE1[int(settings.color_option)], "  OPTIMIZE ");
    EXPECT_TRUE(option_optimises(settings.color_option));
    EXPECT_STREQ(EXPANDED_VGA_LABELS[int(settings.expanded_vga)], "   Video7   ");
    EXPECT_STREQ(output_format(settings.output_type)->label, "    PIK    ");
    EXPECT_STREQ(run_state.start_dir, "C:\\");
    EXPECT_STREQ(settings.picture_path, "C:\\");
    EXPECT_STREQ(settings.target_path, "C:\\");
    EXPECT_FALSE(run_state.batch_mode);
}

// The directory is entered as \WORK\PICS and must come back with the drive in front and a
// backslash behind, because file names are appended to it directly. Both paths start out as copies
// of the same text.
TEST_F(StartupTest, StartDirectoryIsTheCurrentDirectoryWithABackslash)
{
    std::filesystem::create_directories(host("WORK/PICS"));
    boot_to_exit();
    reset_settings();
    // The run picks up the DOS current directory, so the change has to come before run_pavo.
    // ASSERT stops the test here, as the expectations below mean nothing if the change failed.
    ASSERT_EQ(dos_change_directory("\\WORK\\PICS"), 0);
    Outcome out = run_pavo({"/F"});
    EXPECT_EQ(out.exit_status, 0);
    EXPECT_STREQ(run_state.start_dir, "C:\\WORK\\PICS\\");
    EXPECT_STREQ(settings.picture_path, "C:\\WORK\\PICS\\");
    EXPECT_STREQ(settings.target_path, "C:\\WORK\\PICS\\");
}

// One first argument and the flags it must leave. The field card stands for card_present and
// board_active together, which agree in all the cases.
struct FirstArgumentCase {
    const char* argument;
    bool card;
    bool pal;
};

// The two characters after the slash count, in either case and order: an F there turns the card
// off and a P turns PAL on. "/PF" gives no card and PAL, while in "/xyF" the F comes third and the
// card stays on.
TEST_F(StartupTest, FirstArgumentSwitches)
{
    const FirstArgumentCase cases[] = {
        {"/f", false, false}, {"/F", false, false}, {"/p", true, true},   {"/P", true, true},
        {"/fp", false, true}, {"/PF", false, true}, {"/Fx", false, false}, {"/xF", false, false},
        {"/", true, false},   {"/xyF", true, false},
    };
    for (const FirstArgumentCase& c : cases) {
        SCOPED_TRACE(c.argument);
        // Each pass is a complete run up to EXIT, so each needs a boot with a new script.
        boot_to_exit();
        Outcome out = run_pavo({c.argument});
        EXPECT_EQ(out.exit_status, 0);
        // The run state keeps these flags as numbers, so bool() compares their truth and not one
        // particular nonzero value.
        EXPECT_EQ(bool(run_state.card_present), c.card);
        EXPECT_EQ(bool(run_state.board_active), c.card);
        EXPECT_EQ(bool(run_state.pal_video), c.pal);
    }
}

TEST_F(StartupTest, InteractiveRunReadsTheParameterFileAndWritesItBack)
{
    // The words count from 1 and the settings from 0: M9 becomes mode 8, F3 type 2 and Z2 zoom 1.
    // B2.5 is kept as quarters, 2.5 * 4 = 10. The text must use the writer's own order, letter
    // case and spacing, since it is compared whole after the exit.
    const std::string file = "Default Parameters B2.5 D3 E2 F3 M9 OC:\\ o4 PC:\\ p2 Z2";
    write_file("PAVO.PRM", file);
    boot_to_exit();
    Outcome out = run_pavo({"/f"});
    EXPECT_EQ(out.exit_status, 0);
    EXPECT_EQ(out.printed, "");
    EXPECT_EQ(int(settings.display_mode), 8);
    EXPECT_EQ(settings.bright_adjustment, 10);
    EXPECT_EQ(int(settings.output_type), 2);
    EXPECT_EQ(settings.zoom_mode, 1);
    EXPECT_EQ(read_file("PAVO.PRM"), file);
}

// Here EXIT is reached with the keyboard, and there is no parameter file beforehand. The file made
// at exit therefore spells out the defaults, M4 being display mode 3.
TEST_F(StartupTest, InteractiveRunWritesTheParameterFileAtExit)
{
    boot_to_exit(false);
    Outcome out = run_pavo({"/f"});
    EXPECT_EQ(out.exit_status, 0);
    EXPECT_EQ(read_file("PAVO.PRM"), "Default Parameters B0.0 D0 E1 F1 M4 OC:\\ o1 PC:\\ p1 Z1");
}

TEST_F(StartupTest, TwoArgumentsEndingInASwitchSkipTheParameterFile)
{
    write_file("PAVO.PRM", "Default Parameters M9 Z2");
    boot_to_exit();
    Outcome out = run_pavo({"PIC.TGA", "/F"});
    EXPECT_EQ(out.exit_status, 0);
    EXPECT_EQ(out.printed, "");
    EXPECT_FALSE(run_state.batch_mode);
    // 3 is the default. Had the file been read, M9 would have made it 8.
    EXPECT_EQ(int(settings.display_mode), 3);
}

// No exit script is booted: p7 ends the run while the parameter file is being read, before there
// is a control screen to leave.
TEST_F(StartupTest, AQuittingWordInTheParameterFileEndsWithTheSwitchStatus)
{
    write_file("PAVO.PRM", "Default Parameters p7 Z1");
    Outcome out = run_pavo({"/f"});
    EXPECT_EQ(out.exit_status, EXIT_SWITCH_QUIT);
    EXPECT_EQ(out.printed, "\nError in pattern selection...........quitting");
}

TEST_F(StartupTest, MouseIsSetUpWhenADriverAnswers)
{
    boot_to_exit();
    run_pavo({"/f"});
    EXPECT_TRUE(run_state.mouse_present);
    MouseState mouse = mouse_state();
    EXPECT_EQ(mouse.min_x, 0);
    // The limits are the top left pixels of the last text cell: 79 * 8 = 632 across and 24 * 8 =
    // 192 down.
    EXPECT_EQ(mouse.max_x, 632);
    EXPECT_EQ(mouse.min_y, 0);
    EXPECT_EQ(mouse.max_y, 192);
    EXPECT_EQ(mouse.screen_mask, 0x0000);
    EXPECT_EQ(mouse.cursor_mask, 0x7F18);
    EXPECT_LT(mouse.show_counter, 0) << "the exit hides the pointer";

    // The second run follows one that found a mouse, so it also shows that the flag is cleared
    // when no driver answers.
    boot_to_exit(false);
    run_pavo({"/f"});
    EXPECT_FALSE(run_state.mouse_present);
}

// The first word is taken as the picture and the rest as switches. M6 is in force at the end
// although the picture is missing, so the switches are applied before the opening is tried. The
// parameter file must be neither read nor rewritten.
TEST_F(StartupTest, BatchRunWithAPictureThatCannotBeOpenedQuits)
{
    write_file("PAVO.PRM", "Default Parameters M9 Z2");
    Outcome out = run_pavo({"NOPE.TGA", "M6"});
    EXPECT_EQ(out.exit_status, EXIT_PICTURE);
    EXPECT_EQ(out.printed, "Can't locate and open picture.......quitting");
    EXPECT_TRUE(run_state.batch_mode);
    EXPECT_FALSE(run_state.card_present);
    EXPECT_EQ(int(settings.display_mode), 5) << "the switches, never the parameter file";
    EXPECT_EQ(read_file("PAVO.PRM"), "Default Parameters M9 Z2");
}

// A name of 79 characters has to end in the same status and message as a picture that is not
// there.
TEST_F(StartupTest, BatchRunRefusesANameTooLongForThePictureName)
{
    Outcome out = run_pavo({std::string(79, 'A')});
    EXPECT_EQ(out.exit_status, EXIT_PICTURE);
    EXPECT_EQ(out.printed, "Can't locate and open picture.......quitting");
}

// --- exit ------------------------------------------------------------------------

TEST_F(StartupTest, ExitWritesTheParameterFileOnlyInAnInteractiveRun)
{
    // A value other than the default, so that the M7 expected below can only come from the
    // settings at the moment of the exit.
    settings.display_mode = DisplayMode(6);
    Outcome out = run_captured([] { exit_program(); });
    EXPECT_EQ(out.exit_status, 0);
    EXPECT_EQ(read_file("PAVO.PRM"), "Default Parameters B0.0 D0 E1 F1 M7 OC:\\ o1 PC:\\ p1 Z1");

    // The file of the first exit has to go, or the check after the batch exit would find that one.
    std::filesystem::remove(host("PAVO.PRM"));
    run_state.batch_mode = TRUE_FLAG;
    out = run_captured([] { exit_program(); });
    EXPECT_EQ(out.exit_status, 0);
    EXPECT_FALSE(std::filesystem::exists(host("PAVO.PRM")));
}

TEST_F(StartupTest, ExitRestoresTextModeAndLeavesTheUsersPavoBakAlone)
{
    run_state.batch_mode = TRUE_FLAG;
    run_state.board_active = 0;
    write_file("pavo.bak", "expanded picture");
    // A key left waiting and a graphics mode give the exit something to undo: afterwards the queue
    // must be empty and the video mode 2.
    win_key_push('x');
    bios_set_video_mode(0x12);
    Outcome out = run_captured([] { exit_program(); });
    EXPECT_EQ(out.exit_status, 0);
    EXPECT_EQ(bios_get_video_mode(), 2);
    EXPECT_FALSE(win_key_waiting());
    EXPECT_EQ(read_file("pavo.bak"), "expanded picture") << "the work file is the run's own, never this one";
}

// The same exit as in the test before, but with board_active set: the file must still be there
// afterwards.
TEST_F(StartupTest, ExitKeepsTheWorkFileWhileTheBoardHoldsThePicture)
{
    run_state.batch_mode = TRUE_FLAG;
    run_state.board_active = TRUE_FLAG;
    write_file("pavo.bak", "expanded picture");
    EXPECT_EQ(run_captured([] { exit_program(); }).exit_status, 0);
    EXPECT_TRUE(std::filesystem::exists(host("pavo.bak")));
}


// --- logo ------------------------------------------------------------------------

namespace logo {
// -1 is no video mode, so it remains only if the script never got to the dump. The results are
// globals because the callback is a plain function that can carry no state of its own.
int seen_mode = -1;
RgbImage seen;
bool look(const std::string&, std::string&)
{
    seen_mode = bios_get_video_mode();
    seen = render_vga();
    return true;
}
}  // namespace logo

// The picture is drawn and saved first, then the run shows it, and a dump in the script looks at
// the screen while the logo is up.
TEST_F(StartupTest, LogoIsShownWhenItsPictureIsThere)
{
    script_register_dump("core_logo", logo::look);
    // A logo of our own: a pattern on the 256-colour screen, saved by the toolkit.
    ASSERT_TRUE(gfx_set_mode(0x13));
    // Cells of 10 by 10 pixels whose colour moves on by 1 to the right and by 7 downwards, modulo
    // 16. Pixel (25, 13) gets 2 + 7 = 9. Neighbouring cells differ, so a shifted or cropped logo
    // would show.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) bios_write_dot(uint16_t(x), uint16_t(y), uint8_t((x / 10 + y / 10 * 7) % 16));
    pcx_set_display_type(8);
    ASSERT_EQ(pcx_write_screen_file("kdovga.pcx", 0, 0, 319, 199, 0), PCX_OK);
    // Rendered while the pattern is still on the screen. The run draws over it later, so the
    // reference cannot be taken after that.
    const RgbImage logo_image = render_vga();

    // The callback ignores both its arguments, so the word "unused" only fills the place of the
    // file name.
    boot_to_exit(true, "wait 10\ndump core_logo unused\n");
    Outcome out = run_pavo({"/f"});
    EXPECT_EQ(out.exit_status, 0);
    EXPECT_EQ(logo::seen_mode, 0x13);
    EXPECT_TRUE(logo::seen.rgb == logo_image.rgb) << "the logo is on the screen during its pause";
}

TEST_F(StartupTest, MissingLogoIsSkippedSilently)
{
    boot_to_exit(true, "wait 5\ndump text " + host("early.txt").string() + "\n");
    Outcome out = run_pavo({"/f"});
    EXPECT_EQ(out.exit_status, 0);
    EXPECT_EQ(out.printed, "");
    // rfind with position 0 can match only at the start, which makes this a test for the first
    // words of the dump. It reads mode 03h during the run, against mode 2 after the exit.
    EXPECT_EQ(read_file("early.txt").rfind("PAVO text screen: mode 03h", 0), 0u) << "text mode at once, no logo";
    EXPECT_EQ(bios_get_video_mode(), 2);
}

}  // namespace
