// The source columns a row walk reads are those of the conversion at hand:
// a conversion after another at a different scale or window draws what it
// draws on a machine that has done nothing before.
#include "convert/converter.h"

#include "board/card_check.h"
#include "convert/views.h"
#include "convert_fixture.h"
#include "core/settings.h"
#include "display/display_modes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each source column its own grey: the screen shows which columns were read.
uint16_t column_grey(int x, int)
{
    const int level = (x * 7) & 31;
    return uint16_t(level * 0x421);
}

// A zoom mode and the first column of the zoom rectangle.
struct Setting {
    const char* name;
    int16_t zoom_mode;
    int16_t zoom_first_column;
    void apply() const
    {
        settings.zoom_mode = zoom_mode;
        zoom_rect.first_column = zoom_first_column;
    }
};

void start(int16_t mode)
{
    whole_frame_views();
    put_board_words(column_grey);
    settings.display_mode = DisplayMode(mode);
    set_color_option(ColorOption(1));
    settings.diffusion_adjustment = 0;
    aspect_thinning = 0;
}

std::vector<int16_t> screen()
{
    std::vector<int16_t> pixels;
    for (int y = 0; y <= screen_max_y; ++y)
        for (int x = 0; x <= screen_max_x; ++x) pixels.push_back(get_pixel(int16_t(x), int16_t(y)));
    return pixels;
}

TEST(ColumnSources, EachConversionReadsTheColumnsOfItsOwnScaleAndWindow)
{
    const Setting settings_in_turn[] = {
        {"whole frame", 0, 0},
        {"postage stamp", 2, 0},
        {"right half", 1, 256},
        {"whole frame again", 0, 0},
    };
    for (int16_t mode : {5, 9}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        // One machine converts in every setting in turn; a fresh one for each setting alone.
        fresh_machine();
        start(mode);
        std::vector<std::vector<int16_t>> in_turn;
        for (const Setting& s : settings_in_turn) {
            s.apply();
            ASSERT_EQ(convert(), 0) << s.name;
            in_turn.push_back(screen());
        }
        for (size_t i = 0; i < std::size(settings_in_turn); ++i) {
            SCOPED_TRACE(settings_in_turn[i].name);
            fresh_machine();
            start(mode);
            settings_in_turn[i].apply();
            ASSERT_EQ(convert(), 0);
            EXPECT_EQ(screen(), in_turn[i]);
        }
    }
}

}  // namespace
