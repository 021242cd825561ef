// HELP: the help file of the start directory, cut to 23 lines of 80
// columns with tabs of 7 blanks; the program's own help beside the
// program when the start directory has none; the message when there is no
// help file at all; and the control screen as it was afterwards.
#include "browser_fixture.h"
#include "options_runs.h"

#include "platform/frontend.h"
#include "platform/speaker.h"
#include "platform/winlib.h"
#include "screen/control_layout.h"
#include "screen/control_loop.h"

#include <fstream>

namespace {

const std::string HELP = click_cell(24, 62);

std::string digits(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += char('0' + i % 10);
    return text;
}

}  // namespace

TEST_F(OptionsRun, HelpShowsTheStartDirectorysFileCut)
{
    std::string file = digits(100) + "\r\n" +            // a long line: its first 80 characters
                       "next line\r\n" +                 // starts on the next row
                       std::string(76, 'x') + "\tdropped\r\n" +   // the tab fills columns 76..79
                       "\tafter a tab\n";                // a plain line feed ends a line too
    for (int line = 4; line < 30; ++line) file += "line " + std::to_string(line) + "\r\n";
    write_file(drive_c("PAVO.HLP"), file);
    run_script(START_WAIT + "dump text @/before.txt\n" + HELP + "dump text @/help.txt\nkey Space\nwait 5\n" +
               "dump text @/back.txt\n" + EXIT_CLICK);
    ASSERT_EQ(last.status, 0) << last.errors;
    ScreenDump help = screen("help");
    EXPECT_SCREEN("options_help_file", help);
    EXPECT_EQ(help.text(2, 0, 80), digits(80));
    EXPECT_EQ(help.text(3, 0, 80), "next line" + std::string(71, ' '));
    EXPECT_EQ(help.text(4, 0, 80), std::string(76, 'x') + "    ");
    EXPECT_EQ(help.text(5, 0, 20), "       after a tab  ");
    EXPECT_EQ(help.text(24, 0, 8), "line 22 ");   // the 23rd line, the last shown
    EXPECT_EQ(help.text(1, 35, 8), "  Pavo  ");
    for (int column = 0; column < 80; ++column) {
        EXPECT_EQ(help.fg_at(3, column), WHITE);
        EXPECT_EQ(help.bg_at(3, column), BLUE);
    }
    // A key brings the control screen back as it was, the pointer on HELP.
    ScreenDump before = screen("before"), back = screen("back");
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            if ((row == 3 && column == 3) || (row == 24 && column == 59)) continue;   // where the pointer was and is
            ASSERT_EQ(before.at(row, column), back.at(row, column)) << row << ", " << column;
            ASSERT_EQ(before.fg_at(row, column), back.fg_at(row, column)) << row << ", " << column;
            ASSERT_EQ(before.bg_at(row, column), back.bg_at(row, column)) << row << ", " << column;
        }
    EXPECT_EQ(back.at(24, 59), "\xE2\x86\x91");
}

// Without one in the start directory, the help installed beside the program
// is shown: this program's own, every line of it within the screen.
TEST_F(OptionsRun, HelpFromBesideTheProgram)
{
    run_script(START_WAIT + HELP + "dump text @/help.txt\nclick 8 8\nwait 5\ndump text @/back.txt\n" + EXIT_CLICK);
    ASSERT_EQ(last.status, 0) << last.errors;
    std::ifstream source(std::string(PAVO_TEST_DATA) + "/../../data/PAVO.HLP");
    std::vector<std::string> lines;
    for (std::string line; std::getline(source, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 10u);
    ASSERT_LE(lines.size(), 23u);
    ScreenDump help = screen("help");
    std::string all;
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_LE(lines[i].size(), 80u) << "line " << i + 1;
        std::string shown;   // the file is code page 437, the dump UTF-8
        for (char c : lines[i]) shown += cp437_utf8(uint8_t(c));
        EXPECT_EQ(help.text(int(i) + 2, 0, int(lines[i].size())), shown) << "line " << i + 1;
        all += lines[i] + "\n";
    }
    // The first line lands on the title box's bottom edge: it is that edge, whole.
    EXPECT_EQ(help.text(2, 0, 80), "\u2514" + [] {
        std::string edge;
        for (int i = 0; i < 78; ++i) edge += "\u2500";
        return edge;
    }() + "\u2518");
    // What to press once a picture is shown.
    for (const char* key : {" S ", "Esc", "F1", "F7", "F10", "Alt"})
        EXPECT_NE(all.find(key), std::string::npos) << key;
    // A mouse press ends the help too.
    EXPECT_EQ(screen("back").text(1, 33, 14), " PAVO Ver 1.83");
}

// No help file anywhere: run in this test's own process, whose executable
// has none beside it.
using HelpMissing = BrowserTest;

TEST_F(HelpMissing, SaysSoWithATone)
{
    boot("wait 5\ndump text @/missing.txt\nkey Space\nwait 5\ndump text @/back.txt\n");
    ASSERT_EQ(dos_open_installed("PAVO.HLP"), -1) << "the test program has a help file beside it";
    speaker_clear_history();
    // The HELP button, as the control screen's dispatcher takes a click on
    // it: the help, then the control screen built again.
    dispatch_click(pointer_x(control_layout.help), pointer_y(control_layout.help), 0);
    win_wait_ticks(10);

    ScreenDump missing = dump("missing");
    EXPECT_SCREEN("options_help_missing", missing);
    EXPECT_EQ(missing.text(14, 10, 54), "Help Screen (Pavo.hlp) not Found - Any key to continue");
    ASSERT_EQ(speaker_history().size(), 1u);
    EXPECT_EQ(speaker_history()[0].hertz, 500u);
    EXPECT_EQ(speaker_history()[0].ticks, 1u);
    EXPECT_EQ(dump("back").text(1, 33, 14), " PAVO Ver 1.83");
}
