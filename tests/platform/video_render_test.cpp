// The monitor pictures: rendered RGB against the DAC and attribute
// registers, text cells in the console font, the monochrome phosphor, and
// PNG screenshots read back with libpng.
#include "machine_fixture.h"

#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/render.h"
#include "platform/video.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <png.h>
#include <string>

namespace {

using Rgb = std::array<uint8_t, 3>;

// Copies the three bytes out, so the result stays valid when the picture is a temporary, as in
// at(render_vga(), 10, 10).
Rgb at(const RgbImage& image, int x, int y)
{
    const uint8_t* p = image.pixel(x, y);
    return {p[0], p[1], p[2]};
}

// Turns DAC levels of 0 to 63 into the bytes a picture should hold, so that tests can state
// colours as the DAC takes them; 63 becomes 255 and 31 becomes 125.
Rgb eight_bit(std::array<uint8_t, 3> dac) { return {dac_to_8bit(dac[0]), dac_to_8bit(dac[1]), dac_to_8bit(dac[2])}; }

// The index goes out first, then red, green and blue in that order through the one data port; the
// DAC counts the three writes itself.
void set_dac(uint8_t index, Rgb six)
{
    port_out8(0x3C8, index);
    for (uint8_t c : six) port_out8(0x3C9, c);
}

// Port 3C0h takes index and value in turn. Reading 3DAh first makes the next write an index;
// without it, the index could be taken as a value.
void set_attribute(uint8_t index, uint8_t value)
{
    (void)port_in8(0x3DA);
    port_out8(0x3C0, index);
    // The index was written with bit 5 clear, which cuts the palette off from the display, hence
    // the third write below.
    port_out8(0x3C0, value);
    port_out8(0x3C0, 0x20);    // palette address source on: the display runs
}

// Owns a new directory under /tmp for one test and removes it with its contents when the test's
// scope ends, also after a failed ASSERT.
struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        // A writable array, not a string literal pointer, because mkdtemp replaces the X's in
        // place.
        char pattern[] = "/tmp/pavo_render_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

bool read_png(const std::string& path, RgbImage& image)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    // libpng reports a read error by jumping back here with a non-zero result; the block is then
    // skipped, and the read struct and the file are still released below.
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_read_info(png, info);
        image.width = int(png_get_image_width(png, info));
        image.height = int(png_get_image_height(png, info));
        ok = png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8;
        image.rgb.resize(size_t(image.width) * image.height * 3);
        // Rows are stored one after another without padding, width * 3 bytes each, so the whole
        // buffer can be compared with a rendered picture's.
        for (int y = 0; y < image.height; ++y) png_read_row(png, &image.rgb[size_t(y) * image.width * 3], nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return ok;
}

}  // namespace

TEST_F(MachineTest, SixteenColourPixelsShowTheirAttributeRegistersDacEntry)
{
    bios_set_video_mode(0x12);
    bios_write_dot(10, 10, 9);
    // Dot value 9 selects attribute register 9, whose value 21h selects the DAC entry set next.
    // Neither step is the identity, so a renderer that skipped one would show another colour.
    set_attribute(9, 0x21);
    set_dac(0x21, {10, 20, 30});
    RgbImage image = render_vga();
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    EXPECT_EQ(at(image, 10, 10), eight_bit({10, 20, 30}));
    // The neighbouring dot was never written, so it takes the same path from value 0.
    EXPECT_EQ(at(image, 11, 10), eight_bit(vga_dac_entry(vga_attribute_register(0))));
    // Mode control bit 7: palette bits 5-4 come from colour select bits 1-0; bits 3-2 give DAC bits 7-6.
    set_attribute(0x10, 0x81);
    // 06h is 0110b: bits 1-0 are 10b and give 20h, bits 3-2 are 01b and give 40h. With the low
    // four bits of 21h that makes entry 61h.
    set_attribute(0x14, 0x06);
    set_dac(0x61, {40, 50, 60});                      // (21h & 0Fh) | 20h | 40h
    EXPECT_EQ(at(render_vga(), 10, 10), eight_bit({40, 50, 60}));
    // The lookup for a single pixel value has to follow the same register rules as the whole
    // picture.
    EXPECT_EQ(vga_colour_of_pixel(9), eight_bit({40, 50, 60}));
}

TEST_F(MachineTest, TwoHundredLineModesShowTheCgaMonitorColours)
{
    bios_set_video_mode(0x04);
    bios_write_dot(0, 0, 2);      // palette 1, colour 2: bright magenta
    // The opposite corner from the first dot, and on an odd line, which CGA memory keeps in a
    // different bank from the even ones.
    bios_write_dot(319, 199, 3);  // bright white
    RgbImage image = render_vga();
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    EXPECT_EQ(at(image, 0, 0), (Rgb{255, 85, 255}));
    EXPECT_EQ(at(image, 319, 199), (Rgb{255, 255, 255}));
    EXPECT_EQ(at(image, 1, 0), (Rgb{0, 0, 0}));

    bios_set_video_mode(0x06);
    bios_write_dot(639, 0, 1);
    image = render_vga();
    ASSERT_EQ(image.width, 640);
    EXPECT_EQ(at(image, 639, 0), (Rgb{255, 255, 255}));
    // One bit is one dot here, so the neighbour in the same byte must stay dark.
    EXPECT_EQ(at(image, 638, 0), (Rgb{0, 0, 0}));
}

