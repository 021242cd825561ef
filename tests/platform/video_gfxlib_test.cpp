// The graphics library (mode set, text in graphics modes, get/put image) and
// the code page 437 fonts it and the renderer draw with.
#include "machine_fixture.h"

#include "platform/bios.h"
#include "platform/dos_exit.h"
#include "platform/gfxlib.h"
#include "platform/machine.h"
#include "platform/render.h"
#include "platform/video.h"
#include "platform/video_internal.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Dots of one colour that a glyph should have set in an 8 x 8 cell at (x0, y0).
int glyph_dots_differing(int x0, int y0, uint8_t character, uint8_t colour)
{
    const uint8_t* glyph = cp437_glyphs(8) + character * 8;
    int wrong = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t want = ((glyph[y] >> (7 - x)) & 1) ? colour : 0;
            wrong += bios_read_dot(uint16_t(x0 + x), uint16_t(y0 + y)) != want;
        }
    return wrong;
}

struct ScopedEnv {
    const char* name;
    std::string old;
    bool had;
    ScopedEnv(const char* n, const char* value) : name(n)
    {
        const char* o = std::getenv(n);
        had = o != nullptr;
        if (had) old = o;
        setenv(n, value, 1);
    }
    ~ScopedEnv()
    {
        if (had) setenv(name, old.c_str(), 1);
        else unsetenv(name);
    }
};

}  // namespace

TEST_F(MachineTest, GfxSetModeEntersTheModeOrSaysItCannot)
{
    for (int mode : {4, 6, 13, 14, 16, 18, 19}) {
        EXPECT_TRUE(gfx_set_mode(mode)) << mode;
        EXPECT_EQ(bios_get_video_mode(), mode);
    }
    EXPECT_FALSE(gfx_set_mode(0x55));
    MachineConfig mono;
    mono.adapter = Adapter::mono;
    fresh_machine(mono);
    EXPECT_FALSE(gfx_set_mode(19));
    EXPECT_FALSE(gfx_set_mode(14));
    EXPECT_EQ(bios_get_video_mode(), 7);
}

TEST_F(MachineTest, GfxTextIsDrawnAtTheTextPositionWithTheEightByEightFont)
{
    struct Case {
        int mode;
        uint8_t colour;
    };
    for (Case c : {Case{4, 3}, Case{6, 1}, Case{14, 15}, Case{18, 15}, Case{19, 15}, Case{0x30, 15}}) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(gfx_set_mode(c.mode));
        gfx_set_text_position(2, 3);
        gfx_out_text("A\xDB");
        EXPECT_EQ(glyph_dots_differing(16, 8, 'A', c.colour), 0);
        EXPECT_EQ(glyph_dots_differing(24, 8, 0xDB, c.colour), 0);
        EXPECT_EQ(bios_read_dot(15, 8), 0);
    }
}

TEST_F(MachineTest, GfxImagesRoundTripInEveryGraphicsMode)
{
    for (int mode : {4, 6, 13, 14, 16, 18, 19, 0x2E, 0x30, 0x5E, 0x5F}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(gfx_set_mode(mode));
        const int top = mode == 4 ? 3 : mode == 6 ? 1 : mode >= 19 ? 255 : 15;
        for (int y = 0; y <= 20; ++y)
            for (int x = 0; x <= 30; ++x) bios_write_dot(uint16_t(x), uint16_t(y), uint8_t((x * 7 + y * 3) % (top + 1)));
        std::vector<uint8_t> image(gfx_image_size(0, 0, 30, 20));
        ASSERT_EQ(image.size(), 4u + 31 * 21);
        ASSERT_TRUE(gfx_get_image(0, 0, 30, 20, image.data(), image.size()));
        EXPECT_FALSE(gfx_get_image(0, 0, 30, 20, image.data(), image.size() - 1));
        for (int y = 0; y <= 20; ++y)
            for (int x = 0; x <= 30; ++x) bios_write_dot(uint16_t(x), uint16_t(y), 0);
        gfx_put_image(0, 0, image.data());
        for (int y = 0; y <= 20; ++y)
            for (int x = 0; x <= 30; ++x)
                ASSERT_EQ(bios_read_dot(uint16_t(x), uint16_t(y)), (x * 7 + y * 3) % (top + 1)) << x << "," << y;
        // Put past the right and bottom edges: the part off the screen is dropped.
        const VideoModeInfo& m = vga_current_mode();
        gfx_put_image(m.width - 5, m.height - 5, image.data());
        EXPECT_EQ(bios_read_dot(uint16_t(m.width - 1), uint16_t(m.height - 1)), (4 * 7 + 4 * 3) % (top + 1));
    }
}

