// The control screen as a person sees it: the panel at start-up from the
// defaults and from a parameter file, the keyboard pointer walked over every
// control without a mouse, the dispatcher's clicks and their conditions, the
// card warning, GO refused, and EXIT with a parameter file it cannot write.
#include "screen_run.h"

#include "screen/control_layout.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int WHITE = 15, BLACK = 0, BLUE = 1, GREEN = 2, RED = 4, LIGHTGREY = 7;

// Past the logo (20 ticks) and the start-up checks.
const std::string START = "wait 60\n";
const std::string EXIT_CLICK = "click " + cell_position(24, 70) + "\nwait 5\n";

struct CellText {
    int row, column;
    const char* text;
    int fg, bg;
};

void expect_cells(const ScreenDump& s, const std::vector<CellText>& cells)
{
    for (const CellText& c : cells) {
        SCOPED_TRACE(std::to_string(c.row) + ", " + std::to_string(c.column) + " \"" + c.text + "\"");
        int length = 0;   // in characters
        for (const char* p = c.text; *p; ++p)
            if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++length;
        EXPECT_EQ(s.text(c.row, c.column, length), c.text);
        for (int k = 0; k < length; ++k) {
            EXPECT_EQ(s.fg_at(c.row, c.column + k), c.fg) << "column " << c.column + k;
            EXPECT_EQ(s.bg_at(c.row, c.column + k), c.bg) << "column " << c.column + k;
        }
    }
}

using ControlScreen = ScreenRun;

TEST_F(ControlScreen, StartsWithTheDefaults)
{
    write_targa("PIC.TGA", 8, 6);
    PavoRun r = run({"/F"}, START + "dump text @/start.txt\n" + EXIT_CLICK);
    ASSERT_EQ(r.status, 0) << r.errors;
    ScreenDump s = screen("start");
    EXPECT_SCREEN("startup_defaults", s);
    expect_cells(s, {
        {1, 1, "        ", BLACK, WHITE},   // no PAL
        {1, 33, " PAVO Ver 1.83", BLACK, LIGHTGREY},
        {1, 69, "VISION 16", BLACK, LIGHTGREY},
        {2, 15, "True-colour pictures for the PC displays, on Linux", BLACK, LIGHTGREY},
        {3, 3, "↑", WHITE, LIGHTGREY},   // the mouse's text cursor at (24, 24)
        {4, 9, "Picture Path", WHITE, BLACK},
        {5, 1, "C:\\", BLACK, LIGHTGREY},
        {7, 9, "Pictures", WHITE, BLACK},
        {7, 20, "┬", GREEN, BLACK},
        {17, 20, "┴", GREEN, BLACK},
        {8, 6, "PIC.TGA       ", WHITE, BLACK},
        {8, 21, " ", BLACK, WHITE},
        {8, 22, "↑", BLACK, LIGHTGREY},
        {16, 22, "↓", BLACK, LIGHTGREY},
        {19, 6, "              ", BLACK, WHITE},
        {22, 14, "Output File Name", WHITE, BLACK},
        {23, 1, "C:\\", BLACK, LIGHTGREY},
        {5, 45, "CGA", WHITE, BLUE},
        {7, 45, "EGA", WHITE, BLUE},
        {9, 45, "VGA", WHITE, BLUE},
        {11, 44, "VGA+", WHITE, BLUE},
        {18, 42, "Pattern", WHITE, BLUE},
        {15, 58, "Brightness", WHITE, BLUE},
        {18, 64, "Diffusion", WHITE, BLUE},
        {14, 50, "   5-4-3-2-1-", BLACK, LIGHTGREY},
        {14, 63, "↓", WHITE, BLACK},
        {14, 64, "-1-2-3-4-5   ", BLACK, LIGHTGREY},
        {7, 60, " 640x200 ", BLACK, LIGHTGREY},
        {22, 59, "  GRAB  ", BLACK, LIGHTGREY},
        {22, 69, "   GO   ", BLACK, LIGHTGREY},
        {24, 50, "  SHELL ", BLACK, LIGHTGREY},
        {24, 59, "  HELP  ", BLACK, LIGHTGREY},
        {24, 69, "  EXIT  ", BLACK, LIGHTGREY},
        {0, 0, "┌", GREEN, BLACK},
        {24, 46, "┘", GREEN, BLACK},
        {24, 47, " ", WHITE, BLUE},
    });
    EXPECT_EQ(read_file(drive_c("PAVO.PRM")), "Default Parameters B0.0 D0 E1 F1 M4 OC:\\ o1 PC:\\ p1 Z1");
}

