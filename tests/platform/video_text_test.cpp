// Text modes of the video BIOS: memory at B800h / B000h, cursor, teletype,
// scrolling, the BIOS data area, and the monochrome machine.
#include "machine_fixture.h"

#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/video.h"

#include <string>

namespace {

// Reads the character bytes only and skips the attributes. Trailing spaces are dropped, so a blank
// row gives an empty string, while leading spaces stay and show the column where text starts. The
// column count is also the row length used to find the row.
std::string row_text(uint16_t segment, int row, int columns = 80)
{
    std::string s;
    for (int c = 0; c < columns; ++c) s += char(mem_read8(segment, uint16_t((row * columns + c) * 2)));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Control characters go through the teletype service like the others, so CR, LF and backspace in
// the text move the cursor.
void type(const char* text)
{
    for (const char* p = text; *p; ++p) bios_teletype(*p);
}

MachineConfig mono_config()
{
    MachineConfig c;
    c.adapter = Adapter::mono;
    return c;
}

}  // namespace

TEST_F(MachineTest, ColourMachineBootsInMode3WithAClearedScreen)
{
    EXPECT_EQ(bios_get_video_mode(), 0x03);
    EXPECT_EQ(mem_read8(0x0040, 0x0049), 0x03);
    EXPECT_EQ(mem_read16(0x0040, 0x004A), 80);
    EXPECT_EQ(video_visible_display(), VisibleDisplay::vga);
    // The first two cells and the last one: 80 * 25 cells of 2 bytes end at 4000, so the last
    // starts at 3998.
    for (uint16_t off : {0, 2, 3998}) {
        EXPECT_EQ(mem_read8(0xB800, off), 0x20);
        EXPECT_EQ(mem_read8(0xB800, uint16_t(off + 1)), 0x07);
    }
}

TEST_F(MachineTest, TextModesPutCharacterAndAttributeBytesWhereTheHardwareHasThem)
{
    struct Case {
        uint8_t mode;
        uint16_t segment;
    };
    for (Case c : {Case{0x02, 0xB800}, Case{0x03, 0xB800}, Case{0x07, 0xB000}}) {
        SCOPED_TRACE(int(c.mode));
        bios_set_video_mode(c.mode);
        EXPECT_EQ(bios_get_video_mode(), c.mode);
        // Cell 80 * 24 + 79 = 1999 is the bottom right corner. Its place depends on both the row
        // length and the segment, so a view of the wrong memory would not show it.
        mem_write8(c.segment, 2 * (80 * 24 + 79), 'Z');
        mem_write8(c.segment, 2 * (80 * 24 + 79) + 1, 0x1E);
        TextScreenView view;
        ASSERT_TRUE(video_text_screen(view));
        EXPECT_EQ(view.columns, 80);
        EXPECT_EQ(view.rows, 25);
        EXPECT_EQ(view.monochrome, c.mode == 0x07);
        EXPECT_EQ(view.cells[2 * (80 * 24 + 79)], 'Z');
        EXPECT_EQ(view.cells[2 * (80 * 24 + 79) + 1], 0x1E);
    }
}

TEST_F(MachineTest, CursorPositionAndShapeRoundTripThroughTheBios)
{
    bios_set_cursor_position(0, 12, 34);
    bios_set_cursor_shape(0x06, 0x07);
    uint8_t row, column;
    uint16_t shape;
    bios_get_cursor(0, row, column, shape);
    EXPECT_EQ(row, 12);
    EXPECT_EQ(column, 34);
    // The start line is in the high byte and the end line in the low byte.
    EXPECT_EQ(shape, 0x0607);
    // The BIOS data area keeps page 0's position as a word at 0050h: column in the low byte, row
    // in the high byte.
    EXPECT_EQ(mem_read8(0x0040, 0x0050), 34);
    EXPECT_EQ(mem_read8(0x0040, 0x0051), 12);
    TextScreenView view;
    ASSERT_TRUE(video_text_screen(view));
    EXPECT_EQ(view.cursor_row, 12);
    EXPECT_EQ(view.cursor_column, 34);
    EXPECT_TRUE(view.cursor_visible);

    // Bit 5 of the start line turns the cursor off; the position is not touched.
    bios_set_cursor_shape(0x20, 0x00);
    ASSERT_TRUE(video_text_screen(view));
    EXPECT_FALSE(view.cursor_visible);
}

TEST_F(MachineTest, TeletypeWritesAtTheCursorAndKeepsTheAttribute)
{
    // Only the attribute of the target cell is set beforehand, so finding 4Fh there after the
    // typing shows that teletype wrote the character byte alone.
    mem_write8(0xB800, 2 * (80 * 3 + 5) + 1, 0x4F);
    bios_set_cursor_position(0, 3, 5);
    // CR and LF lead to row 4, column 0. The backspace after X moves the cursor back without
    // erasing, so X stays on the screen while the column ends at 0.
    type("Hi\r\nX\b");
    EXPECT_EQ(row_text(0xB800, 3), std::string(5, ' ') + "Hi");
    EXPECT_EQ(mem_read8(0xB800, 2 * (80 * 3 + 5) + 1), 0x4F);
    EXPECT_EQ(row_text(0xB800, 4), "X");
    uint8_t row, column;
    uint16_t shape;
    bios_get_cursor(0, row, column, shape);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(column, 0);
}

TEST_F(MachineTest, TeletypeWrapsAtTheRightEdgeAndScrollsAtTheBottom)
{
    bios_set_cursor_position(0, 0, 0);
    type("top line");
    // Leaves two free cells on the last row, columns 78 and 79.
    bios_set_cursor_position(0, 24, 78);
    type("abc");   // 'a', 'b' fill the last row, 'c' wraps and scrolls
    EXPECT_EQ(row_text(0xB800, 0), "");                       // "top line" scrolled away
    // The filled last row has moved up by exactly one.
    EXPECT_EQ(row_text(0xB800, 23), std::string(78, ' ') + "ab");
    EXPECT_EQ(row_text(0xB800, 24), "c");
    uint8_t row, column;
    uint16_t shape;
    bios_get_cursor(0, row, column, shape);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(column, 1);
}

TEST_F(MachineTest, ModeSevenOnTheColourMachineShowsTheHerculesMonitor)
{
    bios_set_video_mode(0x07);
    // Mode 7 moves the visible picture to the other adapter, whose text is at B000h instead of
    // B800h.
    EXPECT_EQ(video_visible_display(), VisibleDisplay::hercules);
    type("mono");
    EXPECT_EQ(row_text(0xB000, 0), "mono");
    EXPECT_EQ(mem_read8(0xB000, 1), 0x07);
    bios_set_video_mode(0x03);
    EXPECT_EQ(video_visible_display(), VisibleDisplay::vga);
    // The text typed in mode 7 must not turn up in the colour memory.
    EXPECT_EQ(row_text(0xB800, 0), "");
}

TEST(VideoMonoMachine, HerculesIsTheTextDisplayAndVgaModesFail)
{
    // Replaces the default colour machine, which is why this is a plain TEST that builds its own.
    fresh_machine(mono_config());
    EXPECT_FALSE(vga_present());
    EXPECT_EQ(bios_get_video_mode(), 0x07);
    EXPECT_EQ(video_visible_display(), VisibleDisplay::hercules);
    // Bits 5-4 of the equipment word give the initial video mode; both set means monochrome.
    EXPECT_EQ(mem_read16(0x0040, 0x0010) & 0x30, 0x30);
    // A refused mode set must leave mode 7 in force, so the mode is read back after each attempt.
    for (uint8_t mode : {0x04, 0x06, 0x0D, 0x0E, 0x10, 0x12, 0x13, 0x2E, 0x5F}) {
        bios_set_video_mode(mode);
        EXPECT_EQ(bios_get_video_mode(), 0x07) << int(mode);
    }
    bios_set_video_mode(0x03);   // a monochrome adapter answers every text mode with mode 7
    EXPECT_EQ(bios_get_video_mode(), 0x07);
    type("ok");
    EXPECT_EQ(row_text(0xB000, 0), "ok");
    // Reads of addresses that no adapter answers give FFh.
    EXPECT_EQ(mem_read8(0xB800, 0), 0xFF);   // no colour memory
    EXPECT_EQ(mem_read8(0xA000, 0), 0xFF);
}

TEST_F(MachineTest, ReadAndWriteCharacterServices)
{
    bios_set_cursor_position(0, 2, 10);
    Regs r;
    // Service 09h writes CX copies of the character with BL's attribute and leaves the cursor
    // where it was.
    r.ah = 0x09;
    r.al = 'Q';
    r.bl = 0x1F;
    r.cx = 3;
    int86(0x10, r);
    EXPECT_EQ(row_text(0xB800, 2), std::string(10, ' ') + "QQQ");
    // Column 12 is the last of the three copies, at columns 10 to 12, so the attribute must have
    // been repeated too.
    EXPECT_EQ(mem_read8(0xB800, 2 * (80 * 2 + 12) + 1), 0x1F);
    Regs q;
    // Service 08h reads the cell under the cursor. It finds the first Q only because the write
    // before did not move the cursor off column 10.
    q.ah = 0x08;
    int86(0x10, q);
    EXPECT_EQ(q.al, 'Q');
    EXPECT_EQ(q.ah, 0x1F);
}

TEST_F(MachineTest, ScrollServiceClearsAWindowInTheGivenAttribute)
{
    type("line0\r\nline1\r\nline2");
    Regs r;
    r.ah = 0x06;
    // AL is the number of lines to scroll up; the line freed at the bottom of the window is
    // blanked in BH's attribute.
    r.al = 1;
    r.bh = 0x1F;
    r.cx = 0x0000;       // row 0, column 0
    r.dx = 0x184F;       // row 24, column 79
    int86(0x10, r);
    EXPECT_EQ(row_text(0xB800, 0), "line1");
    EXPECT_EQ(row_text(0xB800, 1), "line2");
    EXPECT_EQ(mem_read8(0xB800, 2 * (80 * 24) + 1), 0x1F);
    r.ah = 0x06;
    // A count of 0 blanks the window instead of moving it. BH, CX and DX still hold the attribute
    // and window of the first call.
    r.al = 0;            // whole window
    int86(0x10, r);
    EXPECT_EQ(row_text(0xB800, 0), "");
    EXPECT_EQ(mem_read8(0xB800, 1), 0x1F);
}

// Text in graphics modes: each mode's font and rows as the adapters' BIOSes
// have them. A character written on the last row lands in that row's band
// of dots in the mode's font, and clearing the whole window blanks every dot
// of the screen.
TEST_F(MachineTest, GraphicsModesDrawTextInTheFontAndRowsOfTheirBios)
{
    // What one mode should report and draw. The rows are whole character rows only: 600 lines in a
    // 16-line font give 37 rows, 592 lines, and leave 8 lines below the last one.
    struct Geometry {
        uint8_t mode;
        // Chooses the call that sets the mode, since these numbers go through the Video 7 extended
        // mode service.
        bool video7;
        int width, height, columns, rows, char_height;
    };
    const Geometry modes[] = {
        {0x04, false, 320, 200, 40, 25, 8},  {0x06, false, 640, 200, 80, 25, 8},
        {0x0D, false, 320, 200, 40, 25, 8},  {0x0E, false, 640, 200, 80, 25, 8},
        {0x10, false, 640, 350, 80, 25, 14}, {0x12, false, 640, 480, 80, 30, 16},
        {0x13, false, 320, 200, 40, 25, 8},  {0x2E, false, 640, 480, 80, 30, 16},
        {0x30, false, 800, 600, 100, 37, 16}, {0x5E, false, 640, 400, 80, 25, 16},
        {0x5F, false, 640, 480, 80, 30, 16}, {0x66, true, 640, 400, 80, 25, 16},
        {0x67, true, 640, 480, 80, 30, 16},  {0x69, true, 800, 600, 100, 37, 16},
    };
    for (const Geometry& g : modes) {
        SCOPED_TRACE(int(g.mode));
        if (g.video7) bios_video7_extended_mode(g.mode);
        else bios_set_video_mode(g.mode);
        Regs r;
        // Font information: CX returns the character height and DL the number of the last row, one
        // less than the row count.
        r.ax = 0x1130;
        int86(0x10, r);
        EXPECT_EQ(r.cx, g.char_height);
        EXPECT_EQ(r.dl, g.rows - 1);
        // Starts from clean registers, so that values returned by one call do not become input to
        // the next.
        r = Regs{};
        r.ah = 0x0F;
        int86(0x10, r);
        EXPECT_EQ(r.ah, g.columns);

        bios_set_cursor_position(0, uint8_t(g.rows - 1), 0);
        r = Regs{};
        r.ah = 0x0E;
        r.al = 0xDB;   // full block
        // In a graphics mode BL is the colour of the dots, so each dot of the block should read
        // back as 1.
        r.bl = 1;
        int86(0x10, r);
        const int top = (g.rows - 1) * g.char_height;
        // Checked first, as the dots below are only meaningful if the last row fits on the screen.
        ASSERT_LE(top + g.char_height, g.height);
        for (int y = top - 1; y <= top + g.char_height; ++y) {
            const bool in_cell = y >= top && y < top + g.char_height;
            if (y < g.height) {
                EXPECT_EQ(bios_read_dot(3, uint16_t(y)), in_cell ? 1 : 0) << "y = " << y;
            }
        }

        r = Regs{};
        r.ah = 0x06;
        r.al = 0;
        r.dh = uint8_t(g.rows - 1);
        r.dl = uint8_t(g.columns - 1);
        int86(0x10, r);
        int lit = 0;
        // Covers the full height, including lines below the last character row such as 592 to 599
        // in mode 30h. Eight dots across are enough, because the block was drawn in column 0.
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < 8; ++x) lit += bios_read_dot(uint16_t(x), uint16_t(y)) != 0;
        EXPECT_EQ(lit, 0);
    }
}
