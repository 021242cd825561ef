// The one table of the control screen's rectangles that drawing and the
// hit test share: every rectangle on the screen, the mode buttons apart and
// as wide as their labels, the scroll cells at the ends of their column.
#include "core/settings.h"
#include "display/mode_table.h"
#include "screen/control_layout.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

bool overlap(const CellRect& a, const CellRect& b)
{
    return a.row0 <= b.row1 && b.row0 <= a.row1 && a.column0 <= b.column1 && b.column0 <= a.column1;
}

TEST(ControlLayoutTable, RectanglesLieOnTheScreenAndModeButtonsApart)
{
    const ControlLayout& l = control_layout;
    std::vector<CellRect> all = {l.picture_path, l.picture_list, l.scroll_column, l.scroll_up, l.scroll_down,
                                 l.typed_name,   l.output_name,  l.expanded_vga,  l.output_type, l.brightness,
                                 l.shuffle,      l.pattern,      l.diffusion,     l.palette_option, l.zoom,
                                 l.spot_meter,   l.crop,         l.grab,          l.go,          l.shell,
                                 l.help,         l.exit};
    all.insert(all.end(), l.mode_buttons.begin(), l.mode_buttons.end());
    for (const CellRect& r : all) {
        SCOPED_TRACE(std::to_string(r.row0) + ", " + std::to_string(r.column0));
        EXPECT_LE(0, r.row0);
        EXPECT_LE(r.row0, r.row1);
        EXPECT_LE(r.row1, 24);
        EXPECT_LE(0, r.column0);
        EXPECT_LE(r.column0, r.column1);
        EXPECT_LE(r.column1, 79);
    }
    for (int a = 0; a < DISPLAY_MODES; ++a) {
        const CellRect& r = l.mode_buttons[size_t(a)];
        SCOPED_TRACE("mode " + std::to_string(a));
        EXPECT_EQ(r.row0, r.row1) << "one row";
        EXPECT_EQ(int(std::strlen(mode_row(DisplayMode(a)).label)), r.column1 - r.column0 + 1) << "as wide as its label";
        for (int b = a + 1; b < DISPLAY_MODES; ++b) EXPECT_FALSE(overlap(r, l.mode_buttons[size_t(b)])) << b;
    }
    // The scroll cells are the ends of the scroll column, which the list does not reach.
    EXPECT_TRUE(cell_in(l.scroll_column, l.scroll_up.row0, l.scroll_up.column1));
    EXPECT_EQ(l.scroll_up.row0, l.scroll_column.row0);
    EXPECT_EQ(l.scroll_down.row1, l.scroll_column.row1);
    EXPECT_FALSE(overlap(l.picture_list, l.scroll_column));
}

}  // namespace