TEST_F(ControlScreen, StartsWithTheParameterFileAndPal)
{
    write_file(drive_c("PAVO.PRM"), "Default Parameters B2.5 D3 E2 F3 M9 OC:\\ o4 PC:\\ p2 Z2");
    PavoRun r = run({"/FP"}, START + "dump text @/start.txt\n" + EXIT_CLICK);
    ASSERT_EQ(r.status, 0) << r.errors;
    ScreenDump s = screen("start");
    EXPECT_SCREEN("startup_parameter_file", s);
    expect_cells(s, {
        {1, 1, " PAL    ", BLACK, LIGHTGREY},
        {14, 63, "0", BLACK, LIGHTGREY},
        {14, 68, "↓", WHITE, BLACK},   // +2.5: column 18 of the scale
        {11, 60, " 640x480 ", BLACK, LIGHTGREY},
        {14, 28, "    GIF    ", BLACK, LIGHTGREY},
    });
    // EXIT writes back what was read.
    EXPECT_EQ(read_file(drive_c("PAVO.PRM")), "Default Parameters B2.5 D3 E2 F3 M9 OC:\\ o4 PC:\\ p2 Z2");
}

// Key names of the pointer's moves: steps of one cell.
struct Move {
    const char* key;
    int dx, dy;
};
constexpr Move MOVES[] = {
    {"Home", -1, -1}, {"Up", 0, -1}, {"PgUp", 1, -1}, {"Left", -1, 0},
    {"Right", 1, 0},  {"End", -1, 1}, {"Down", 0, 1}, {"PgDn", 1, 1},
};
const Move& move_towards(int dx, int dy)
{
    for (const Move& m : MOVES)
        if (m.dx == (dx > 0) - (dx < 0) && m.dy == (dy > 0) - (dy < 0)) return m;
    return MOVES[0];
}

TEST_F(ControlScreen, KeyboardPointerVisitsEveryControlLeavingOneArrow)
{
    // The first cell of every control, then the corners, where the pointer
    // stops at the edges of its grid.
    const ControlLayout& l = control_layout;
    std::vector<CellRect> targets = {l.picture_path, l.picture_list, l.scroll_up, l.scroll_down, l.typed_name,
                                     l.output_name};
    targets.insert(targets.end(), l.mode_buttons.begin(), l.mode_buttons.end());
    for (const CellRect* r : {&l.expanded_vga, &l.output_type, &l.brightness, &l.shuffle, &l.pattern, &l.diffusion,
                              &l.palette_option, &l.zoom, &l.spot_meter, &l.crop, &l.grab, &l.go, &l.shell, &l.help,
                              &l.exit})
        targets.push_back(*r);

    struct Step {
        int row, column;   // where the pointer is after the key
    };
    std::vector<Step> steps;
    std::string script = START + "dump text @/start.txt\n";
    int row = 3, column = 3;
    auto press = [&](const Move& m) {
        row = std::clamp(row + m.dy, 0, 24);
        column = std::clamp(column + m.dx, 0, 79);
        script += std::string("key ") + m.key + "\nwait 1\ndump text @/step" + std::to_string(steps.size()) + ".txt\n";
        steps.push_back({row, column});
    };
    for (const CellRect& t : targets)
        while (row != t.row0 || column != t.column0) press(move_towards(t.column0 - column, t.row0 - row));
    // Into the corners and against the edges with every key.
    while (row != 0 || column != 0) press(move_towards(-column, -row));
    for (const char* k : {"Home", "Up", "Left", "PgUp", "End"}) press(*std::find_if(std::begin(MOVES), std::end(MOVES), [&](const Move& m) { return std::string(m.key) == k; }));
    while (row != 24 || column != 79) press(move_towards(79 - column, 24 - row));
    for (const char* k : {"PgDn", "Down", "Right", "End", "PgUp"}) press(*std::find_if(std::begin(MOVES), std::end(MOVES), [&](const Move& m) { return std::string(m.key) == k; }));
    script += "key Down\nkey Left\nkey Left\nkey Left\nkey Left\nkey Left\nkey Left\nkey Left\nkey Ins\nwait 5\n";   // EXIT

    PavoRun r = run({"/F"}, script, {"PAVO_MOUSE=none"});
    ASSERT_EQ(r.status, 0) << r.errors;

    // The panel without the pointer: the start, with the cell the pointer
    // left at (3, 3) as the first move put it back.
    ScreenDump panel = screen("start");
    EXPECT_EQ(panel.at(3, 3), "↑");
    ScreenDump first = screen("step0");
    const size_t corner = size_t(3 * 80 + 3);
    panel.cells[corner] = first.cells[corner];
    panel.fg[corner] = first.fg[corner];
    panel.bg[corner] = first.bg[corner];
    EXPECT_EQ(panel.at(3, 3), "─");

    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("move " + std::to_string(i) + " to " + std::to_string(steps[i].row) + ", " +
                     std::to_string(steps[i].column));
        ScreenDump s = screen("step" + std::to_string(i));
        ASSERT_EQ(s.cells.size(), panel.cells.size());
        int differing = 0;
        for (int rr = 0; rr < 25; ++rr)
            for (int cc = 0; cc < 80; ++cc) {
                if (rr == steps[i].row && cc == steps[i].column) continue;
                if (s.at(rr, cc) != panel.at(rr, cc) || s.fg_at(rr, cc) != panel.fg_at(rr, cc) ||
                    s.bg_at(rr, cc) != panel.bg_at(rr, cc))
                    ++differing;
            }
        EXPECT_EQ(differing, 0) << "cells other than the pointer's changed";
        EXPECT_EQ(s.at(steps[i].row, steps[i].column), "↑");
        EXPECT_EQ(s.fg_at(steps[i].row, steps[i].column), BLACK);
        EXPECT_EQ(s.bg_at(steps[i].row, steps[i].column), LIGHTGREY);
    }
    EXPECT_EQ(steps.size() > 150, true);
}

