// The text screen drawn for a terminal, read back through a terminal
// emulator (libvterm): its cells must be the screen's characters in the
// colours the VGA shows, and a change must be drawn by difference.
#include "machine_fixture.h"
#include "terminal_emulator.h"

#include "platform/bios.h"
#include "platform/render.h"
#include "platform/script.h"
#include "platform/terminal_output.h"
#include "platform/winlib.h"

#include <string>
#include <vector>

namespace {

using Emulator = pavo_test::TerminalEmulator;
using Dump = pavo_test::TextDump;

// A screen with the things that go wrong: box characters, every colour,
// blinking cells, the last column, the cursor somewhere in the middle.
void draw_screen()
{
    win_set_text_mode(3);
    bios_set_blink(true);   // the library's text mode has bright backgrounds; blinking is the harder case
    win_clear(7, 1);
    win_box(0, 0, 24, 79, 15, 1);
    for (int c = 0; c < 16; ++c) win_repeat(2, 2 + c * 4, char(0xDB), 4, uint8_t(c), 0);
    for (int c = 0; c < 8; ++c) win_repeat(3, 2 + c * 8, char('a' + c), 8, 15, uint8_t(c));
    win_print(5, 3, "Possible Problem with Digitizing Card Setup \x82\xB0\xB1\xB2\xF8", 14, 4);
    mem_write8(0xB800, uint16_t((6 * 80 + 10) * 2 + 1), 0x9E);   // blinking yellow on blue
    win_print(24, 70, "end>", 0, 7);
    win_set_cursor(12, 40);
}

void expect_shows_the_screen(const Emulator& e)
{
    const Dump dump(script_text_screen());
    for (int row = 0; row < 25; ++row) {
        ASSERT_EQ(e.text(row), dump.characters(row)) << "row " << row;
        for (int column = 0; column < 80; ++column) {
            SCOPED_TRACE("cell " + std::to_string(row) + "," + std::to_string(column));
            const VTermScreenCell c = e.cell(row, column);
            const auto fg = vga_colour_of_pixel(uint8_t(dump.foreground(row, column)));
            const auto bg = vga_colour_of_pixel(uint8_t(dump.background_colour(row, column)));
            ASSERT_EQ(e.rgb(c.fg), (TerminalRgb{fg[0], fg[1], fg[2]}));
            ASSERT_EQ(e.rgb(c.bg), (TerminalRgb{bg[0], bg[1], bg[2]}));
            ASSERT_EQ(c.attrs.blink != 0, dump.blinks() && dump.background(row, column) >= 8 && fg != bg);
        }
    }
}

struct TerminalOutput : MachineTest {
    // The test screen drawn whole into a fresh emulator; `frame` is what was drawn.
    void draw_whole(Emulator& e, TerminalTextFrame& frame, TerminalColours colours)
    {
        draw_screen();
        ASSERT_TRUE(terminal_text_frame(frame));
        std::string bytes;
        terminal_draw_text(nullptr, frame, colours, bytes);
        e.feed(bytes);
    }
};

TEST_F(TerminalOutput, ATerminalShowsTheTextScreenAndItsChangesByDifference)
{
    Emulator e;
    TerminalTextFrame first;
    draw_whole(e, first, TerminalColours::direct);
    expect_shows_the_screen(e);
    EXPECT_EQ(e.cursor().row, 12);
    EXPECT_EQ(e.cursor().col, 40);

    // Three cells change and the cursor moves: only they are sent.
    win_print(10, 20, "GO", 15, 2);
    win_print(24, 79, "!", 12, 1);
    win_set_cursor(20, 5);
    TerminalTextFrame second;
    ASSERT_TRUE(terminal_text_frame(second));
    std::string change;
    terminal_draw_text(&first, second, TerminalColours::direct, change);
    EXPECT_LT(change.size(), 160u) << testing::PrintToString(change);
    e.feed(change);
    expect_shows_the_screen(e);
    EXPECT_EQ(e.cursor().row, 20);
    EXPECT_EQ(e.cursor().col, 5);

    // Nothing changed: nothing is sent.
    std::string nothing;
    terminal_draw_text(&second, second, TerminalColours::direct, nothing);
    EXPECT_EQ(nothing, "");
}

TEST_F(TerminalOutput, TheCursorHidesAndTakesTheShapeOfThePcCursor)
{
    draw_screen();
    TerminalTextFrame shown, hidden;
    ASSERT_TRUE(terminal_text_frame(shown));
    EXPECT_TRUE(shown.cursor_visible);
    EXPECT_FALSE(shown.cursor_block);          // the BIOS's two-line cursor
    win_hide_cursor();
    ASSERT_TRUE(terminal_text_frame(hidden));
    EXPECT_FALSE(hidden.cursor_visible);
    std::string bytes;
    terminal_draw_text(&shown, hidden, TerminalColours::direct, bytes);
    EXPECT_EQ(bytes, "\x1b[?25l");
}

TEST_F(TerminalOutput, FewerColoursAreTheNearestOfThePalette)
{
    // The VGA's 16 colours land one to one on the 16 ANSI colours (brown on yellow).
    const int vga_to_ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int i = 0; i < 16; ++i) {
        const auto c = vga_colour_of_pixel(uint8_t(i));
        EXPECT_EQ(nearest_ansi16({c[0], c[1], c[2]}), vga_to_ansi[i]) << "VGA colour " << i;
    }
    struct Case {
        TerminalRgb rgb;
        int index;
    };
    const Case cases[] = {
        {{0, 0, 0}, 16},  {{255, 255, 255}, 231}, {{255, 0, 0}, 196}, {{0, 0, 170}, 19},
        {{128, 128, 128}, 244}, {{85, 85, 85}, 240}, {{8, 8, 8}, 232},
    };
    for (const Case& c : cases) EXPECT_EQ(nearest_xterm256(c.rgb), c.index) << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]);

    // Drawn with the 256 colours, the emulator shows the palette entries chosen.
    Emulator e;
    TerminalTextFrame frame;
    draw_whole(e, frame, TerminalColours::indexed256);
    const VTermScreenCell c = e.cell(5, 3);     // yellow on red
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&c.fg));
    EXPECT_EQ(c.fg.indexed.idx, nearest_xterm256({255, 255, 85}));
    EXPECT_EQ(c.bg.indexed.idx, nearest_xterm256({170, 0, 0}));
    EXPECT_EQ(e.text(5), Dump(script_text_screen()).characters(5));
}

