// Rows without brightness adjustment, diffusion or line art take loops of
// their own. Whatever the mode, palette and source, those loops must draw
// exactly what the loops every other row takes draw.
#include "convert/converter.h"
#include "convert/views.h"

#include "board/card_check.h"
#include "convert/colour_reduction.h"
#include "convert_fixture.h"
#include "core/settings.h"
#include "display/display_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Drawn {
    int16_t result = 0, row = 0, column = 0;
    std::vector<int16_t> pixels;
};

Drawn convert_and_read_screen(bool plain_loops)
{
    plain_row_loops = plain_loops;
    Drawn drawn;
    testing::internal::CaptureStdout();
    drawn.result = convert();
    testing::internal::GetCapturedStdout();
    drawn.row = last_result.next_row;
    drawn.column = last_result.drawn_columns;
    for (int y = 0; y <= screen_max_y; ++y)
        for (int x = 0; x <= screen_max_x; ++x) drawn.pixels.push_back(get_pixel(int16_t(x), int16_t(y)));
    plain_row_loops = true;
    return drawn;
}

struct Source {
    const char* name;
    bool file;          // a TARGA file through the reader, else the board's frame buffer
    int width, height;  // of the file picture
};

struct PlainRows : DriveTest {
    void use(const Source& source)
    {
        const Picture picture = resample(photograph(), source.width, source.height);
        if (source.file)
            open_file_picture("PLAIN", picture);
        else
            put_board_picture(picture);
        settings.diffusion_adjustment = 0;
        set_bright_adjustment(0);
        settings.pattern = 0;
    }
};

TEST_F(PlainRows, DrawTheSameAsTheGeneralLoops)
{
    // File pictures exercise the reader's held rows: a width whose last
    // blocks straddle the right edge, and one wider than the frame.
    const Source sources[] = {
        {"board", false, 512, 486},
        {"file 301 x 207", true, 301, 207},
        {"file 700 x 520", true, 700, 520},
    };
    const int16_t options[] = {0, 1, 2};   // optimised, default, 64 greys
    for (const Source& source : sources) {
        use(source);
        for (int16_t mode = 0; mode < DISPLAY_MODES; ++mode)
            for (int16_t option : options) {
                settings.display_mode = DisplayMode(mode);
                set_color_option(ColorOption(option));
                const Drawn general = convert_and_read_screen(false);
                const Drawn plain = convert_and_read_screen(true);
                const std::string what = std::string(source.name) + ", mode " + std::to_string(mode) +
                                         ", option " + std::to_string(option);
                EXPECT_EQ(plain.result, general.result) << what;
                EXPECT_EQ(plain.row, general.row) << what;
                EXPECT_EQ(plain.column, general.column) << what;
                EXPECT_TRUE(plain.pixels == general.pixels) << what;
                EXPECT_NE(std::adjacent_find(plain.pixels.begin(), plain.pixels.end(), std::not_equal_to<>()),
                          plain.pixels.end())
                    << what << ": the picture is drawn";
            }
    }
}

TEST_F(PlainRows, DrawTheSameAsTheGeneralLoopsInEveryView)
{
    // The plain rows place whole periods of grid columns at a time where the
    // reader holds them: a crop whose first column is odd starts a row in
    // the middle of a period, the screen-resolution zoom and the postage
    // stamp read other source columns, and a picture narrower than the
    // frame ends its held columns within a row.
    struct View {
        const char* name;
        int16_t zoom_mode;
        int16_t first_column, first_row;   // of the crop rectangle
    };
    const View views[] = {
        {"crop from column 37", ZOOM_MODE_ZOOM, 37, 11},
        {"screen resolution", ZOOM_MODE_SCREEN_RES, 0, 0},
        {"postage stamp", ZOOM_MODE_POSTAGE_STAMP, 0, 0},
    };
    const Source sources[] = {
        {"file 301 x 207", true, 301, 207},
        {"file 700 x 520", true, 700, 520},
    };
    for (const Source& source : sources)
        for (const View& view : views)
            for (int16_t mode = 0; mode < DISPLAY_MODES; ++mode) {
                use(source);
                settings.zoom_mode = view.zoom_mode;
                zoom_rect.first_column = view.first_column;
                zoom_rect.first_row = view.first_row;
                settings.display_mode = DisplayMode(mode);
                set_color_option(ColorOption(1));
                const Drawn general = convert_and_read_screen(false);
                const Drawn plain = convert_and_read_screen(true);
                const std::string what = std::string(source.name) + ", " + view.name + ", mode " + std::to_string(mode);
                EXPECT_EQ(plain.result, general.result) << what;
                EXPECT_EQ(plain.row, general.row) << what;
                EXPECT_EQ(plain.column, general.column) << what;
                EXPECT_TRUE(plain.pixels == general.pixels) << what;
            }
}

TEST_F(PlainRows, AreTakenOnlyWithoutAdjustmentsOrLineArt)
{
    // With any of the three set, both loops are the general one: the
    // drawings must still match, and differ from the plain drawing.
    use({"file 301 x 207", true, 301, 207});
    settings.display_mode = DisplayMode(9);
    set_color_option(ColorOption(1));
    const Drawn plain = convert_and_read_screen(true);
    struct Setting {
        const char* name;
        void (*apply)();
    };
    const Setting cases[] = {
        {"brightness", [] { set_bright_adjustment(4); }},
        {"diffusion", [] { settings.diffusion_adjustment = 10; }},
        {"line art", [] { settings.pattern = 1; }},
    };
    for (const Setting& c : cases) {
        use({"file 301 x 207", true, 301, 207});
        settings.display_mode = DisplayMode(9);
        set_color_option(ColorOption(1));
        c.apply();
        const Drawn general = convert_and_read_screen(false);
        const Drawn fast = convert_and_read_screen(true);
        EXPECT_TRUE(fast.pixels == general.pixels) << c.name;
        EXPECT_FALSE(fast.pixels == plain.pixels) << c.name << " changes the drawing";
    }
}

}  // namespace
