// The mouse driver, interrupt 33h.
#include "machine_fixture.h"

#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/winlib.h"

namespace {


struct MouseTest : MachineTest {
    void SetUp() override
    {
        MachineTest::SetUp();
        win_set_text_mode(3);
        mouse_function(0);
    }
};

}  // namespace

TEST(MouseDriver, AbsentDriverLeavesTheVectorEmptyAndResetAnswersZero)
{
    MachineConfig config;
    config.mouse_present = false;
    fresh_machine(config);
    EXPECT_FALSE(interrupt_vector_present(0x33));
    EXPECT_EQ(mouse_function(0).ax, 0);
    fresh_machine();
    EXPECT_TRUE(interrupt_vector_present(0x33));
}

TEST_F(MouseTest, ResetAnswersPresentWithTwoButtonsCentredAndHidden)
{
    mouse_function(4, 0, 16, 16);
    mouse_function(1);
    mouse_function(7, 0, 8, 100);
    Regs c = mouse_function(0);
    EXPECT_EQ(c.ax, 0xFFFF);
    EXPECT_EQ(c.bx, 2);
    Regs p = mouse_function(3);
    EXPECT_EQ(p.cx, 320);
    EXPECT_EQ(p.dx, 96);        // 100 in a text mode reports the cell's top: 96
    EXPECT_EQ(mouse_state().show_counter, -1);
    EXPECT_EQ(mouse_state().max_x, 639);
    EXPECT_EQ(mouse_state().max_y, 199);
}

TEST_F(MouseTest, PositionsKeepInsideTheRangesAndTextModesReportWholeCells)
{
    struct Case {
        int16_t min_x, max_x, min_y, max_y;   // ranges set (7 and 8)
        int16_t x, y;                         // position asked (4)
        uint16_t seen_x, seen_y;              // what 3 reports
    };
    const Case cases[] = {
        {0, 632, 0, 192, 24, 24, 24, 24},
        {0, 632, 0, 192, 100, 50, 96, 48},
        {0, 632, 0, 192, 700, 300, 632, 192},
        {0, 632, 0, 192, -5, -5, 0, 0},
        {632, 0, 192, 0, 640, 199, 632, 192},     // reversed ranges are put in order
        {0, 511, 0, 485, 511, 485, 504, 480},     // wider than the grid (a frame's extent)
    };
    for (const Case& c : cases) {
        mouse_function(7, 0, uint16_t(c.min_x), uint16_t(c.max_x));
        mouse_function(8, 0, uint16_t(c.min_y), uint16_t(c.max_y));
        mouse_function(4, 0, uint16_t(c.x), uint16_t(c.y));
        Regs p = mouse_function(3);
        EXPECT_EQ(p.cx, c.seen_x) << c.x;
        EXPECT_EQ(p.dx, c.seen_y) << c.y;
    }
    // A narrower range pulls the pointer in.
    mouse_function(7, 0, 0, 632);
    mouse_function(4, 0, 600, 100);
    mouse_function(7, 0, 0, 200);
    EXPECT_EQ(mouse_function(3).cx, 200);
}

TEST_F(MouseTest, PressCountsCountSinceTheLastCallWithTheLastPressPosition)
{
    mouse_host_move(40, 16);
    mouse_host_button(MOUSE_LEFT, true);
    EXPECT_EQ(mouse_function(3).bx, 1);               // held
    mouse_host_button(MOUSE_LEFT, false);
    mouse_host_move(200, 104);
    mouse_host_button(MOUSE_LEFT, true);
    mouse_host_button(MOUSE_LEFT, true);      // still down: not a second press
    mouse_host_button(MOUSE_LEFT, false);
    mouse_host_button(MOUSE_RIGHT, true);

    struct Step {
        uint16_t function, button;
        uint16_t count, x, y, state;
    };
    const Step steps[] = {
        {5, 0, 2, 200, 104, 2},   // two left presses, the last at (200, 104); right held
        {5, 0, 0, 200, 104, 2},   // cleared by the call
        {6, 0, 2, 200, 104, 2},   // two left releases
        {5, 1, 1, 200, 104, 2},   // one right press
        {6, 1, 0, 0, 0, 2},
    };
    for (const Step& s : steps) {
        Regs c = mouse_function(s.function, s.button);
        EXPECT_EQ(c.bx, s.count) << s.function << "/" << s.button;
        EXPECT_EQ(c.cx, s.x);
        EXPECT_EQ(c.dx, s.y);
        EXPECT_EQ(c.ax, s.state);
    }
    mouse_function(0);
    mouse_host_button(MOUSE_RIGHT, false);
    EXPECT_EQ(mouse_function(5, 0).bx, 0);             // a reset clears the counts
}

