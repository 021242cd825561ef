// A test pattern drawn with put_pixel in every display mode, rendered as the
// monitor shows it. The rendered pixels are checked against the colour
// registers; with PAVO_SCREENSHOTS=DIR the pictures are also written to DIR
// as PNG files for a person to look at (tools/screenshots does that).
#include "machine_fixture.h"

#include "core/settings.h"
#include "display/display_modes.h"
#include "display/palette.h"
#include "platform/bios.h"
#include "platform/gfxlib.h"
#include "platform/render.h"
#include "platform/video.h"

#include <cstdlib>
#include <string>

namespace {

using Rgb = std::array<uint8_t, 3>;

// Bars of every colour in the top half, diagonal stripes below, a border and
// a diagonal in the last colour.
int pattern(int x, int y, int width, int height, int colours)
{
    const int last = colours - 1;
    if (x == 0 || y == 0 || x == width - 1 || y == height - 1) return last;
    // Tests the diagonal by cross-multiplying, without division: at 640x480 the point (4, 3) is on
    // it, as 4 * 480 = 3 * 640.
    if (x * height == y * width) return last;
    if (y < height / 2) {
        // A grid of 16 by 16 fields, one for each colour. The top half gives rows 0 to 15, since y
        // * 32 / height stays below 16, and the last field is 15 * 16 + 15 = 255. Multiplying
        // before dividing keeps the integer result from collapsing to 0.
        if (colours == 256) return (y * 32 / height) * 16 + x * 16 / width;
        return x * colours / width;
    }
    if (colours == 2) return ((x / 8) + (y / 8)) & 1;
    return ((x + y) / 8) % colours;
}

// Apart from mode 10, which has two fixed colours, the answer comes from the registers as they
// stand at the call, so it must be asked while the tested mode is still set. With 256 colours the
// pixel value is itself the register number, and the 6-bit parts are widened to 8 bits.
Rgb expected_colour(int16_t mode, int value)
{
    if (mode == 10) return value ? Rgb{102, 255, 102} : Rgb{0, 0, 0};
    if (mode_row(DisplayMode(mode)).colours == 256) {
        auto e = vga_dac_entry(value);
        return {dac_to_8bit(e[0]), dac_to_8bit(e[1]), dac_to_8bit(e[2])};
    }
    return vga_colour_of_pixel(uint8_t(value));
}

const char* screenshot_directory()
{
    const char* d = std::getenv("PAVO_SCREENSHOTS");
    // An empty variable counts as unset, so no picture is written to a path that starts at the
    // root.
    return d && *d ? d : nullptr;
}

void save(const RgbImage& image, const std::string& name)
{
    if (const char* dir = screenshot_directory()) {
        std::string path = std::string(dir) + "/" + name + ".png";
        // EXPECT and not ASSERT: a picture that can't be written fails the test, but the remaining
        // modes are still drawn.
        EXPECT_TRUE(write_png(path.c_str(), image)) << path;
    }
}

}  // namespace