TEST_F(MachineTest, TwoFiftySixColourPixelsShowTheirDacEntryThroughTheMask)
{
    for (uint8_t mode : {0x13, 0x30}) {
        SCOPED_TRACE(int(mode));
        bios_set_video_mode(mode);
        const VideoModeInfo& m = vga_current_mode();
        // The last dot of the screen; in the 800 x 600 mode 30h it lies far beyond the first 64 KB
        // of video memory.
        bios_write_dot(uint16_t(m.width - 1), uint16_t(m.height - 1), 200);
        set_dac(200, {63, 0, 31});
        RgbImage image = render_vga();
        ASSERT_EQ(image.width, m.width);
        EXPECT_EQ(at(image, m.width - 1, m.height - 1), (Rgb{255, 0, 125}));
        // The mask is ANDed with the dot's value before the DAC lookup: C8h & 0Fh = 08h.
        port_out8(0x3C6, 0x0F);           // pixel mask: 200 shows register 8
        EXPECT_EQ(at(render_vga(), m.width - 1, m.height - 1), eight_bit(vga_dac_entry(8)));
        // Opens the mask again, so the next mode's pass does not depend on the mode set doing it.
        port_out8(0x3C6, 0xFF);
    }
}

TEST_F(MachineTest, TextCellsAreDrawnInTheConsoleFontWithTheirColours)
{
    // Even offsets hold characters and odd ones attributes; a row is 160 bytes, so offset 160 is
    // row 1, column 0.
    mem_write8(0xB800, 0, 0xDB);          // full block: every dot foreground
    mem_write8(0xB800, 160, 0xB2);        // dense shade, outside C0h-DFh: the ninth dot is background
    mem_write8(0xB800, 161, 0x1E);
    mem_write8(0xB800, 1, 0x1E);          // yellow on blue
    mem_write8(0xB800, 2, ' ');
    mem_write8(0xB800, 3, 0x4F);          // white on red
    mem_write8(0xB800, 4, 0xC4);          // line drawing: the ninth dot repeats the eighth
    mem_write8(0xB800, 5, 0x07);
    // Bit 5 of the start line hides the cursor, which would otherwise add lit dots to a cell.
    bios_set_cursor_shape(0x20, 0);
    RgbImage image = render_vga();
    // 80 columns of 9 dots and 25 rows of 16 lines.
    ASSERT_EQ(image.width, 720);
    ASSERT_EQ(image.height, 400);
    const Rgb yellow = eight_bit(vga_dac_entry(vga_attribute_register(14)));
    const Rgb blue = eight_bit(vga_dac_entry(vga_attribute_register(1)));
    EXPECT_EQ(yellow, (Rgb{255, 255, 85}));
    EXPECT_EQ(blue, (Rgb{0, 0, 170}));
    EXPECT_EQ(at(image, 0, 0), yellow);
    EXPECT_EQ(at(image, 7, 15), yellow);
    EXPECT_EQ(at(image, 8, 0), yellow);           // DBh is a line-drawing code: its ninth dot joins the next cell
    EXPECT_EQ(at(image, 8, 16 + 3), blue);
    // Column 1 starts at x = 9. The cell holds a space, so only the background of 4Fh shows,
    // colour 4.
    EXPECT_EQ(at(image, 9 + 4, 8), (Rgb{170, 0, 0}));
    const uint8_t* glyph = cp437_glyphs(16) + 0xC4 * 16;
    // Looks up which line of the glyph holds the horizontal rule, so the test does not fix its
    // place in the font. The assertion stops the test if no line has all eight dots set.
    int line = 0;
    while (line < 16 && glyph[line] != 0xFF) ++line;
    ASSERT_LT(line, 16);
    // x = 26 is the ninth dot of column 2, which has no bit in the 8-dot glyph.
    EXPECT_EQ(at(image, 18 + 8, line), (Rgb{170, 170, 170}));
    EXPECT_EQ(at(image, 18 + 8, line == 0 ? 1 : 0), (Rgb{0, 0, 0}));
}

