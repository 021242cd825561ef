// Frame set-up (the board's identity and TSTAMP) and the card check.
#include "board_fixture.h"

#include "board/card_check.h"
#include "convert/views.h"
#include "core/settings.h"
#include "platform/vision16.h"

#include <cstdlib>

TEST_F(BoardTest, FrameSetUpFromTheBoardIdentity)
{
    // Wrong values go in first, so the checks below pass only if frame_setup() itself writes all
    // three fields.
    frame_extent = ViewRect{9, 9, 9, 9};
    frame_lines = 0;
    aspect_thinning = 0;
    frame_setup();
    // Corners are inclusive: rows 0 to 485 make the 486 lines checked next.
    EXPECT_EQ(frame_extent, (ViewRect{0, 0, 511, 485}));
    EXPECT_EQ(frame_lines, 486);
    EXPECT_NE(aspect_thinning, 0);
    EXPECT_STREQ(board_name, "VISION 16");
    EXPECT_STREQ(board_extension, ".PIX");
    EXPECT_DOUBLE_EQ(postage_stamp_scale, 0.2);
}

TEST_F(BoardTest, PostageStampScaleFromTstamp)
{
    // Accepted scales lie above 0 and up to 1. Leading blanks and a plus sign are allowed, and
    // text after the number is ignored, so ".3x" gives 0.3.
    struct Case {
        const char* value;
        double scale;
    } cases[] = {
        {"0.5", 0.5}, {"1", 1.0},  {" +0.25", 0.25}, {".3x", 0.3}, {"1e-1", 0.1},
        {"1.5", 0.2}, {"0", 0.2}, {"-0.5", 0.2},    {"abc", 0.2}, {"", 0.2}, {"--1", 0.2},
    };
    for (const Case& c : cases) {
        setenv("TSTAMP", c.value, 1);
        // A refused value leaves the scale as it was; without this reset, "1.5" would show the 0.1
        // left by "1e-1" instead of 0.2.
        postage_stamp_scale = 0.2;
        frame_setup();
        EXPECT_DOUBLE_EQ(postage_stamp_scale, c.scale) << '"' << c.value << '"';
    }
    // The last valid value stays when a later one is refused.
    setenv("TSTAMP", "0.75", 1);
    frame_setup();
    setenv("TSTAMP", "7", 1);
    frame_setup();
    EXPECT_DOUBLE_EQ(postage_stamp_scale, 0.75);
}

TEST_F(BoardTest, CardCheckSpreadsTheFrameAndProbes)
{
    EXPECT_EQ(card_check(), 1);
    EXPECT_EQ(vision16_serial_load().loads, 1);
    const ViewRect frame{0, 0, 511, 485};
    EXPECT_EQ(source_window, frame);
    EXPECT_EQ(view_rect, frame);
    EXPECT_EQ(zoom_rect, frame);
    EXPECT_EQ(meter_rect, frame);
    EXPECT_EQ(draw_window, frame);
    EXPECT_EQ(sample_window, frame);
    EXPECT_DOUBLE_EQ(view_scale, 1.0);
    EXPECT_NE(run_state.preview_mode, 0);

    config.board_present = false;
    boot();
    // After the failed probe both flags are still non-zero, so the failure shows in the return
    // value, not in them.
    EXPECT_EQ(card_check(), -1);
    EXPECT_NE(run_state.board_active, 0);
    EXPECT_NE(run_state.card_present, 0);
}

TEST_F(BoardTest, CardCheckWithoutTheBoardLeavesTheCardAlone)
{
    // With both flags clear the check still returns 1 and sets the source window, but does no
    // probing.
    run_state.board_active = 0;
    run_state.card_present = 0;
    // Every port access costs clock time: none at all means no access.
    uint64_t before = clock_microseconds();
    EXPECT_EQ(card_check(), 1);
    EXPECT_EQ(clock_microseconds(), before);
    EXPECT_EQ(vision16_selected_line(), 0);
    EXPECT_EQ(vision16_serial_load().loads, 0);
    EXPECT_EQ(source_window, (ViewRect{0, 0, 511, 485}));
}

TEST_F(BoardTest, PalFrameHas513Rows)
{
    run_state.pal_video = TRUE_FLAG;
    EXPECT_EQ(card_check(), 1);
    EXPECT_EQ(frame_extent.last_row, 512);
    EXPECT_EQ(source_window.last_row, 512);
    // frame_setup() alone goes back to 486 rows even with pal_video set; the 513-row extent comes
    // from card_check().
    frame_setup();
    EXPECT_EQ(frame_extent.last_row, 485);
}
