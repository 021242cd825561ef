// GRAB in scripted runs: live video until Ins or a left click, the frame at
// that moment captured from the test signal, the tools and the picture list
// reset, and a board without a video signal ending the grab in its bound.
#include "board_fixture.h"

#include "input/picture_name.h"
#include "board/card_check.h"
#include "convert/views.h"
#include "core/settings.h"
#include "input/picture_loader.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/speaker.h"
#include "platform/vision16.h"
#include "platform/winlib.h"
#include "screen/control_layout.h"
#include "screen/control_loop.h"
#include "screen/grab.h"
#include "screen/key_pointer.h"
#include "screen/picture_list.h"

#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

constexpr uint64_t FRAME_US = 1000000 / 30;

std::string cell_text(int row, int column, int length)
{
    std::string text;
    for (int i = 0; i < length; ++i) text += char(win_read_cell(row, column + i).character);
    return text;
}

uint8_t cell_attribute(int row, int column) { return win_read_cell(row, column).attribute; }

// The frame of the test signal the board holds, if it holds a whole one.
std::optional<uint64_t> held_test_frame()
{
    for (uint64_t f = 0; f <= vision16_frame_number(); ++f) {
        bool all = true;
        for (int row = 0; row < VISION16_VIDEO_LINES && all; ++row)
            for (int x = 0; x < VISION16_COLUMNS && all; ++x)
                all = vision16_pixel(VISION16_VIDEO_FIRST_LINE + row, x) == vision16_test_signal(x, row, f);
        if (all) return f;
    }
    return std::nullopt;
}

struct GrabTest : BoardTest {
    // Boots with `script` as the run's script, sets up the text screen and
    // the board as start-up would, and puts the control screen in a state
    // the grab must reset.
    void start(const std::string& script, bool mouse)
    {
        std::ofstream(dir / "grab.scr") << script;
        config.script = (dir / "grab.scr").string();
        config.mouse_present = mouse;
        boot();
        win_set_text_mode(3);
        run_state.mouse_present = mouse ? TRUE_FLAG : 0;
        if (mouse) {
            Regs regs;
            regs.ax = 0;
            int86(0x33, regs);
        }
        ASSERT_EQ(card_check(), 1);
        picture_list.dir_size = 2;
        picture_list.dir_selected = 1;
        std::strcpy(picture_list.dir_entry[0].fname, "ONE.TGA");
        std::strcpy(picture_list.dir_entry[1].fname, "TWO.TGA");
        run_state.crop_on = TRUE_FLAG;
        run_state.spot_meter_on = TRUE_FLAG;
        zoom_rect = ViewRect{100, 100, 200, 200};
        meter_rect = ViewRect{120, 120, 140, 140};
    }

    // A click on the GRAB button, as the control screen's dispatcher takes
    // it: the grab, then the pointer back on the button.
    static void click_grab(int16_t from_keyboard)
    {
        dispatch_click(pointer_x(control_layout.grab), pointer_y(control_layout.grab), from_keyboard);
    }

    void expect_reset_after_grab()
    {
        EXPECT_EQ(picture_list.dir_selected, -1);
        EXPECT_EQ(cell_text(9, 6, 7), "TWO.TGA");
        EXPECT_EQ(cell_attribute(9, 6), 0x0F);   // no longer highlighted
        EXPECT_EQ(run_state.crop_on, 0);
        EXPECT_EQ(run_state.spot_meter_on, 0);
        EXPECT_EQ(cell_text(22, 50, 8), "CROP OFF");
        EXPECT_EQ(cell_attribute(22, 50), 0x0F);
        EXPECT_EQ(cell_text(20, 64, 14), "SPOT METER OFF");
        EXPECT_EQ(cell_text(22, 60, 7), " GRAB  ");
        EXPECT_EQ(cell_attribute(22, 60), 0x70);   // black on light grey again
        const ViewRect frame{0, 0, 511, 485};
        EXPECT_EQ(frame_extent, frame);
        for (const ViewRect* r : {&source_window, &view_rect, &zoom_rect, &meter_rect, &draw_window, &sample_window})
            EXPECT_EQ(*r, frame);
        EXPECT_EQ(vision16_control0() & 3, 0);   // acquisition stopped
        EXPECT_NE(run_state.board_active, 0);
    }
};

}  // namespace