// One keyboard pointer arrow, not on the scroll-up cell that shows the same arrow.
int pointer_arrows(const ScreenDump& s)
{
    int n = s.count("↑", BLACK, LIGHTGREY);
    return s.at(8, 22) == "↑" ? n - 1 : n;
}

std::string walk_to(int& row, int& column, int to_row, int to_column)
{
    std::string keys;
    while (row != to_row || column != to_column) {
        const Move& m = move_towards(to_column - column, to_row - row);
        row += m.dy;
        column += m.dx;
        keys += std::string("key ") + m.key + "\n";
    }
    return keys + "wait 1\n";
}

TEST_F(ControlScreen, KeyboardClicksChangeTheButtonsAndKeepOneArrow)
{
    write_targa("PIC.TGA", 8, 6);
    // Ins on the pattern button, a capital R on the diffusion button, the
    // brightness scale by Right and Ins; each followed by a dump, then a
    // move away and another dump.
    int row = 3, column = 3;
    std::string script = START;
    script += walk_to(row, column, 18, 52) + "key Ins\nwait 40\ndump text @/pattern.txt\n";
    script += walk_to(row, column, 18, 75) + "key R\nwait 40\ndump text @/diffusion.txt\n";
    script += walk_to(row, column, 14, 60) + "key Ins\nwait 40\nkey Right\nwait 1\nkey Right\nwait 1\nkey Ins\nwait 40\n"
              "dump text @/brightness.txt\n";
    script += walk_to(row, column, 13, 60) + "dump text @/away.txt\n";
    // Spot meter and crop without a card or a preview (the start-up's fit
    // of the frame is a preview; a picture picked from the list ends it),
    // GRAB without the board, and the shuffle button in mode 5: nothing happens.
    script += walk_to(row, column, 8, 7) + "key Ins\nwait 40\n";
    script += walk_to(row, column, 9, 51) + "key Ins\nwait 40\n";
    script += walk_to(row, column, 20, 66) + "key Ins\nwait 40\n";
    script += walk_to(row, column, 22, 52) + "key Ins\nwait 40\n";
    script += walk_to(row, column, 22, 60) + "key Ins\nwait 40\n";   // GRAB without the board
    script += walk_to(row, column, 16, 30) + "key Ins\nwait 40\ndump text @/nothing.txt\n";
    script += walk_to(row, column, 24, 70) + "key Ins\nwait 5\n";
    PavoRun r = run({"/F"}, script, {"PAVO_MOUSE=none"});
    ASSERT_EQ(r.status, 0) << r.errors;

    ScreenDump pattern = screen("pattern");
    EXPECT_EQ(pattern.text(18, 53, 10), "ine Art   ");   // the pointer on the "L"
    ScreenDump diffusion = screen("diffusion");
    EXPECT_EQ(diffusion.text(18, 76, 2), "1 ");
    ScreenDump brightness = screen("brightness");
    EXPECT_EQ(brightness.at(14, 65), "↓");
    EXPECT_EQ(brightness.at(14, 63), "0");
    EXPECT_EQ(screen("away").text(14, 50, 27), "   5-4-3-2-1-0-↓-2-3-4-5   ") << "the cell under the pointer came back";
    for (const char* name : {"pattern", "diffusion", "brightness", "away", "nothing"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(pointer_arrows(screen(name)), 1);
    }
    ScreenDump nothing = screen("nothing");
    EXPECT_EQ(nothing.text(20, 64, 14), "SPOT METER OFF");
    EXPECT_EQ(nothing.text(22, 50, 8), "CROP OFF");
    EXPECT_EQ(nothing.text(22, 59, 8), "  GRAB  ");
    EXPECT_EQ(nothing.bg_at(22, 59), LIGHTGREY) << "not the live face";
    EXPECT_EQ(nothing.text(9, 50, 13), " 320x200x256 ");
    EXPECT_EQ(nothing.bg_at(9, 50), LIGHTGREY) << "mode 5 selected";
    EXPECT_EQ(nothing.text(1, 33, 14), " PAVO Ver 1.83") << "still the control screen, not the palette screen";
    EXPECT_EQ(read_file(drive_c("PAVO.PRM")), "Default Parameters B1.0 D1 E1 F1 M6 OC:\\ o1 PC:\\ p2 Z1");
}

TEST_F(ControlScreen, GoWithoutAPictureSaysNoOutputName)
{
    // The beep (6 ticks), the message for 25 ticks, the field again.
    PavoRun r = run({"/F"}, START + "click " + cell_position(22, 70) + "\nwait 10\ndump text @/refused.txt\nwait 30\n"
                                "dump text @/after.txt\n" + EXIT_CLICK);
    ASSERT_EQ(r.status, 0) << r.errors;
    expect_cells(screen("refused"), {{23, 1, "               No Output Name!               ", WHITE, RED}});
    expect_cells(screen("after"), {{23, 1, "C:\\                                          ", BLACK, LIGHTGREY}});
}

TEST_F(ControlScreen, CardThatDoesNotAnswerShowsTheWarningFirst)
{
    PavoRun r = run({}, START + "dump text @/warning.txt\nkey Space\nwait 40\ndump text @/panel.txt\n" + EXIT_CLICK,
                    {"PAVO_BOARD=absent"});
    ASSERT_EQ(r.status, 0) << r.errors;
    ScreenDump warning = screen("warning");
    EXPECT_SCREEN("card_warning", warning);
    expect_cells(warning, {
        {12, 20, "Possible Problem with Digitizing Card Setup", WHITE, BLUE},
        {13, 20, "To Run PAVO without a card use......PAVO/F", WHITE, BLUE},
        {20, 20, "WARNING: PAVO MAY NOT FUNCTION CORRECTLY", RED, LIGHTGREY},
        {23, 20, "Any Key To Run PAVO Without Confirming Card", WHITE, BLUE},
    });
    EXPECT_EQ(screen("panel").text(1, 33, 14), " PAVO Ver 1.83");
}

TEST_F(ControlScreen, ExitThatCannotWriteTheParameterFileSaysSoAndEnds)
{
    std::filesystem::create_directory(drive_c("PAVO.PRM"));   // a directory: the file cannot be created
    PavoRun r = run({"/F"}, START + EXIT_CLICK + "wait 10\ndump text @/saying.txt\n");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(screen("saying").text(21, 0, 69),
              "Can't write parameter file PAVO.PRM, settings not kept.......quitting")
        << "on the empty row of the control screen, for a while";
    EXPECT_NE(r.output.find("Can't write parameter file PAVO.PRM, settings not kept.......quitting"), std::string::npos)
        << r.output;
}

}  // namespace