TEST_F(MachineTest, TheCursorIsDrawnOnItsScanLines)
{
    bios_set_cursor_position(0, 2, 3);
    bios_set_cursor_shape(6, 7);                   // emulated as lines 13-14 of 16
    RgbImage image = render_vga();
    EXPECT_EQ(at(image, 3 * 9 + 2, 2 * 16 + 13), (Rgb{170, 170, 170}));
    EXPECT_EQ(at(image, 3 * 9 + 2, 2 * 16 + 12), (Rgb{0, 0, 0}));
    RenderOptions dark;
    // Hides the cursor by a render option alone; the shape set in the BIOS is unchanged.
    dark.cursor_on = false;
    EXPECT_EQ(at(render_vga(dark), 3 * 9 + 2, 2 * 16 + 13), (Rgb{0, 0, 0}));
}

TEST_F(MachineTest, HerculesGraphicsShowsThePhosphor)
{
    bios_set_video_mode(0x07);
    // Port 3BFh must allow graphics before 3B8h can switch to it; in 0Ah, bit 1 selects graphics
    // and bit 3 turns the video on.
    port_out8(0x3BF, 0x01);
    port_out8(0x3B8, 0x0A);
    mem_write8(0xB000, 0x7E95, 0x01);             // (719, 347)
    mem_write8(0xB000, 0x0000, 0x80);             // (0, 0)
    RgbImage green = render_display();
    ASSERT_EQ(green.width, 720);
    ASSERT_EQ(green.height, 348);
    EXPECT_EQ(at(green, 719, 347), (Rgb{102, 255, 102}));
    EXPECT_EQ(at(green, 0, 0), (Rgb{102, 255, 102}));
    EXPECT_EQ(at(green, 1, 0), (Rgb{0, 0, 0}));
    RenderOptions amber;
    amber.phosphor = Phosphor::amber;
    EXPECT_EQ(at(render_display(amber), 719, 347), (Rgb{255, 176, 0}));
    port_out8(0x3B8, 0x02);                       // video off: a dark screen
    EXPECT_EQ(at(render_display(), 0, 0), (Rgb{0, 0, 0}));
}

TEST_F(MachineTest, MonochromeTextAttributes)
{
    bios_set_video_mode(0x07);
    // The cursor is hidden so that its lines cannot light dots in the cells checked.
    bios_set_cursor_shape(0x20, 0);
    // Character and attribute pairs for columns 0 to 4; each check below adds the column's start,
    // 9 dots a column.
    const uint8_t cells[][2] = {{0xDB, 0x07}, {0xDB, 0x0F}, {' ', 0x70}, {0xDB, 0x00}, {'_', 0x01}};
    for (int i = 0; i < 5; ++i) {
        mem_write8(0xB000, uint16_t(i * 2), cells[i][0]);
        mem_write8(0xB000, uint16_t(i * 2 + 1), cells[i][1]);
    }
    RgbImage image = render_display();
    ASSERT_EQ(image.width, 720);
    ASSERT_EQ(image.height, 400);
    EXPECT_EQ(at(image, 2, 2), (Rgb{0, 176, 0}));          // normal
    EXPECT_EQ(at(image, 9 + 2, 2), (Rgb{102, 255, 102}));  // bright
    EXPECT_EQ(at(image, 18 + 2, 2), (Rgb{0, 176, 0}));     // reverse: lit background
    EXPECT_EQ(at(image, 27 + 2, 2), (Rgb{0, 0, 0}));       // invisible
    EXPECT_EQ(at(image, 36 + 4, 15), (Rgb{0, 176, 0}));    // underline on the last line
}

TEST_F(MachineTest, ScreenshotsAreRgbPngFiles)
{
    bios_set_video_mode(0x13);
    // Dots of all 256 values, so the picture carries the colour of every DAC entry.
    for (int x = 0; x < 256; ++x) bios_write_dot(uint16_t(x), 7, uint8_t(x));
    RgbImage image = render_display();
    TempDir dir;
    std::string path = (dir.path / "shot.png").string();
    ASSERT_TRUE(write_png(path.c_str(), image));
    RgbImage back;
    ASSERT_TRUE(read_png(path, back));
    EXPECT_EQ(back.width, 320);
    EXPECT_EQ(back.height, 200);
    EXPECT_EQ(back.rgb, image.rgb);
    // Writing fails when the directory does not exist, and below for an empty picture even though
    // the path can be written.
    EXPECT_FALSE(write_png((dir.path / "missing" / "shot.png").string().c_str(), image));
    EXPECT_FALSE(write_png(path.c_str(), RgbImage{}));
}

// Without a VGA, render_vga() gives an empty picture, while render_display() still shows the
// monochrome text screen, 80 * 9 by 25 * 16.
TEST(VideoRenderMono, TheMonoMachineHasNoVgaPicture)
{
    MachineConfig mono;
    mono.adapter = Adapter::mono;
    fresh_machine(mono);
    EXPECT_EQ(render_vga().width, 0);
    RgbImage image = render_display();
    EXPECT_EQ(image.width, 720);
    EXPECT_EQ(image.height, 400);
}
