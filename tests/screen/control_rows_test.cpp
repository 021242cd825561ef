// The control rows: one row for each control, the mode buttons one for each
// row of the display-mode table, and faces that paint only their own cells,
// so that the panel drawn in the rows' order is the panel whatever the order.
#include "core/settings.h"
#include "machine_fixture.h"
#include "platform/winlib.h"
#include "screen/control_layout.h"
#include "screen/control_rows.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

namespace {

using Cell = std::pair<int, int>;

bool overlap(const CellRect& a, const CellRect& b)
{
    return a.row0 <= b.row1 && b.row0 <= a.row1 && a.column0 <= b.column1 && b.column0 <= a.column1;
}

std::string where(const ControlRow& row)
{
    return "control at " + std::to_string(row.rect->row0) + ", " + std::to_string(row.rect->column0);
}

TEST(ControlRows, OneRowForEachControlAndNoTwoOverlap)
{
    const ControlLayout& l = control_layout;
    std::set<const CellRect*> expected = {&l.picture_path, &l.picture_list, &l.scroll_up,  &l.scroll_down,
                                          &l.typed_name,   &l.output_name,  &l.expanded_vga, &l.output_type,
                                          &l.brightness,   &l.shuffle,      &l.pattern,    &l.diffusion,
                                          &l.palette_option, &l.zoom,       &l.spot_meter, &l.crop,
                                          &l.grab,         &l.go,           &l.shell,      &l.help,
                                          &l.exit};
    for (const CellRect& button : l.mode_buttons) expected.insert(&button);

    std::set<const CellRect*> seen;
    for (const ControlRow& row : control_rows()) {
        EXPECT_TRUE(seen.insert(row.rect).second) << where(row) << " has two rows";
        const bool mode_button = row.rect >= &l.mode_buttons.front() && row.rect <= &l.mode_buttons.back();
        EXPECT_EQ(row.mode, mode_button ? int(row.rect - &l.mode_buttons.front()) : -1) << where(row);
        EXPECT_NE(row.handler, nullptr) << where(row);
    }
    EXPECT_EQ(seen, expected);

    // So the first row holding a click is the only one.
    const auto rows = control_rows();
    for (size_t a = 0; a < rows.size(); ++a)
        for (size_t b = a + 1; b < rows.size(); ++b)
            EXPECT_FALSE(overlap(*rows[a].rect, *rows[b].rect)) << where(rows[a]) << " and " << where(rows[b]);
}

struct ControlFaces : MachineTest {
    void SetUp() override
    {
        MachineTest::SetUp();
        win_set_text_mode(3);
    }

    // The cells `row`'s face paints on a screen of red on green blanks.
    static std::set<Cell> painted_by(const ControlRow& row)
    {
        win_clear(RED, GREEN);
        row.face(row.mode);
        std::set<Cell> cells;
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) {
                TextCell cell = win_read_cell(r, c);
                if (cell.character != ' ' || cell.attribute != (GREEN << 4 | RED)) cells.insert({r, c});
            }
        return cells;
    }
};

// In every mode, with every chip and palette option, with the spot meter
// and the crop on and off: no two faces paint a cell in common, and each
// paints its control's first cell, where the pointer is put back.
TEST_F(ControlFaces, PaintOnlyCellsOfTheirOwn)
{
    std::map<const ControlRow*, std::set<Cell>> painted;
    for (int mode = 0; mode < DISPLAY_MODES; ++mode)
        for (int chip = 0; chip < CHIPS; ++chip)
            for (int option = 0; option < COLOR_OPTIONS; ++option)
                for (int16_t on : {int16_t(0), TRUE_FLAG}) {
                    settings.display_mode = DisplayMode(mode);
                    settings.expanded_vga = Chip(chip);
                    set_color_option(ColorOption(option));
                    run_state.spot_meter_on = on;
                    run_state.crop_on = on;
                    for (const ControlRow& row : control_rows())
                        if (row.face) painted[&row].merge(painted_by(row));
                }

    ASSERT_EQ(painted.size(), control_rows().size() - 6) << "the six fields alone have no face";
    for (const auto& [row, cells] : painted) {
        EXPECT_TRUE(cells.contains({row->rect->row0, row->rect->column0})) << where(*row);
        for (const auto& [other, other_cells] : painted) {
            if (other <= row) continue;
            for (const Cell& cell : cells)
                EXPECT_FALSE(other_cells.contains(cell))
                    << where(*row) << " and " << where(*other) << " both paint " << cell.first << ", " << cell.second;
        }
    }
}

}  // namespace
