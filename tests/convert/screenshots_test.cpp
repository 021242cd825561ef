// End to end on the machine: a photograph in the board's frame buffer,
// converted in every display mode with the palette options and patterns a
// user picks, then looked at as the monitor shows it. Every screen must
// resemble the photograph; a few are kept as golden screenshots and compared
// pixel for pixel.
//
// PAVO_SCREENSHOT_DIR=DIR writes every screen as a PNG for a person to look
// at; PAVO_UPDATE_GOLDEN=1 rewrites the golden screenshots.
#include "convert/converter.h"

#include "board/card_check.h"
#include "convert_fixture.h"
#include "core/settings.h"
#include "display/display_modes.h"
#include "platform/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Checks whole conversions by how the screen looks. Each row of LOOKS becomes one test: the
// photograph goes into the frame buffer, is converted with the row's settings, and is rendered as
// the monitor shows it. Screen and source are then reduced to the same grid of block means, which
// hides dithering and the difference in size. The brightness pattern is compared in every row,
// colours only where the row asks for it, and exact pixels where it names a golden file.
struct Look {
    int16_t mode;
    int16_t color_option;
    int16_t pattern;
    int16_t diffusion;
    // Also the test's name and the PNG's file name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    bool colour;      // the screen's colours follow the photograph's
    // Null when resemblance alone is checked.
    const char* golden;
};

const Look LOOKS[] = {
    {0, 1, 0, 0, "m0_cga4_dithered", false, nullptr},
    {0, 1, 1, 0, "m0_cga4_lineart", false, nullptr},
    {1, 1, 0, 0, "m1_cga2_dithered", false, nullptr},
    {1, 1, 1, 0, "m1_cga2_lineart", false, nullptr},
    {2, 1, 0, 0, "m2_ega320", true, nullptr},
    {2, 1, 1, 0, "m2_ega320_lineart", false, nullptr},
    {3, 1, 0, 0, "m3_ega640x200", true, "golden_m3_ega640x200.png"},
    {3, 1, 0, 6, "m3_ega640x200_diffused", true, nullptr},
    {4, 0, 0, 0, "m4_ega640x350_optimised", true, nullptr},
    {4, 1, 0, 4, "m4_ega640x350_default_diffused", true, nullptr},
    {4, 1, 1, 0, "m4_ega640x350_lineart", false, nullptr},
    {5, 0, 0, 0, "m5_vga320_optimised", true, "golden_m5_vga320_optimised.png"},
    {5, 1, 0, 0, "m5_vga320_default", true, nullptr},
    {5, 2, 0, 0, "m5_vga320_64greys", false, nullptr},
    {5, 3, 0, 0, "m5_vga320_16greys", false, nullptr},
    {6, 0, 0, 0, "m6_vga640x480x16_optimised", true, nullptr},
    {6, 0, 0, 10, "m6_vga640x480x16_optimised_diffused", true, nullptr},
    {6, 1, 0, 0, "m6_vga640x480x16_default", true, nullptr},
    {6, 3, 0, 0, "m6_vga640x480x16_16greys", false, nullptr},
    {6, 1, 1, 0, "m6_vga640x480x16_lineart", true, nullptr},
    {7, 0, 0, 0, "m7_svga640x400_optimised", true, nullptr},
    {7, 2, 0, 0, "m7_svga640x400_64greys", false, nullptr},
    {8, 0, 0, 3, "m8_svga640x480_optimised", true, nullptr},
    {8, 3, 0, 0, "m8_svga640x480_16greys", false, nullptr},
    {9, 0, 0, 0, "m9_svga800x600_optimised", true, nullptr},
    {9, 1, 0, 0, "m9_svga800x600_default", true, nullptr},
    {9, 1, 1, 0, "m9_svga800x600_lineart", true, nullptr},
    {10, 1, 0, 0, "m10_hercules", false, "golden_m10_hercules.png"},
    {10, 1, 1, 0, "m10_hercules_lineart", false, nullptr},
};

// Block means of an image, `columns` x `rows` blocks, per channel.
std::vector<double> block_means(const RgbImage& image, int columns, int rows)
{
    // Channel c of block (bx, by) is at (by * columns + bx) * 3 + c.
    std::vector<double> means(size_t(columns) * rows * 3, 0.0);
    for (int by = 0; by < rows; ++by)
        for (int bx = 0; bx < columns; ++bx) {
            // Multiplying before dividing lets a block end where the next begins, with no gap or
            // overlap. A width of 720 in 32 columns gives 0 to 22, then 22 to 45. The image needs
            // at least one pixel per block, or n below is 0.
            const int x0 = bx * image.width / columns, x1 = (bx + 1) * image.width / columns;
            const int y0 = by * image.height / rows, y1 = (by + 1) * image.height / rows;
            double sum[3] = {0, 0, 0};
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    for (int c = 0; c < 3; ++c) sum[c] += image.pixel(x, y)[c];
            const double n = double(x1 - x0) * (y1 - y0);
            for (int c = 0; c < 3; ++c) means[(size_t(by) * columns + bx) * 3 + c] = sum[c] / n;
        }
    return means;
}