TEST_F(MachineTest, TestPatternInEveryModeRendersInTheRegistersColours)
{
    run_state.mouse_present = 0;
    struct Case {
        int16_t mode, chip;
        const char* name;
    };
    // Chip 2 has no row for mode 9, because the mode table marks 800x600 as lacking on Paradise.
    const Case cases[] = {
        {0, 0, "mode00_cga_320x200x4"},       {1, 0, "mode01_cga_640x200x2"},
        {2, 0, "mode02_ega_320x200x16"},      {3, 0, "mode03_ega_640x200x16"},
        {4, 0, "mode04_ega_640x350x16"},      {5, 0, "mode05_vga_320x200x256"},
        {6, 0, "mode06_vga_640x480x16"},      {7, 0, "mode07_video7_640x400x256"},
        {8, 0, "mode08_video7_640x480x256"},  {9, 0, "mode09_video7_800x600x256"},
        {7, 1, "mode07_tseng_640x400x256"},   {8, 1, "mode08_tseng_640x480x256"},
        {9, 1, "mode09_tseng_800x600x256"},   {7, 2, "mode07_paradise_640x400x256"},
        {8, 2, "mode08_paradise_640x480x256"}, {10, 0, "mode10_hercules_720x348x2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.display_mode = DisplayMode(c.mode);
        settings.expanded_vga = Chip(c.chip);
        ASSERT_EQ(set_display_mode(), 1);
        if (c.mode == 6) set_default_palette();
        // The maxima are the last coordinates, hence the + 1. They belong to the mode just set, so
        // they are read after set_display_mode.
        const int w = screen_max_x + 1, h = screen_max_y + 1, n = mode_row(DisplayMode(c.mode)).colours;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) put_pixel(int16_t(x), int16_t(y), int16_t(pattern(x, y, w, h, n)));
        gfx_set_text_position(2, 3);
        gfx_out_text(c.name);
        RgbImage image = render_display();
        // Tseng's 640x400 is drawn on its 640x480 mode: the monitor shows the chip mode.
        const int shown_h = c.mode == 10 ? 348 : vga_current_mode().height;
        // The size is settled before any pixel is read. The pixel loop runs to h, the drawn
        // height, which can be less than shown_h.
        ASSERT_EQ(image.width, w);
        ASSERT_EQ(image.height, shown_h);
        // Below the text: every 7th pixel shows the colour its value selects.
        for (int y = 40; y < h; y += 7)
            for (int x = 0; x < w; x += 7) {
                // The step of 7 against stripes and squares 8 wide moves the sample by one place
                // each time, so it meets every offset within them.
                const uint8_t* p = image.pixel(x, y);
                ASSERT_EQ((Rgb{p[0], p[1], p[2]}), expected_colour(c.mode, pattern(x, y, w, h, n)))
                    << x << "," << y;
            }
        // Comes after the checks, and a failed ASSERT leaves the test, so a mode that fails them
        // leaves no picture.
        save(image, c.name);
    }
}

TEST_F(MachineTest, TextModesRenderTheirCells)
{
    struct Case {
        uint8_t mode;
        const char* name;
    };
    for (Case c : {Case{0x03, "text_mode03_colour"}, Case{0x02, "text_mode02"}, Case{0x07, "text_mode07_mono"}}) {
        SCOPED_TRACE(c.name);
        bios_set_video_mode(c.mode);
        const uint16_t segment = c.mode == 7 ? 0xB000 : 0xB800;
        for (int a = 0; a < 256; ++a) {
            // Eight rows of 32 characters in every second column: 255 lands in row 9, column 64,
            // at offset (9 * 80 + 64) * 2 = 1568, with its attribute in the byte after. In the
            // colour modes the code doubles as the attribute, which shows every attribute once.
            const int row = 2 + a / 32, column = 2 + (a % 32) * 2;
            mem_write8(segment, uint16_t((row * 80 + column) * 2), uint8_t(a));
            mem_write8(segment, uint16_t((row * 80 + column) * 2 + 1), c.mode == 7 ? 0x07 : uint8_t(a));
        }
        // The spaces after \xBB and \xDB are needed: a hex escape takes in every hex digit that
        // follows, and the b of "box" or the a of "and" would join it.
        const char* line = "\xC9\xCD\xCD PAVO Ver 1.83 \xCD\xCD\xBB  box \xB0\xB1\xB2\xDB and attributes";
        for (int i = 0; line[i]; ++i) {
            mem_write8(segment, uint16_t((12 * 80 + 2 + i) * 2), uint8_t(line[i]));
            mem_write8(segment, uint16_t((12 * 80 + 2 + i) * 2 + 1), c.mode == 7 ? 0x0F : 0x1E);
        }
        // Each attribute gets the letters a to h, in groups 10 columns apart, so the last group
        // fills columns 52 to 59.
        const uint8_t mono_attributes[] = {0x07, 0x0F, 0x70, 0x01, 0x09, 0x87};
        for (int i = 0; i < 6; ++i)
            for (int k = 0; k < 8; ++k) {
                mem_write8(segment, uint16_t((14 * 80 + 2 + i * 10 + k) * 2), uint8_t('a' + k));
                mem_write8(segment, uint16_t((14 * 80 + 2 + i * 10 + k) * 2 + 1), mono_attributes[i]);
            }
        bios_set_cursor_position(0, 16, 2);
        // This text goes through the BIOS, which writes at the cursor and moves it on, and not
        // straight into video memory like the rows above.
        for (const char* p = "C:\\PAVO>"; *p; ++p) bios_teletype(*p);
        RgbImage image = render_display();
        // 80 columns of 9 pixels and 25 rows of 16. Only the size is asserted; the cells
        // themselves are for the eye, in the saved picture.
        ASSERT_EQ(image.width, 720);
        ASSERT_EQ(image.height, 400);
        save(image, c.name);
    }
}