TEST_F(MachineTest, GfxImagesWorkOnTheHerculesScreen)
{
    mem_write8(0x0040, 0x0049, 0x07);
    port_out8(0x3BF, 0x01);
    port_out8(0x3B8, 0x0A);
    mem_write8(0xB000, 0x0000, 0xA5);
    std::vector<uint8_t> image(gfx_image_size(0, 0, 7, 0));
    ASSERT_TRUE(gfx_get_image(0, 0, 7, 0, image.data(), image.size()));
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 4, image.end()), (std::vector<uint8_t>{1, 0, 1, 0, 0, 1, 0, 1}));
    gfx_put_image(8, 1, image.data());
    EXPECT_EQ(mem_read8(0xB000, 0x2001), 0xA5);
}

TEST_F(MachineTest, GfxRefusesImagesOfTextModes)
{
    std::vector<uint8_t> image(64);
    EXPECT_FALSE(gfx_get_image(0, 0, 3, 3, image.data(), image.size()));
}

TEST(VideoFonts, CodePage437GlyphsComeFromTheConsoleFonts)
{
    std::string error;
    ASSERT_TRUE(cp437_fonts_available(error)) << error;
    const uint8_t* f16 = cp437_glyphs(16);
    const uint8_t* f14 = cp437_glyphs(14);
    const uint8_t* f8 = cp437_glyphs(8);
    for (int y = 0; y < 16; ++y) EXPECT_EQ(f16[0xDB * 16 + y], 0xFF);   // full block
    for (int y = 0; y < 14; ++y) EXPECT_EQ(f14[0xDB * 14 + y], 0xFF);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(f8[0xDB * 8 + y], 0xFF);
    for (int y = 0; y < 16; ++y) EXPECT_EQ(f16[' ' * 16 + y], 0x00);
    // Half blocks: DDh left half, DEh right half, DCh lower half.
    for (int y = 0; y < 8; ++y) {
        EXPECT_EQ(f8[0xDD * 8 + y], 0xF0);
        EXPECT_EQ(f8[0xDE * 8 + y], 0x0F);
        EXPECT_EQ(f8[0xDC * 8 + y], y >= 4 ? 0xFF : 0x00);
    }
    for (int y = 0; y < 14; ++y) EXPECT_EQ(f14[0xDD * 14 + y], 0xF0);
    // The three code points where code page 865 differs: cent, yen, right guillemet.
    const uint8_t cent[8] = {0x18, 0x18, 0x7E, 0xC0, 0xC0, 0x7E, 0x18, 0x18};
    for (int y = 0; y < 8; ++y) EXPECT_EQ(f8[0x9B * 8 + y], cent[y]) << y;
    EXPECT_NE(std::vector<uint8_t>(f8 + 0x9D * 8, f8 + 0x9E * 8), std::vector<uint8_t>(f8 + 0x9B * 8, f8 + 0x9C * 8));
    EXPECT_EQ(f8[0xAF * 8 + 1], 0xCC);      // ">>" rows
    // Glyphs differ from one another: a real font, not one pattern.
    EXPECT_NE(std::vector<uint8_t>(f16 + 'A' * 16, f16 + 'B' * 16), std::vector<uint8_t>(f16 + 'B' * 16, f16 + 'C' * 16));
}

TEST(VideoFonts, DamagedOrMissingFontFileIsAClearError)
{
    std::ifstream in("/usr/share/consolefonts/default8x16.psf.gz", std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), 100u);
    std::vector<uint8_t> data;
    ASSERT_TRUE(gunzip(file, data));
    EXPECT_EQ(data[0], 0x36);
    EXPECT_EQ(data[1], 0x04);
    EXPECT_GE(data.size(), 4u + 256 * 16);
    for (size_t cut : {file.size() / 2, size_t(20), size_t(3)}) {
        std::vector<uint8_t> truncated(file.begin(), file.begin() + long(cut));
        EXPECT_FALSE(gunzip(truncated, data)) << cut;
    }
}

TEST(VideoFonts, WithoutTheFontPackageTheRunEndsSayingWhatToInstall)
{
    {
        ScopedEnv dir("PAVO_FONT_DIR", "/nonexistent/fonts");
        cp437_fonts_forget();
        std::string error;
        EXPECT_FALSE(cp437_fonts_available(error));
        EXPECT_NE(error.find("/nonexistent/fonts/default8x16.psf.gz"), std::string::npos) << error;
        EXPECT_NE(error.find("console-data"), std::string::npos) << error;
        try {
            cp437_glyphs(8);
            ADD_FAILURE() << "no fault";
        } catch (const MachineFault& fault) {
            EXPECT_NE(std::string(fault.what()).find("code page 437"), std::string::npos) << fault.what();
        }
    }
    cp437_fonts_forget();
    std::string error;
    EXPECT_TRUE(cp437_fonts_available(error)) << error;
}

