// The spot meter and crop outlines: drawing inverts the board pixels on the
// rectangle's edges, erasing puts the frame back exactly, and the exit takes
// an outline that is still on the board off again.
#include "core_fixture.h"

#include "board/board_library.h"
#include "core/settings.h"
#include "core/services.h"
#include "platform/vision16.h"
#include "screen/board_outlines.h"

#include <vector>

namespace {

struct OutlineTest : CoreTest {
    void SetUp() override
    {
        CoreTest::SetUp();
        ASSERT_EQ(board_probe(), 1);
        for (int16_t y = 0; y < 486; y += 1)
            for (int16_t x = 0; x < 512; x += 1) board_write_pixel(uint16_t(x * 31 + y * 7), x, y);
        before = snapshot();
    }
    std::vector<uint16_t> snapshot() const
    {
        const auto& frame = vision16_frame();
        return std::vector<uint16_t>(frame.begin(), frame.end());
    }
    int changed() const
    {
        std::vector<uint16_t> now = snapshot();
        int n = 0;
        for (size_t i = 0; i < now.size(); ++i) n += now[i] != before[i];
        return n;
    }
    std::vector<uint16_t> before;
};

struct RectCase {
    int16_t x1, y1, x2, y2;
    int edge_pixels;
};

TEST_F(OutlineTest, DrawInvertsTheEdgesOnceAndEraseRestores)
{
    const RectCase cases[] = {
        {10, 20, 40, 60, 2 * 31 + 2 * 39},   // 31 columns by 41 rows
        {40, 60, 10, 20, 2 * 31 + 2 * 39},   // corners in any order
        {5, 5, 5, 5, 1},                     // a single point
        {0, 7, 511, 7, 512},                 // one row
        {3, 0, 3, 485, 486},                 // one column
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2);
        uint16_t corner = board_read_pixel(c.x1, c.y1);
        draw_outline(crop_outline, c.x1, c.y1, c.x2, c.y2);
        EXPECT_NE(crop_outline.marker, OUTLINE_NOT_DRAWN);
        EXPECT_EQ(changed(), c.edge_pixels);
        EXPECT_EQ(board_read_pixel(c.x1, c.y1), uint16_t(~corner));
        erase_outline(crop_outline);
        EXPECT_EQ(crop_outline.marker, OUTLINE_NOT_DRAWN);
        EXPECT_EQ(changed(), 0);
        erase_outline(crop_outline);   // nothing drawn: nothing changes
        EXPECT_EQ(changed(), 0);
    }
}

TEST_F(OutlineTest, ExitTakesOutlinesThatAreOnTheBoardOff)
{
    draw_outline(spot_outline, 100, 100, 200, 150);
    draw_outline(crop_outline, 50, 60, 300, 400);
    run_state.spot_meter_on = TRUE_FLAG;
    run_state.crop_on = TRUE_FLAG;
    run_state.batch_mode = TRUE_FLAG;
    EXPECT_EQ(run_captured([] { exit_program(); }).exit_status, 0);
    EXPECT_EQ(changed(), 0);
}

TEST_F(OutlineTest, MarkingNotDrawnLeavesTheBoardAlone)
{
    draw_outline(spot_outline, 100, 100, 200, 150);
    int drawn = changed();
    mark_outlines_not_drawn();
    erase_outline(spot_outline);
    EXPECT_EQ(changed(), drawn);
}

}  // namespace