TEST_F(GrabTest, InsCapturesTheFrameOnTheBoardThen)
{
    // A key typed before the grab is discarded; "a" during live video is
    // read and ignored; Ins triggers.
    start("wait 10\nkey a\nwait 5\nkey Ins\n", false);
    keyboard_type(KEY_INS);
    click_grab(-1);
    uint64_t ins_us = ticks_to_microseconds(15);
    EXPECT_GE(clock_microseconds(), ins_us);
    EXPECT_EQ(keyboard_buffered(), 0);
    std::optional<uint64_t> frame = held_test_frame();
    ASSERT_TRUE(frame.has_value());
    EXPECT_GE(*frame, ins_us / FRAME_US);
    expect_reset_after_grab();
    // The keyboard pointer is on the button.
    EXPECT_EQ(pointer_place().x, 59 * 8);
    EXPECT_EQ(pointer_place().y, 22 * 8);
    EXPECT_EQ(win_read_cell(22, 59).character, KEY_POINTER_CHARACTER);

    // No file is the picture any more: the file reader has nothing to open.
    EXPECT_EQ(picture_open(picture_name(), colour_map_buffer), -1);

    // The held frame stays while time goes on.
    clock_advance(FRAME_US * 20);
    EXPECT_EQ(held_test_frame(), frame);
}

TEST_F(GrabTest, LeftClickTriggersButNotOneFromBefore)
{
    start("wait 20\nclick\n", true);
    mouse_host_button(MOUSE_LEFT, true);
    mouse_host_button(MOUSE_LEFT, false);
    int shown = mouse_state().show_counter;
    click_grab(0);
    EXPECT_GE(clock_microseconds(), ticks_to_microseconds(20));
    ASSERT_TRUE(held_test_frame().has_value());
    expect_reset_after_grab();
    MouseState mouse = mouse_state();
    EXPECT_EQ(mouse.x, 59 * 8);
    EXPECT_EQ(mouse.y, 22 * 8);
    EXPECT_EQ(mouse.show_counter, shown);   // hidden for the grab, shown again
}

TEST_F(GrabTest, NoSignalEndsWithinTheBoundAndKeepsTheFrame)
{
    config.video_source = "none";
    // The grab waits about two seconds for live video and two for the
    // capture, then shows its message for 25 ticks: look in the middle.
    start("wait 5\nkey Ins\nwait 80\ndump text " + (dir / "message.txt").string() + "\n", false);
    for (int x = 0; x < 512; ++x) vision16_set_pixel(200, x, uint16_t(x));
    speaker_clear_history();
    uint64_t start_us = clock_microseconds();
    grab();
    uint64_t spent = clock_microseconds() - start_us;
    EXPECT_LT(spent, 2 * FRAME_WAIT_LIMIT_US + ticks_to_microseconds(5 + 6 + 25) + 100000);
    for (int x = 0; x < 512; ++x) ASSERT_EQ(vision16_pixel(200, x), uint16_t(x));
    expect_reset_after_grab();
    ASSERT_FALSE(speaker_history().empty());
    EXPECT_EQ(speaker_history().front().hertz, 400u);
    std::ifstream message(dir / "message.txt");
    std::stringstream text;
    text << message.rdbuf();
    EXPECT_NE(text.str().find("NO VIDEO"), std::string::npos) << text.str();
}

TEST_F(GrabTest, BoardThatDoesNotAnswerEndsTheGrabToo)
{
    // Started without confirming the card: the ports float and read FFh.
    config.board_present = false;
    std::ofstream(dir / "grab.scr") << "wait 5\nkey Ins\n";
    config.script = (dir / "grab.scr").string();
    boot();
    win_set_text_mode(3);
    uint64_t start_us = clock_microseconds();
    grab();
    EXPECT_LT(clock_microseconds() - start_us, 2 * FRAME_WAIT_LIMIT_US + ticks_to_microseconds(5 + 6 + 25) + 100000);
    EXPECT_EQ(cell_text(22, 60, 7), " GRAB  ");
    EXPECT_EQ(picture_list.dir_selected, -1);
}