TEST(TerminalColoursFromEnvironment, ColortermAndTermDecide)
{
    EXPECT_EQ(terminal_colours_from_env("truecolor", "xterm"), TerminalColours::direct);
    EXPECT_EQ(terminal_colours_from_env("24bit", nullptr), TerminalColours::direct);
    EXPECT_EQ(terminal_colours_from_env(nullptr, "tmux-256color"), TerminalColours::indexed256);
    EXPECT_EQ(terminal_colours_from_env("", "linux"), TerminalColours::indexed16);
    EXPECT_EQ(terminal_colours_from_env(nullptr, nullptr), TerminalColours::indexed16);
}

TEST(TerminalPicture, TheMonitorKeepsItsFourToThreeShapeAndIsCentred)
{
    struct Case {
        int rows, columns, cell_width, cell_height;
        TerminalBox box;
    };
    const Case cases[] = {
        {25, 80, 0, 0, {0, 7, 25, 66}},         // 66 x 50 half-cell dots: 4:3
        {25, 80, 8, 16, {0, 7, 25, 66}},
        {50, 80, 10, 20, {10, 0, 30, 80}},      // a tall terminal: bands above and below
        {24, 200, 9, 18, {0, 68, 24, 64}},
        {1, 1, 0, 0, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const TerminalBox b = terminal_picture_box(c.rows, c.columns, c.cell_width, c.cell_height);
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        EXPECT_EQ(b.row, c.box.row);
        EXPECT_EQ(b.column, c.box.column);
        EXPECT_EQ(b.rows, c.box.rows);
        EXPECT_EQ(b.columns, c.box.columns);
    }
}

TEST(TerminalPicture, ACellIsThePointerUnderItsCentre)
{
    struct Case {
        int column, row;
        TerminalBox box;
        int grid_width, grid_height, x, y;
    };
    const Case cases[] = {
        {0, 0, {0, 0, 25, 80}, 640, 200, 4, 4},          // text: the first cell of 8 x 8
        {79, 24, {0, 0, 25, 80}, 640, 200, 636, 196},
        {40, 12, {0, 0, 25, 80}, 640, 200, 324, 100},
        {7, 0, {0, 7, 25, 66}, 640, 480, 4, 9},           // a graphics mode's picture box
        {72, 24, {0, 7, 25, 66}, 640, 480, 635, 470},
        {2, 30, {0, 7, 25, 66}, 640, 480, 0, 479},        // outside the box: its edge
    };
    for (const Case& c : cases) {
        int x = -1, y = -1;
        terminal_pointer_of_cell(c.column, c.row, c.box, c.grid_width, c.grid_height, x, y);
        EXPECT_EQ(x, c.x) << c.column << "," << c.row;
        EXPECT_EQ(y, c.y) << c.column << "," << c.row;
    }
}

}  // namespace

// In a larger terminal the text screen sits where it is told, and every
// cell around it is black, whatever the terminal's own background.
TEST_F(TerminalOutput, TheScreenIsPlacedInALargerTerminalWithBlackAround)
{
    draw_screen();
    TerminalTextFrame frame;
    ASSERT_TRUE(terminal_text_frame(frame));
    std::string bytes;
    const TerminalBox box{2, 10, frame.rows, frame.columns};
    terminal_draw_text(nullptr, frame, TerminalColours::direct, bytes, box.row, box.column);
    terminal_paint_surround(box, 30, 100, TerminalColours::direct, bytes);
    terminal_place_cursor(frame, bytes, box.row, box.column);
    Emulator e(30, 100);
    e.feed(bytes);
    for (int row = 0; row < 30; ++row)
        for (int column = 0; column < 100; ++column) {
            const bool inside = row >= 2 && row < 27 && column >= 10 && column < 90;
            if (inside) continue;
            SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
            ASSERT_EQ(e.rgb(e.cell(row, column).bg), (TerminalRgb{0, 0, 0}));
        }
    const Dump dump(script_text_screen());
    for (int row = 0; row < 25; ++row) EXPECT_EQ(e.text(row + 2).substr(0, 10), std::string(10, ' '));
    EXPECT_NE(e.text(2 + 5).find(dump.characters(5).substr(0, 20)), std::string::npos);
    EXPECT_EQ(e.cursor().row, 2 + 12);
    EXPECT_EQ(e.cursor().col, 10 + 40);
}