TEST_F(MouseTest, MotionCountersCountMickeysSinceTheLastCall)
{
    mouse_host_move_by(10, 5);
    mouse_host_move_by(-3, -1);
    Regs c = mouse_function(11);
    EXPECT_EQ(int16_t(c.cx), 7);
    EXPECT_EQ(int16_t(c.dx), 8);              // 16 mickeys per 8 pixels down
    c = mouse_function(11);
    EXPECT_EQ(c.cx, 0);
    EXPECT_EQ(c.dx, 0);
    // Motion is counted even where the pointer cannot follow (at the range's edge).
    mouse_function(4, 0, 0, 0);
    mouse_host_move_by(-40, -40);
    c = mouse_function(11);
    EXPECT_EQ(int16_t(c.cx), -40);
    EXPECT_EQ(int16_t(c.dx), -80);
    EXPECT_EQ(mouse_function(3).cx, 0);
}

TEST_F(MouseTest, ShowAndHideCountLikeTheDriver)
{
    const struct {
        uint16_t function;
        int counter;
    } steps[] = {{1, 0}, {1, 0}, {2, -1}, {2, -2}, {1, -1}, {1, 0}};
    for (const auto& s : steps) {
        mouse_function(s.function);
        EXPECT_EQ(mouse_state().show_counter, s.counter);
    }
}

TEST_F(MouseTest, SoftwareTextCursorShowsTheCellThroughItsMasksAndGivesItBack)
{
    win_print(3, 3, "AB", BLACK, LIGHTGREY);
    mouse_function(10, 0, 0x0000, 0x7F18);             // an up arrow in bright white on light grey
    mouse_function(4, 0, 24, 24);
    mouse_function(1);
    EXPECT_EQ(win_read_cell(3, 3).character, 0x18);
    EXPECT_EQ(win_read_cell(3, 3).attribute, 0x7F);
    mouse_host_move(32, 24);                  // moves one cell right
    EXPECT_EQ(win_read_cell(3, 3).character, 'A');
    EXPECT_EQ(win_read_cell(3, 3).attribute, 0x70);
    EXPECT_EQ(win_read_cell(3, 4).character, 0x18);
    mouse_function(2);
    EXPECT_EQ(win_read_cell(3, 4).character, 'B');
    EXPECT_EQ(win_read_cell(3, 4).attribute, 0x70);
    // The default cursor inverts the cell: AND 77FFh, XOR 7700h.
    mouse_function(10, 0, 0x77FF, 0x7700);
    mouse_function(1);
    EXPECT_EQ(win_read_cell(3, 4).character, 'B');
    EXPECT_EQ(win_read_cell(3, 4).attribute, 0x07);
}

TEST_F(MouseTest, GraphicsModesUseTheScreensOwnGrid)
{
    struct Case {
        uint8_t mode;
        int width, height;
    };
    for (const Case& c : {Case{0x12, 640, 480}, Case{0x13, 320, 200}, Case{0x10, 640, 350}, Case{0x03, 640, 200}}) {
        bios_set_video_mode(c.mode);
        mouse_function(0);
        EXPECT_EQ(mouse_state().grid_width, c.width) << int(c.mode);
        EXPECT_EQ(mouse_state().grid_height, c.height);
        Regs p = mouse_function(3);
        EXPECT_EQ(p.cx, c.width / 2);
        mouse_function(4, 0, 3, 5);
        p = mouse_function(3);
        EXPECT_EQ(p.cx, c.mode == 3 ? 0 : 3);   // whole cells only in a text mode
        EXPECT_EQ(p.dx, c.mode == 3 ? 0 : 5);
    }
}