namespace {
std::vector<uint16_t> hooked_dots;   // CX of every int 10h AH=0Ch or 0Dh the hook saw
void dot_hook(Regs& r)
{
    if (r.ah == 0x0D || r.ah == 0x0C) hooked_dots.push_back(r.cx);
    r.al = uint8_t(r.cx);
}
}  // namespace

TEST_F(MachineTest, ARowOfDotsReadsAsTheDotsOneByOne)
{
    // Every graphics layout; the row runs past the right edge, where a dot reads 0.
    for (int mode : {4, 6, 13, 16, 19, 0x2E, 0x5F}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(gfx_set_mode(mode));
        const VideoModeInfo& m = vga_current_mode();
        const int top = mode == 4 ? 3 : mode == 6 ? 1 : mode >= 19 ? 255 : 15;
        const uint16_t y = uint16_t(m.height - 1);
        for (int x = 0; x < m.width; ++x) bios_write_dot(uint16_t(x), y, uint8_t((x * 7 + 1) % (top + 1)));
        // From the left edge past the right one; from inside the row; and a
        // start whose columns wrap past 65535 back to the row's first dots.
        const struct { uint16_t first; int count; } reads[] = {
            {0, m.width + 3}, {uint16_t(m.width - 5), 9}, {65533, 6}};
        for (const auto& read : reads) {
            SCOPED_TRACE(read.first);
            const size_t n = size_t(read.count);
            std::vector<uint8_t> row(n, 0xEE), one_by_one(n);
            for (size_t i = 0; i < n; ++i) one_by_one[i] = bios_read_dot(uint16_t(read.first + i), y);
            bios_read_dot_row(read.first, y, read.count, row.data());
            EXPECT_EQ(row, one_by_one);
        }
    }
    // Another int 10h service sees each dot's call.
    hooked_dots.clear();
    set_interrupt_service(0x10, dot_hook);
    std::vector<uint8_t> row(3);
    bios_read_dot_row(5, 2, 3, row.data());
    EXPECT_EQ(hooked_dots, (std::vector<uint16_t>{5, 6, 7}));
    EXPECT_EQ(row, (std::vector<uint8_t>{5, 6, 7}));
}

namespace {
// A graphics mode of each layout, with the highest colour it shows.
constexpr struct {
    int mode, top;
} DOT_MODES[] = {{4, 3}, {6, 1}, {13, 15}, {16, 15}, {18, 15}, {19, 255}, {0x2E, 255}, {0x5F, 255}};

// Display memory after `draw(m, y)` in `mode`, freshly set, with row y (the
// one above the last) painted first.
template <typename Draw>
std::vector<uint8_t> memory_after(int mode, int top, Draw draw)
{
    if (!gfx_set_mode(mode)) return {};
    const VideoModeInfo& m = vga_current_mode();
    const int y = m.height - 2;
    for (int x = 0; x < m.width; ++x) bios_write_dot(uint16_t(x), uint16_t(y), uint8_t((x * 5 + 2) % (top + 1)));
    draw(m, y);
    return std::vector<uint8_t>(vga_memory().begin(), vga_memory().end());
}
}  // namespace

