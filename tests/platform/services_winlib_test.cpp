// The window library's text screen and pop-up windows.
#include "machine_fixture.h"

#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/render.h"
#include "platform/script.h"
#include "platform/video.h"
#include "platform/winlib.h"

#include <string>
#include <vector>

namespace {

// Draws through the window library's calls and reads the cells back, through win_read_cell or
// straight from display memory. The fixture sets text mode 3 before each test built on it, while
// the monochrome test sets up a machine of its own. The pop-up tests carry one screen through
// show, write, hide and destroy, so their steps depend on the order they stand in.
struct WinlibTest : MachineTest {
    void SetUp() override
    {
        MachineTest::SetUp();
        win_set_text_mode(3);
    }
};

// Both columns are included, so 9 to 13 gives five characters. Codes above 7Fh stay single bytes,
// so box characters can be compared with literals such as \xDA.
std::string row_text(int row, int col0, int col1)
{
    std::string s;
    for (int c = col0; c <= col1; ++c) s += char(win_read_cell(row, c).character);
    return s;
}

std::vector<uint16_t> snapshot()
{
    std::vector<uint16_t> cells;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            TextCell t = win_read_cell(r, c);
            // Attribute in the high byte, character in the low one: 'A' in 1Fh becomes 1F41h, so
            // comparing two snapshots checks colours as well as text.
            cells.push_back(uint16_t(t.attribute << 8 | t.character));
        }
    return cells;
}

// Something on every cell, so that a restore that misses one shows.
void paint_screen()
{
    // The letter is the cell number modulo 26. As 80 % 26 is 2, row 1 starts with C, and a restore
    // shifted by a row or a column shows too.
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) win_repeat(r, c, char('A' + (r * 80 + c) % 26), 1, uint8_t(c % 16), uint8_t(r % 8));
}

}  // namespace

TEST_F(WinlibTest, TextGoesIntoDisplayMemoryInItsColours)
{
    win_clear(WHITE, BLUE);
    win_print(1, 78, "PAVO", YELLOW, RED);   // runs on into the next row
    EXPECT_EQ(mem_read8(0xB800, (1 * 80 + 78) * 2), 'P');
    // Background in the high four bits, foreground in the low: red 4 and yellow 14 make 4Eh.
    EXPECT_EQ(mem_read8(0xB800, (1 * 80 + 78) * 2 + 1), 0x4E);
    EXPECT_EQ(row_text(2, 0, 1), "VO");
    EXPECT_EQ(win_read_cell(0, 0).attribute, 0x1F);
    win_print(24, 78, "XYZ", WHITE, BLACK);   // nothing beyond the last cell
    EXPECT_EQ(row_text(24, 78, 79), "XY");

    win_fill(5, 10, 6, 12, '#', BLACK, LIGHTGREY);
    // Covers rows 6 and 7 of column 11. Row 7 lies below the filled block, so its character is
    // still the blank from win_clear.
    win_recolour(6, 11, 7, 11, WHITE, RED);
    win_repeat(10, 0, '-', 5, GREEN, BLACK);
    EXPECT_EQ(row_text(5, 9, 13), " ### ");
    EXPECT_EQ(win_read_cell(6, 10).attribute, 0x70);
    EXPECT_EQ(win_read_cell(6, 11).attribute, 0x4F);
    EXPECT_EQ(win_read_cell(6, 11).character, '#');
    EXPECT_EQ(win_read_cell(7, 11).character, ' ');   // recolour keeps characters
    EXPECT_EQ(win_read_cell(7, 11).attribute, 0x4F);
    EXPECT_EQ(row_text(10, 0, 5), "----- ");

    win_box(12, 20, 14, 24, WHITE, BLUE);
    EXPECT_EQ(row_text(12, 20, 24), "\xDA\xC4\xC4\xC4\xBF");
    EXPECT_EQ(row_text(13, 20, 24), "\xB3   \xB3");
    EXPECT_EQ(row_text(14, 20, 24), "\xC0\xC4\xC4\xC4\xD9");
}

TEST_F(WinlibTest, CursorPositionShapeAndPage)
{
    win_set_cursor(7, 33);
    int row, column;
    win_get_cursor(row, column);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(column, 33);
    win_print(0, 0, "text", WHITE, BLUE);
    win_get_cursor(row, column);
    EXPECT_EQ(column, 33);                    // printing leaves the cursor
    uint8_t r8, c8;
    uint16_t shape;
    win_hide_cursor();
    bios_get_cursor(0, r8, c8, shape);
    // Bit 5 of the start line, which is the high byte of the shape, turns the cursor off.
    EXPECT_TRUE(shape & 0x2000);
    win_underline_cursor();
    bios_get_cursor(0, r8, c8, shape);
    EXPECT_EQ(shape, 0x0607);
    EXPECT_EQ(win_display_page(), 0);
    EXPECT_TRUE(win_colour_adapter());
}

