// The view rectangles and scales: loading, previews, zoom modes, crop and
// spot meter, and the window arithmetic of a conversion.
#include "convert/views.h"

#include "board/card_check.h"
#include "convert/converter.h"
#include "convert_fixture.h"
#include "core/settings.h"
#include "display/display_modes.h"

#include <gtest/gtest.h>

namespace {

// Checks how the shared view rectangles and scales carry a picture from source to screen. Each
// test starts from the whole board frame, then sets up a picture with file_picture or a plain
// black screen with convert_black, changes a rectangle or zoom mode, and usually runs convert. The
// results are read back from the same globals, mainly draw_window, sample_window and draw_scale,
// so the changes must come before convert. The last tests call the rectangle operations directly.
struct Views : DriveTest {
    void SetUp() override
    {
        DriveTest::SetUp();
        whole_frame_views();
    }
    // The file-picture sequence of the picture loader for a width x height picture.
    static void file_picture(int16_t width, int16_t height)
    {
        // Both scales must start at 1.0: a picture that fits the frame skips the preview step
        // below and ends with this value.
        view_scale = draw_scale = 1.0;
        reset_views();
        source_window = ViewRect{0, 0, int16_t(width - 1), int16_t(height - 1)};
        fit_view_rect();
        reset_draw_windows();
        // One side over the limit is enough: 640 x 480 is previewed for its width alone, 400 x 972
        // for its height.
        if (width > 512 || height > 486) fit_preview();
        source_window.first_column = source_window.first_row = 0;
        // Repeated because the draw and sample windows are copies of source_window, whose origin
        // has just been set.
        reset_draw_windows();
        recompute_views();
        run_state.board_active = 0;   // no file open: every pixel black
    }
    // The driver's window arithmetic, on a screen that needs no picture.
    static void convert_black()
    {
        settings.display_mode = DisplayMode(1);
        set_color_option(ColorOption(1));
        put_board_words([](int, int) { return uint16_t(0); });
    }
};

TEST_F(Views, BoardPictureCoversTheWholeFrame)
{
    const ViewRect frame{0, 0, 511, 485};
    for (const ViewRect* r : {&source_window, &view_rect, &zoom_rect, &meter_rect, &draw_window, &sample_window})
        EXPECT_EQ(*r, frame);
    EXPECT_EQ(view_scale, 1.0);
    EXPECT_EQ(draw_scale, 1.0);
}

TEST_F(Views, ZoomAndScreenResDrawTheSameBoardPicture)
{
    // Both zoom modes must agree here, since a source that fills the frame gives 511 / 511 = 1.0,
    // the same as screen resolution.
    for (int16_t zoom : {0, 1}) {
        settings.zoom_mode = zoom;
        settings.display_mode = DisplayMode(5);
        set_color_option(ColorOption(1));
        whole_frame_views();
        run_state.board_active = TRUE_FLAG;
        convert();
        EXPECT_EQ(draw_window, (ViewRect{0, 0, 511, 485})) << zoom;
        EXPECT_EQ(draw_scale, 1.0) << zoom;
    }
}

TEST_F(Views, LargePicturePreviewed)
{
    file_picture(640, 480);
    EXPECT_EQ(source_window, (ViewRect{0, 0, 639, 479}));
    // The larger ratio wins: columns give 639 / 511 = 1.25, rows only 479 / 485 = 0.99. The last
    // row then becomes 479 / 1.25, cut to 383.
    EXPECT_DOUBLE_EQ(view_scale, 639.0 / 511.0);
    EXPECT_EQ(view_rect.last_column, 511);
    EXPECT_EQ(view_rect.last_row, 383);
    EXPECT_EQ(zoom_rect, view_rect);
    EXPECT_EQ(meter_rect, view_rect);
    EXPECT_EQ(draw_scale, view_scale);
    EXPECT_TRUE(run_state.preview_mode);
}

TEST_F(Views, TallPictureTakesItsScaleFromTheRows)
{
    file_picture(400, 972);
    // Rows give 971 / 485 = 2.002 against 399 / 511 = 0.78 for columns, so the last column is 399
    // / 2.002 = 199.3, cut to 199.
    EXPECT_DOUBLE_EQ(view_scale, 971.0 / 485.0);
    EXPECT_EQ(view_rect.last_row, 485);
    EXPECT_EQ(view_rect.last_column, 199);
}

TEST_F(Views, SmallPictureLiesOnTheFrameUnscaled)
{
    file_picture(300, 200);
    EXPECT_EQ(view_rect, (ViewRect{0, 0, 299, 199}));
    EXPECT_EQ(source_window, view_rect);
    EXPECT_EQ(view_scale, 1.0);
    EXPECT_FALSE(run_state.preview_mode);
}

TEST_F(Views, SmallPictureZoomedFillsTheWidthAndAtScreenResKeepsItsSize)
{
    open_file_picture("SMALL", solid_picture(300, 200, {255, 255, 255}));
    settings.display_mode = DisplayMode(5);
    set_color_option(ColorOption(1));
    settings.zoom_mode = 0;
    convert();
    EXPECT_EQ(draw_window, (ViewRect{0, 0, 299, 199}));
    // Below 1.0 the picture is enlarged. The width decides, as 299 / 511 = 0.585 exceeds 199 / 485
    // = 0.410.
    EXPECT_DOUBLE_EQ(draw_scale, 299.0 / 511.0);
    // The picture's width fills the screen (319 columns of cells and the extras).
    EXPECT_NE(get_pixel(318, 199), 0);
    EXPECT_EQ(get_pixel(319, 199), 0) << "no right-edge fill for a picture smaller than the frame";

    settings.zoom_mode = 1;
    convert();
    EXPECT_EQ(draw_scale, 1.0);
    // 300 frame columns of step 2 give 150 cells and 37 extra pixels.
    EXPECT_NE(get_pixel(186, 199), 0);
    // 150 + 37 = 187 pixels occupy columns 0 to 186, so this is the first column left black.
    EXPECT_EQ(get_pixel(187, 199), 0);
}

TEST_F(Views, CropIsStretchedOverTheFrame)
{
    convert_black();
    zoom_rect = ViewRect{100, 100, 355, 342};
    settings.zoom_mode = 0;
    convert();
    EXPECT_EQ(draw_window, (ViewRect{100, 100, 355, 342}));
    // The two ratios nearly tie, 0.49897 for rows and 0.49902 for columns; the larger keeps the
    // whole crop on the frame.
    EXPECT_DOUBLE_EQ(draw_scale, std::max(242.0 / 485.0, 255.0 / 511.0));
    // zoom_rect was set directly, without meter_follows_zoom, so meter_rect still covers the whole
    // frame.
    EXPECT_EQ(sample_window, (ViewRect{0, 0, 511, 485})) << "the meter follows the view";
    EXPECT_EQ(source_x(0), 100);
    EXPECT_EQ(source_x(511), 100 + int(511 * draw_scale));
}

TEST_F(Views, SpotMeterMovesOnlyTheSampleWindow)
{
    convert_black();
    meter_rect = ViewRect{10, 20, 110, 220};
    convert();
    EXPECT_EQ(draw_window, (ViewRect{0, 0, 511, 485}));
    EXPECT_EQ(sample_window, (ViewRect{10, 20, 110, 220}));
}

TEST_F(Views, SpotMeterOnAPreviewIsScaledIntoTheSource)
{
    file_picture(1022, 486);   // view_scale 1021 / 511
    meter_rect = ViewRect{100, 10, 200, 20};
    settings.display_mode = DisplayMode(1);
    set_color_option(ColorOption(1));
    convert();
    // Products are truncated, not rounded: 100 * 1.998 = 199.8 gives 199, and row 10 gives 19.
    EXPECT_EQ(sample_window.first_column, int(100 * 1021.0 / 511.0));
    EXPECT_EQ(sample_window.last_column, int(200 * 1021.0 / 511.0));
    EXPECT_EQ(sample_window.first_row, int(10 * 1021.0 / 511.0));
}

TEST_F(Views, PostageStampDividesTheZoomScale)
{
    convert_black();
    settings.zoom_mode = 2;
    convert();
    EXPECT_DOUBLE_EQ(draw_scale, 5.0);
    postage_stamp_scale = 0.5;
    convert();
    // The divisor is postage_stamp_scale, so a smaller value gives a larger step: 1.0 / 0.5 = 2.0.
    EXPECT_DOUBLE_EQ(draw_scale, 2.0);
}

TEST_F(Views, ZoomRectangleBeyondTheSourceIsHeldToIt)
{
    file_picture(300, 200);
    zoom_rect = ViewRect{50, 40, 400, 300};
    settings.display_mode = DisplayMode(1);
    set_color_option(ColorOption(1));
    convert();
    // Only the far corner is cut back, 400 to 299 and 300 to 199; the near corner stays at 50, 40.
    EXPECT_EQ(draw_window, (ViewRect{50, 40, 299, 199}));
}

TEST_F(Views, FrameWithoutExtentKeepsTheScale)
{
    convert_black();
    // A value other than the usual 1.0 shows that draw_scale is taken from view_scale when the
    // frame has no rows to divide by.
    view_scale = 1.5;
    frame_extent.last_row = 0;
    settings.zoom_mode = 0;
    convert();
    EXPECT_EQ(draw_scale, 1.5);
}

TEST_F(Views, Operations)
{
    // Six different rectangles, so that a copy taken from the wrong one cannot pass.
    source_window = ViewRect{0, 0, 99, 99};
    view_rect = ViewRect{1, 1, 50, 50};
    zoom_rect = ViewRect{2, 2, 40, 40};
    meter_rect = ViewRect{3, 3, 30, 30};
    draw_window = ViewRect{4, 4, 20, 20};
    sample_window = ViewRect{5, 5, 10, 10};

    meter_follows_zoom();
    EXPECT_EQ(meter_rect, zoom_rect);
    sample_follows_draw();
    EXPECT_EQ(sample_window, draw_window);

    // Moving the zoom again leaves meter_rect out of date, so the restore has to copy it anew.
    zoom_rect = ViewRect{7, 7, 8, 8};
    restore_view_windows();
    EXPECT_EQ(meter_rect, zoom_rect);
    EXPECT_EQ(sample_window, draw_window);

    reset_crop_window();
    EXPECT_EQ(draw_window, source_window);
    EXPECT_EQ(zoom_rect, view_rect);

    reset_draw_windows();
    EXPECT_EQ(draw_window, source_window);
    EXPECT_EQ(sample_window, source_window);

    source_is_frame();
    EXPECT_EQ(source_window, frame_extent);
    recompute_views();
    EXPECT_EQ(view_rect, frame_extent);
    EXPECT_EQ(zoom_rect, frame_extent);
    EXPECT_EQ(meter_rect, frame_extent);
}

TEST_F(Views, SortCornersInEveryRectangle)
{
    ViewRect* all[] = {&source_window, &view_rect, &zoom_rect, &meter_rect, &draw_window, &sample_window};
    // Here only the columns are reversed, and in zoom_rect below only the rows: each axis is
    // sorted on its own.
    for (ViewRect* r : all) *r = ViewRect{300, 50, 100, 250};
    zoom_rect = ViewRect{10, 400, 20, 30};
    sort_view_corners();
    EXPECT_EQ(source_window, (ViewRect{100, 50, 300, 250}));
    EXPECT_EQ(sample_window, (ViewRect{100, 50, 300, 250}));
    EXPECT_EQ(zoom_rect, (ViewRect{10, 30, 20, 400}));
}

TEST_F(Views, OnePixelWideSourceDoesNotBreakTheScale)
{
    source_window = ViewRect{0, 0, 0, 485};
    fit_preview();   // 0 / 511 < 485 / 485: the rows decide
    EXPECT_DOUBLE_EQ(view_scale, 1.0);
    // The extent is 0 but the last column is 5, so dividing by the zero scale gives infinity for
    // the column and 0 / 0 for the row.
    source_window = ViewRect{5, 0, 5, 0};
    frame_extent = ViewRect{0, 0, 511, 485};
    fit_preview();   // both extents 0: the scale is 0
    EXPECT_EQ(view_scale, 0.0);
    EXPECT_EQ(view_rect.last_column, 32767) << "held at the end of the range, not undefined";
    EXPECT_EQ(view_rect.last_row, 0) << "0 / 0 is not a number: 0";
}

}  // namespace