TEST_F(MachineTest, ARowOfDotsWritesAsTheDotsOneByOne)
{
    // Every graphics layout, on a painted row: whole bytes, stretches that
    // start and end inside a byte, XOR dots (bit 7) among the others, the
    // right edge passed, and columns that wrap past 65535.
    const struct {
        uint16_t first;
        int count;
        int xor_every;   // every n-th dot XOR, 0 none
    } writes[] = {{0, 0, 0}, {0, 0, 5}, {3, 13, 0}, {9, 1, 1}, {65533, 6, 2}};
    for (const auto& [mode, top] : DOT_MODES) {
        for (const auto& write : writes) {
            SCOPED_TRACE(std::to_string(mode) + " from " + std::to_string(write.first));
            const auto colours = [&](const VideoModeInfo& m) {
                std::vector<uint8_t> c(static_cast<size_t>(write.count ? write.count : m.width + 3));
                for (size_t i = 0; i < c.size(); ++i) {
                    const bool xor_dot = write.xor_every && i % size_t(write.xor_every) == 0;
                    c[i] = uint8_t(((i * 3 + 1) % size_t(top + 1)) | (xor_dot ? 0x80 : 0));
                }
                return c;
            };
            const std::vector<uint8_t> one_by_one = memory_after(mode, top, [&](const VideoModeInfo& m, int y) {
                const std::vector<uint8_t> c = colours(m);
                for (size_t i = 0; i < c.size(); ++i) bios_write_dot(uint16_t(write.first + i), uint16_t(y), c[i]);
            });
            const std::vector<uint8_t> as_row = memory_after(mode, top, [&](const VideoModeInfo& m, int y) {
                const std::vector<uint8_t> c = colours(m);
                bios_write_dot_row(write.first, uint16_t(y), int(c.size()), c.data());
            });
            ASSERT_FALSE(as_row.empty());
            EXPECT_TRUE(as_row == one_by_one);
        }
    }
    // Another int 10h service sees each dot's call.
    hooked_dots.clear();
    set_interrupt_service(0x10, dot_hook);
    const uint8_t colours[3] = {1, 2, 3};
    bios_write_dot_row(5, 2, 3, colours);
    EXPECT_EQ(hooked_dots, (std::vector<uint16_t>{5, 6, 7}));
}

TEST_F(MachineTest, ARunOfOneColourSetsTheDotsOneByOneWouldSet)
{
    // Every graphics layout, on a painted row: the whole row and past its
    // edge, stretches that start and end inside a byte, one dot, none.
    const struct {
        int first, end;   // end -1: past the right edge
    } runs[] = {{0, -1}, {3, 13}, {9, 10}, {5, 8}, {16, 40}, {-4, 6}, {7, 7}};
    for (const auto& [mode, top] : DOT_MODES) {
        for (const auto& run : runs) {
            SCOPED_TRACE(std::to_string(mode) + " from " + std::to_string(run.first));
            const uint8_t colour = uint8_t(top == 1 ? 1 : top - 1);
            const auto end = [&](const VideoModeInfo& m) { return run.end < 0 ? m.width + 8 : run.end; };
            const std::vector<uint8_t> one_by_one = memory_after(mode, top, [&](const VideoModeInfo& m, int y) {
                for (int x = std::max(run.first, 0); x < std::min(end(m), int(m.width)); ++x)
                    bios_write_dot(uint16_t(x), uint16_t(y), colour);
            });
            const std::vector<uint8_t> as_run =
                memory_after(mode, top, [&](const VideoModeInfo& m, int y) { bios_plot_run(run.first, end(m), y, colour); });
            ASSERT_FALSE(as_run.empty());
            EXPECT_TRUE(as_run == one_by_one);
        }
    }
}

TEST_F(MachineTest, ATextGlyphInAGraphicsModeSetsItsDotsAndAnXorGlyphFlipsThem)
{
    // The BIOS text of graphics modes: on a background, a glyph's cell takes
    // the colour where the glyph is set and 0 elsewhere; with colour bit 7 the
    // set dots are XORed with the colour and the others keep the background,
    // except where a dot is a byte (no XOR there: the colour as it is).
    for (int mode : {4, 6, 13, 16, 18, 19, 0x2E, 0x5F}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(gfx_set_mode(mode));
        const VideoModeInfo& m = vga_current_mode();
        const int h = m.char_height;
        const uint8_t top = mode == 4 ? 3 : mode == 6 ? 1 : mode >= 19 ? 255 : 15;
        const bool byte_a_dot = mode >= 19;
        const uint8_t* glyph = cp437_glyphs(h) + 'A' * h;
        const int column = m.width / 8 - 1, row = 1;   // the last column of the row
        const auto background = [&](int x, int y) { return uint8_t((x * 5 + y * 3) % (top + 1)); };
        for (const uint8_t colour : {uint8_t(0x0E), uint8_t(0x8B)}) {
            SCOPED_TRACE(int(colour));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < 8; ++x)
                    bios_write_dot(uint16_t(column * 8 + x), uint16_t(row * h + y), background(x, y));
            bios_draw_glyph(column, row, 'A', colour);
            const bool exclusive_or = (colour & 0x80) && !byte_a_dot;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < 8; ++x) {
                    const bool on = (glyph[y] >> (7 - x)) & 1;
                    const uint8_t want = exclusive_or ? uint8_t(on ? background(x, y) ^ (colour & top) : background(x, y))
                                                      : uint8_t(on ? (byte_a_dot ? colour : colour & 0x7F & top) : 0);
                    ASSERT_EQ(bios_read_dot(uint16_t(column * 8 + x), uint16_t(row * h + y)), want) << x << "," << y;
                }
        }
    }
}