TEST(Winlib, MonochromeAdapterWritesAtB000)
{
    MachineConfig config;
    config.adapter = Adapter::mono;
    fresh_machine(config);
    win_set_text_mode(7);
    EXPECT_FALSE(win_colour_adapter());
    win_print(0, 0, "M", WHITE, BLACK);
    EXPECT_EQ(mem_read8(0xB000, 0), 'M');
    EXPECT_EQ(mem_read8(0xB000, 1), 0x0F);
    fresh_machine();
}

TEST_F(WinlibTest, PopUpWindowsGiveBackWhatTheyCovered)
{
    paint_screen();
    std::vector<uint16_t> before = snapshot();

    WinHandle question = win_create(3, 63, 0x70);
    ASSERT_NE(question, WIN_NONE);
    // Row and column place the interior; the border lies one cell outside it, on rows 9 and 13 and
    // columns 7 and 71 (8 + 63).
    ASSERT_EQ(win_show(question, 10, 8, 1, 4), 0);
    ASSERT_EQ(win_write(question, 1, 1, "File too big to display directly - Use Preview Mode (Y/N/Q):"), 0);
    EXPECT_EQ(row_text(11, 9, 12), "File");
    EXPECT_EQ(win_read_cell(11, 9).attribute, 0x70);
    EXPECT_EQ(win_read_cell(9, 7).character, 0xDA);     // the border, in the window's colours
    EXPECT_EQ(win_read_cell(9, 7).attribute, 0x70);
    EXPECT_EQ(win_read_cell(13, 71).character, 0xD9);
    EXPECT_EQ(win_read_cell(10, 8).character, ' ');

    // A second window over the first; taken away in the reverse order.
    WinHandle message = win_create(3, 68, 0x70);
    // Its border spans columns 4 to 73 and covers the first window completely, so destroying it
    // has to bring back that window's text, not the painted letters.
    ASSERT_EQ(win_show(message, 10, 5, 1, 4), 0);
    win_write(message, 1, 20, "Decompressing Image .........");
    EXPECT_EQ(row_text(11, 25, 37), "Decompressing");
    EXPECT_EQ(win_destroy(message), 0);
    EXPECT_EQ(row_text(11, 9, 12), "File");
    EXPECT_EQ(win_hide(question), 0);
    EXPECT_EQ(snapshot(), before);

    // Hidden, it keeps its text and shows it again; destroyed, it is gone.
    ASSERT_EQ(win_show(question, 2, 2, 1, 4), 0);
    EXPECT_EQ(row_text(3, 3, 6), "File");
    EXPECT_EQ(win_destroy(question), 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(win_hide(question), -1);
    EXPECT_EQ(win_write(question, 0, 0, "x"), -1);
}

TEST_F(WinlibTest, PopUpWindowErrors)
{
    EXPECT_EQ(win_create(0, 10, 0x70), WIN_NONE);
    EXPECT_EQ(win_create(3, 81, 0x70), WIN_NONE);
    WinHandle w = win_create(3, 68, 0x70);
    EXPECT_EQ(win_hide(w), -1);                    // not shown
    EXPECT_EQ(win_show(w, 0, 5, 1, 4), -1);        // its border would be off the screen
    // The interior would just fit, ending at column 79, but the right border would need column 12
    // + 68 = 80.
    EXPECT_EQ(win_show(w, 10, 12, 1, 4), -1);      // too wide at that column
    EXPECT_EQ(win_show(w, 10, 5, 7, 4), -1);       // no such border
    EXPECT_EQ(win_write(w, 3, 0, "x"), -1);        // outside the interior
    EXPECT_EQ(win_show(w, 10, 5, 1, 4), 0);
    // Interior columns run from 0 to 67, so eight of the ten digits fit, at screen columns 65 to
    // 72.
    win_write(w, 0, 60, "0123456789");             // stops at the window's edge
    EXPECT_EQ(row_text(10, 65, 72), "01234567");
    EXPECT_EQ(win_read_cell(10, 73).character, 0xB3);
    EXPECT_EQ(win_destroy(w), 0);
    EXPECT_EQ(win_destroy(w), -1);
}

// Black on white (F0h) is white on both adapters, not blinking light grey:
// the library's text modes give attribute bit 7 to the background.
TEST(Winlib, TextModesHaveBrightBackgroundsOnEitherAdapter)
{
    for (Adapter adapter : {Adapter::colour, Adapter::mono}) {
        SCOPED_TRACE(adapter == Adapter::colour ? "colour" : "monochrome");
        MachineConfig config;
        config.adapter = adapter;
        fresh_machine(config);
        TextScreenView view;
        ASSERT_TRUE(video_text_screen(view));
        EXPECT_TRUE(view.blink_enabled) << "the BIOS's mode set blinks";
        win_set_text_mode(adapter == Adapter::colour ? 3 : 7);
        ASSERT_TRUE(video_text_screen(view));
        EXPECT_FALSE(view.blink_enabled);
        win_print(0, 0, "Pavo", BLACK, WHITE);
        EXPECT_EQ(script_text_screen().find(", bit 7 blinks"), std::string::npos);
        const RgbImage image = render_display();
        const uint8_t* cell = image.pixel(0, 0);   // the first cell's background
        EXPECT_EQ(cell[1], 255) << "white, or the bright phosphor";
    }
    fresh_machine();
}
