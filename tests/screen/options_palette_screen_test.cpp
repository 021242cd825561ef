// The "Alternate Palette Selection" screen through interactive runs: its
// bars before and after clicks and after the reset, the return to a
// control screen that is as it was (the output file name too), and the
// keyboard pointer's place on return without a mouse.
#include "options_runs.h"

#include "platform/winlib.h"

namespace {

const std::string SHUFFLE = click_cell(16, 30);
const std::string RESET = click_cell(24, 20);
const std::string RETURN = click_cell(24, 50);
std::string default_bar(int i) { return click_cell(7 + i, 20); }
std::string current_bar(int i) { return click_cell(7 + i, 50); }

// The colour of current bar i (all its 24 cells), -1 when they differ or are not bars.
int current_colour(const ScreenDump& s, int i)
{
    const int colour = s.fg_at(7 + i, 42);
    for (int column = 42; column <= 65; ++column)
        if (s.at(7 + i, column) != "\xE2\x96\x88" || s.fg_at(7 + i, column) != colour || s.bg_at(7 + i, column) != LIGHTGREY)
            return -1;
    return colour;
}

}  // namespace

TEST_F(OptionsRun, PaletteScreenBarsAdvanceAndReset)
{
    write_targa("PICTURE.TGA", 64, 48);
    std::string clicks = default_bar(5) + current_bar(0) + current_bar(0) + current_bar(15);
    for (int i = 0; i < 16; ++i) clicks += current_bar(9);   // sixteen clicks come round again
    run_script(START_WAIT + click_cell(8, 8) + "wait 20\ndump text @/before.txt\n" + SHUFFLE + "dump text @/open.txt\n" +
               clicks + "dump text @/clicked.txt\n" + RESET + "dump text @/reset.txt\n" + current_bar(3) + RETURN +
               "dump text @/back.txt\n" + EXIT_CLICK);
    ASSERT_EQ(last.status, 0) << last.errors;
    EXPECT_SCREEN("options_palette_open", screen("open"));
    EXPECT_SCREEN("options_palette_clicked", screen("clicked"));
    EXPECT_SCREEN("options_palette_reset", screen("reset"));

    ScreenDump open = screen("open"), clicked = screen("clicked"), reset = screen("reset");
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(current_colour(open, i), i);
        EXPECT_EQ(current_colour(reset, i), i);
        // The default bars never change.
        EXPECT_EQ(clicked.fg_at(7 + i, 15), i);
    }
    EXPECT_EQ(current_colour(clicked, 5), 6);    // by its default bar
    EXPECT_EQ(current_colour(clicked, 0), 2);
    EXPECT_EQ(current_colour(clicked, 15), 0);   // wraps round
    EXPECT_EQ(current_colour(clicked, 9), 9);

    // Back on the control screen everything is drawn as before, the output
    // file name of the chosen picture included. Only the typed-name field
    // differs: every click on the control screen clears it in black on light
    // grey, the panel draws it black on white.
    ScreenDump before = screen("before"), back = screen("back");
    EXPECT_NE(before.text(23, 1, 16).find("PICTURE.PIK"), std::string::npos) << before.text(23, 1, 45);
    for (int column = 6; column <= 19; ++column) {
        EXPECT_EQ(back.bg_at(19, column), WHITE);
        before.bg[size_t(19 * before.columns + column)] = WHITE;
    }
    EXPECT_EQ(screen_differences(before, back), "");
}

TEST_F(OptionsRun, PaletteScreenReturnsTheKeyboardPointerToTheShuffleButton)
{
    // Without a mouse the cursor keys move the pointer a cell a step, Ins clicks.
    std::string moves;
    for (int i = 0; i < 13; ++i) moves += "key Down\n";   // row 3 to row 16
    for (int i = 0; i < 27; ++i) moves += "key Right\n";  // column 3 to column 30
    std::string to_return;
    for (int i = 0; i < 8; ++i) to_return += "key Down\n";   // to row 24
    for (int i = 0; i < 20; ++i) to_return += "key Right\n"; // to column 50
    // The loop's pointer stays where it clicked; EXIT is 22 cells to the right.
    std::string to_exit;
    for (int i = 0; i < 22; ++i) to_exit += "key Right\n";
    run_script(START_WAIT + moves + "key Ins\nwait 10\ndump text @/open.txt\n" + to_return + "key Ins\nwait 10\n" +
                   "dump text @/back.txt\n" + to_exit + "key Ins\nwait 10\n",
               {"PAVO_MOUSE=none"});
    ASSERT_EQ(last.status, 0) << last.errors;
    EXPECT_EQ(screen("open").text(2, 27, 27), "Alternate Palette Selection");
    ScreenDump back = screen("back");
    EXPECT_EQ(back.at(16, 28), "\xE2\x86\x91");
    EXPECT_EQ(back.fg_at(16, 28), BLACK);
    EXPECT_EQ(back.bg_at(16, 28), LIGHTGREY);
    // The pointer and the scroll-up cell's arrow, nothing where the return button was clicked.
    EXPECT_EQ(back.count("\xE2\x86\x91", BLACK, LIGHTGREY), 2);
    EXPECT_EQ(back.text(24, 50, 8), "  SHELL ");
}