RgbImage as_image(const Picture& p)
{
    RgbImage image;
    image.width = p.width;
    image.height = p.height;
    for (const Rgb& c : p.pixels) image.rgb.insert(image.rgb.end(), {c.r, c.g, c.b});
    return image;
}

// The index i counts blocks, not elements of m. The weights add up to 1, so a grey keeps its
// level.
double luminance(const std::vector<double>& m, size_t i)
{
    return 0.299 * m[3 * i] + 0.587 * m[3 * i + 1] + 0.114 * m[3 * i + 2];
}

// Pearson correlation of the block luminances: a screen that is evenly lighter or has more
// contrast still scores 1. Both lists must come from the same grid. An all-black screen has no
// spread, so the result is 0 / 0, a NaN, which fails the test's greater-than check.
double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t n = a.size() / 3;
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) ma += luminance(a, i), mb += luminance(b, i);
    ma /= n;
    mb /= n;
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < n; ++i) {
        const double da = luminance(a, i) - ma, db = luminance(b, i) - mb;
        sab += da * db;
        saa += da * da;
        sbb += db * db;
    }
    return sab / std::sqrt(saa * sbb);
}

// Sees the shifts in level and tint that the correlation ignores. Absolute values keep opposite
// errors from cancelling: 10, -20 and 30 average 20.
double mean_colour_difference(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::fabs(a[i] - b[i]);
    return sum / a.size();
}

// The sizes are compared too, since a 2 x 3 and a 3 x 2 image can hold the same bytes.
bool same_pixels(const RgbImage& a, const RgbImage& b)
{
    return a.width == b.width && a.height == b.height && a.rgb == b.rgb;
}

struct Screenshots : MachineTest, testing::WithParamInterface<Look> {};

TEST_P(Screenshots, ScreenResemblesThePhotograph)
{
    const Look& look = GetParam();
    const Picture frame_picture = resample(photograph(), 512, 486);
    put_board_picture(frame_picture);
    settings.display_mode = DisplayMode(look.mode);
    set_color_option(ColorOption(look.color_option));
    settings.pattern = look.pattern;
    settings.diffusion_adjustment = look.diffusion;
    testing::internal::CaptureStdout();
    const int16_t result = convert();
    testing::internal::GetCapturedStdout();
    // Asserted only after the capture has ended, so a failure does not leave the standard output
    // captured.
    ASSERT_EQ(result, 0);
    const RgbImage screen = render_display();
    // Mode 10 is rendered 720 wide whatever screen_max_x says.
    ASSERT_EQ(screen.width, look.mode == 10 ? 720 : screen_max_x + 1);

    // Written before the comparisons, so a screen that fails them can still be looked at.
    if (const char* dir = std::getenv("PAVO_SCREENSHOT_DIR"))
        write_png((std::string(dir) + "/" + look.name + ".png").c_str(), screen);

    // The whole frame fills the screen: compare 32 x 24 block means.
    const auto shown = block_means(screen, 32, 24);
    const auto wanted = block_means(as_image(frame_picture), 32, 24);
    EXPECT_GT(correlation(shown, wanted), look.pattern == 1 ? 0.75 : 0.9) << look.name;
    // The EGA colours of the search (levels 0, 16, 32, 48) show brighter
    // (0, 21, 42, 63), so the EGA modes come out lighter than the photograph.
    const double allowed = look.pattern == 1 ? 40.0 : (look.mode <= 4 ? 35.0 : 20.0);
    // Line art is tested before the mode: mode 9 with pattern 1 may differ by 40, mode 3 without
    // it by 35, mode 5 by 20.
    if (look.colour) {
        EXPECT_LT(mean_colour_difference(shown, wanted), allowed) << look.name;
    }

    if (look.golden) {
        const std::string path = std::string(PAVO_TEST_DATA) + "/convert/" + look.golden;
        // An update writes first and then goes through the same comparison, which checks that the
        // PNG reads back unchanged.
        if (std::getenv("PAVO_UPDATE_GOLDEN")) write_png(path.c_str(), screen);
        const Picture kept = load_png(path);
        EXPECT_TRUE(same_pixels(screen, as_image(kept))) << look.golden << " differs from this conversion";
    }
}

INSTANTIATE_TEST_SUITE_P(AllModes, Screenshots, testing::ValuesIn(LOOKS),
                         [](const testing::TestParamInfo<Look>& info) { return std::string(info.param.name); });

}  // namespace
