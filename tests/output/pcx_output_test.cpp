// PCX files from the toolkit through write_pcx, decoded by netpbm's pcxtoppm
// and ImageMagick and compared with what the monitor shows; the header
// fields; the palette calls; showing a file again; and the failures.
#include "output_fixture.h"

#include "convert/converter.h"
#include "core/settings.h"
#include "display/display_modes.h"
#include "display/palette.h"
#include "output/output_file.h"
#include "output/pcx_output.h"
#include "platform/bios.h"
#include "platform/drives.h"
#include "platform/keyboard.h"
#include "platform/pcxkit.h"
#include "platform/render.h"
#include "platform/video.h"

#include <cstring>
#include <fstream>

namespace {

// One row of the mode sweep: the mode and chip for enter_mode, the number of pixel values to paint
// with, and the display type the toolkit must report afterwards.
struct ModeCase {
    int16_t mode, chip;
    int colours;
    int type;
};

// Mode 7 with chip 1 is left out because entering it leaves the toolkit's display type as it was,
// so the expected number would depend on the row before; it has a test of its own below.
constexpr ModeCase MODES[] = {
    {0, 0, 4, 0},    {1, 0, 2, 1},    {2, 0, 16, 2},   {3, 0, 16, 3},  {4, 0, 16, 5},
    {5, 0, 256, 8},  {6, 0, 16, 7},   {7, 0, 256, 19}, {8, 0, 256, 20}, {9, 0, 256, 21},
    {7, 2, 256, 16}, {8, 2, 256, 17}, {8, 1, 256, 12}, {9, 1, 256, 13}, {10, 0, 2, 9},
};

struct PcxOutputTest : OutputTest {
    // A palette of the program's own in the mode, as a conversion leaves it.
    void load_palette(int16_t mode)
    {
        // Mode 10 must leave here, or the test for mode >= 7 below would treat it as a 256-colour
        // mode. Modes 0 to 3 match no branch and keep the colours they were entered with.
        if (mode == 10) return;
        if (mode == 5 || mode >= 7) {
            // DAC components have 6 bits, hence the remainder by 64: byte 100 becomes (1300 + 33)
            // % 64 = 53.
            for (size_t i = 0; i < dac_table.size(); ++i) dac_table[i] = uint8_t((i * 13 + i / 3) % 64);
            load_dac(256);
        } else if (mode == 6) {
            for (size_t i = 0; i < 48; ++i) dac_table[i] = uint8_t((i * 17) % 64);
            load_dac(16);
            set_all_palette_registers(identity_palette.data());
        } else if (mode == 4) {
            // An optimised EGA palette: 16 of the 64 colours, not the default order.
            const uint8_t registers[17] = {0x00, 0x3F, 0x24, 0x12, 0x09, 0x2D, 0x1B, 0x36,
                                           0x07, 0x38, 0x15, 0x2A, 0x11, 0x22, 0x0C, 0x31, 0x00};
            std::memcpy(ega_palette_registers.data(), registers, 17);
            set_all_palette_registers(ega_palette_registers.data());
        }
    }

    // The file decodes to the monitor's picture of the saved rectangle
    // (Hercules: lit or dark, as the monitor's phosphor colour is no part of
    // the file).
    void check_decoders(const std::string& file, int width, int top, bool hercules)
    {
        const RgbImage screen = render_display();
        // Row 0 of the decoded picture is screen row top: with top 11 on a 200-line screen the
        // picture is 199 - 11 + 1 = 189 rows high.
        const int height = screen_max_y - top + 1;
        const Bytes f = read_file(file);
        ASSERT_GE(f.size(), 128u);
        // Byte 3 of the header is the bits per pixel and byte 65 the number of planes. Both are
        // needed, as the 16-colour files also have 1 bit per pixel, but in 4 planes.
        const bool one_bit = f[3] == 1 && f[65] == 1;
        struct Decoder {
            std::string command;
            bool negative;
        };
        // ImageMagick 6.9.11 shows a 1-bit single-plane PCX as black where the
        // bit is set and white where it is clear, whatever the header palette
        // says; netpbm's pcxtoppm takes the palette, as the format defines it.
        const Decoder decoders[] = {{"pcxtoppm " + quoted(host(file)), false},
                                    {imagemagick() + " " + quoted(host(file)) + " -depth 8 ppm:-", one_bit}};
        for (const Decoder& d : decoders) {
            SCOPED_TRACE(d.command);
            Ppm p;
            ASSERT_TRUE(decode_with(d.command, p));
            ASSERT_EQ(p.width, width);
            ASSERT_EQ(p.height, height);
            // Differences are counted and checked once per decoder, so a bad file gives one
            // failure and not one for every component.
            int wrong = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const uint8_t* got = p.at(x, y);
                    uint8_t expect[3];
                    if (hercules) {
                        std::fill_n(expect, 3, get_pixel(int16_t(x), int16_t(top + y)) ? 255 : 0);
                    } else {
                        std::copy_n(screen.pixel(x, top + y), 3, expect);
                    }
                    // Files carry 8-bit components; the DAC has 6 bits.
                    for (int c = 0; c < 3; ++c) {
                        const uint8_t e = d.negative ? uint8_t(255 - expect[c]) : expect[c];
                        // Dropping the low two bits leaves the 6 the DAC holds: a full component
                        // stored as 63 * 4 = 252 and one shown as 255 both become 63.
                        wrong += (got[c] >> 2) != (e >> 2);
                    }
                }
            EXPECT_EQ(wrong, 0);
        }
    }
};

TEST_F(PcxOutputTest, EveryModeDecodesToWhatTheScreenShows)
{
    if (!have_tool("pcxtoppm")) GTEST_SKIP() << "netpbm is not installed";
    for (const ModeCase& m : MODES) {
        SCOPED_TRACE("mode " + std::to_string(m.mode) + " chip " + std::to_string(m.chip));
        enter_mode(m.mode, m.chip);
        load_palette(m.mode);
        paint([&](int x, int y) { return test_pattern(x, y, m.colours); });
        EXPECT_EQ(pcx_get_display_type(), m.type);
        const int16_t width = int16_t(screen_max_x + 1 - 5);
        drawn(width, 11);
        ASSERT_EQ(write_pcx(result(), "OUT.pcx"), 0);
        ASSERT_TRUE(exists("OUT.pcx"));
        check_decoders("OUT.pcx", width, 11, m.mode == 10);
        std::filesystem::remove(host("OUT.pcx"));
    }
}

TEST_F(PcxOutputTest, HeaderFieldsFollowTheDisplayType)
{
    struct Case {
        int16_t mode, chip;
        uint8_t bits, planes;
        int hres, vres;
    };
    const Case cases[] = {
        {0, 0, 2, 1, 320, 200}, {1, 0, 1, 1, 640, 200},  {3, 0, 1, 4, 640, 200},  {4, 0, 1, 4, 640, 350},
        {5, 0, 8, 1, 320, 200}, {6, 0, 1, 4, 640, 480},  {9, 1, 8, 1, 800, 600},  {10, 0, 1, 1, 720, 348},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        enter_mode(c.mode, c.chip);
        drawn(101, 7);
        ASSERT_EQ(write_pcx(result(), "C:\\H.pcx"), 0);
        const Bytes f = read_file("H.pcx");
        ASSERT_GE(f.size(), 128u);
        EXPECT_EQ(f[0], 0x0A);
        EXPECT_EQ(f[1], 5);
        EXPECT_EQ(f[2], 1);
        EXPECT_EQ(f[3], c.bits);
        EXPECT_EQ(read_word(f, 4), 0);
        EXPECT_EQ(read_word(f, 6), 7);
        EXPECT_EQ(read_word(f, 8), 100);
        EXPECT_EQ(read_word(f, 10), screen_max_y);
        EXPECT_EQ(read_word(f, 12), c.hres);
        EXPECT_EQ(read_word(f, 14), c.vres);
        EXPECT_EQ(f[64], 0);
        EXPECT_EQ(f[65], c.planes);
        int line = (101 * c.bits - 1) / 8 + 1;
        line += line & 1;
        EXPECT_EQ(read_word(f, 66), line);
        EXPECT_EQ(read_word(f, 68), 1);
        if (c.bits == 8) {
            ASSERT_GT(f.size(), 128u + 769u);
            EXPECT_EQ(f[f.size() - 769], 0x0C);
            for (int i = 0; i < 768; ++i)
                ASSERT_EQ(f[f.size() - 768 + size_t(i)], vga_dac_entry(i / 3)[size_t(i % 3)] * 4) << i;
        }
    }
}

TEST_F(PcxOutputTest, Mode4CarriesTheOptimisedPaletteRegisters)
{
    enter_mode(4);
    load_palette(4);
    drawn(640, 0);
    ASSERT_EQ(write_pcx(result(), "EGA.pcx"), 0);
    const Bytes f = read_file("EGA.pcx");
    ASSERT_GE(f.size(), 64u);
    for (int k = 0; k < 16; ++k) {
        const uint8_t v = ega_palette_registers[size_t(k)];
        const uint8_t expect[3] = {uint8_t(170 * ((v >> 2) & 1) + 85 * ((v >> 5) & 1)),
                                   uint8_t(170 * ((v >> 1) & 1) + 85 * ((v >> 4) & 1)),
                                   uint8_t(170 * (v & 1) + 85 * ((v >> 3) & 1))};
        EXPECT_EQ(Bytes(f.begin() + 16 + 3 * k, f.begin() + 19 + 3 * k), Bytes(expect, expect + 3)) << k;
    }
    // The palette came from the save area the video BIOS keeps.
    EXPECT_TRUE(std::equal(ega_palette_registers.begin(), ega_palette_registers.begin() + 16, pcx_palette_buffer));
}

TEST_F(PcxOutputTest, TsengMode7KeepsThePreviousDisplayType)
{
    enter_mode(8, 1);
    EXPECT_EQ(pcx_get_display_type(), 12);
    enter_mode(7, 1);
    EXPECT_EQ(pcx_get_display_type(), 12);
    load_palette(7);
    paint([](int x, int y) { return test_pattern(x, y, 256); });
    drawn(640, 0);
    ASSERT_EQ(write_pcx(result(), "TSENG.pcx"), 0);
    const Bytes f = read_file("TSENG.pcx");
    EXPECT_EQ(read_word(f, 14), 480);
    EXPECT_EQ(read_word(f, 10), 399);
    if (have_tool("pcxtoppm")) check_decoders("TSENG.pcx", 640, 0, false);
}

TEST_F(PcxOutputTest, SaveUnderAnOutputNameKeepsItsDirectory)
{
    enter_mode(3);
    drawn(16, 190);
    settings.output_type = OutputType::PCX;
    std::filesystem::create_directories(host("OUT"));
    std::filesystem::create_directories(host("V1.0"));
    ASSERT_EQ(write_output_file(result(), "C:\\OUT\\PIC.GIF").status, 0);
    EXPECT_TRUE(exists("OUT/PIC.pcx"));
    ASSERT_EQ(write_output_file(result(), "V1.0\\PIC").status, 0);
    EXPECT_TRUE(exists("V1.0/PIC.pcx"));
    // An extension of its own, typed in capitals, is kept as it was typed.
    ASSERT_EQ(write_output_file(result(), "C:\\OUT\\SHOT.PCX").status, 0);
    EXPECT_TRUE(exists("OUT/SHOT.PCX"));
    EXPECT_FALSE(exists("OUT/SHOT.pcx"));
    reset_settings();
}

TEST_F(PcxOutputTest, FailuresAreReportedAndTheProgramGoesOn)
{
    enter_mode(5);
    paint([](int x, int y) { return test_pattern(x, y, 256); });
    drawn(320, 0);
    run_state.batch_mode = TRUE_FLAG;   // nobody to press a key

    // A full disk: reported, nothing broken left behind.
    dos_set_disk_free(2, 2000);
    printed.clear();
    EXPECT_EQ(write_pcx(result(), "FULL.pcx"), -1);
    EXPECT_NE(printed.find("problem saving PCX file"), std::string::npos);
    EXPECT_FALSE(exists("FULL.pcx"));
    dos_set_disk_free(2, DISK_FREE_UNLIMITED);

    // A directory in the file's place: reported, the directory stays.
    std::filesystem::create_directories(host("BUSY.pcx"));
    printed.clear();
    EXPECT_EQ(write_pcx(result(), "BUSY.pcx"), -1);
    EXPECT_NE(printed.find("problem saving PCX file"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(host("BUSY.pcx")));

    // Interactive: the message waits for a key.
    run_state.batch_mode = 0;
    ASSERT_TRUE(keyboard_type(KEY_ENTER));
    EXPECT_EQ(write_pcx(result(), "BUSY.pcx"), -1);
    EXPECT_EQ(keyboard_buffered(), 0);

    // Nothing drawn: nothing to save, and an older file of the name stays.
    std::ofstream(host("OLD.pcx")) << "older";
    drawn(0, 0);
    run_state.batch_mode = TRUE_FLAG;
    EXPECT_EQ(write_pcx(result(), "OLD.pcx"), -1);
    EXPECT_EQ(std::filesystem::file_size(host("OLD.pcx")), 5u);

    drawn(320, 0);
    EXPECT_EQ(write_pcx(result(), "FINE.pcx"), 0);
}

// --- the toolkit's reading side: the start-up logo ---------------------------

TEST_F(PcxOutputTest, FileShownAgainGivesTheSameScreenAndPalette)
{
    struct Case {
        int16_t mode;
        int type;
        int colours;
    };
    const Case cases[] = {{5, 8, 256}, {3, 3, 16}, {10, 9, 2}, {0, 0, 4}, {6, 7, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        enter_mode(c.mode);
        load_palette(c.mode);
        paint([&](int x, int y) { return test_pattern(x, y, c.colours); });
        const int width = screen_max_x + 1, height = screen_max_y + 1;
        // Pixel values, not colours, are kept row by row, so that of (x, y) is found at y * width
        // + x. Values and palette are thus checked separately.
        std::vector<int16_t> before;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) before.push_back(get_pixel(int16_t(x), int16_t(y)));
        ASSERT_EQ(pcx_write_screen_file("SHOW.PCX", 0, 0, width - 1, height - 1, 0), PCX_OK);

        uint8_t palette[768] = {};
        ASSERT_EQ(pcx_read_file_palette(c.type, "SHOW.PCX", palette), PCX_OK);
        if (c.colours == 256) {
            // The file holds DAC values times 4 and the reader returns DAC units again: 63 is
            // stored as 252 and comes back as 63.
            for (int i = 0; i < 768; ++i) ASSERT_EQ(palette[i], vga_dac_entry(i / 3)[size_t(i % 3)]) << i;
        }

        set_display_mode();   // a cleared screen
        ASSERT_EQ(pcx_set_palette(c.type, palette), PCX_OK);
        ASSERT_EQ(pcx_display_file("SHOW.PCX", 0, 0, 0), PCX_OK);
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) wrong += get_pixel(int16_t(x), int16_t(y)) != before[size_t(y * width + x)];
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(PcxOutputTest, SixteenColourPaletteReadBackShowsTheFileColours)
{
    // EGA 640 x 200: the 200-line monitor reads bit 4 as intensity, so the
    // registers chosen for the file's colours must show those colours there.
    enter_mode(3);
    const uint8_t cga_registers[17] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                       0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x00};
    uint8_t shuffled[17];
    // As 7 and 16 have no common factor, each of the sixteen registers is used once: k = 1, 2, 3
    // take entries 7, 14, 5. A palette read back in default order would therefore show.
    for (int k = 0; k < 16; ++k) shuffled[k] = cga_registers[(k * 7) % 16];
    shuffled[16] = 0;
    set_all_palette_registers(shuffled);
    std::array<std::array<uint8_t, 3>, 16> shown;
    // Taken while the shuffled registers are in force; set_display_mode below replaces them before
    // the file's palette is applied.
    for (int k = 0; k < 16; ++k) shown[size_t(k)] = vga_colour_of_pixel(uint8_t(k));
    ASSERT_EQ(pcx_write_screen_file("CGA.PCX", 0, 0, 639, 199, 0), PCX_OK);
    uint8_t palette[768] = {};
    ASSERT_EQ(pcx_read_file_palette(3, "CGA.PCX", palette), PCX_OK);
    set_display_mode();
    pcx_set_palette(3, palette);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(vga_colour_of_pixel(uint8_t(k)), shown[size_t(k)]) << k;
}

TEST_F(PcxOutputTest, ReadingRefusesWhatItCannotShow)
{
    enter_mode(3);
    ASSERT_EQ(pcx_write_screen_file("EGA.PCX", 0, 0, 639, 199, 0), PCX_OK);
    uint8_t palette[768];
    // The file was written as type 3, with 1 bit in 4 planes, and does not match the 256-colour
    // type 8 asked for.
    EXPECT_EQ(pcx_read_file_palette(8, "EGA.PCX", palette), PCX_ERR_FORMAT);
    EXPECT_EQ(pcx_read_file_palette(8, "MISSING.PCX", palette), PCX_ERR_OPEN);
    // The file is a good one, so it is the type number itself that is refused; the highest type in
    // MODES is 21.
    EXPECT_EQ(pcx_read_file_palette(22, "EGA.PCX", palette), PCX_ERR_TYPE);
    EXPECT_EQ(pcx_set_display_type(-1), PCX_ERR_TYPE);
    pcx_set_display_type(8);
    EXPECT_EQ(pcx_display_file("EGA.PCX", 0, 0, 0), PCX_ERR_FORMAT);
    // A file cut short stops the showing with an error, not a crash.
    Bytes f = read_file("EGA.PCX");
    // 200 bytes keep the whole 128-byte header and 72 bytes of picture data, so the format is
    // accepted and the failure comes while the lines are read.
    f.resize(200);
    std::ofstream(host("CUT.PCX"), std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
    // Back to the type the file was written with. Left at 8, the file would be refused for its
    // format and the short read never reached.
    pcx_set_display_type(3);
    EXPECT_EQ(pcx_display_file("CUT.PCX", 0, 0, 0), PCX_ERR_READ);
    // Text that is no picture at all.
    std::ofstream(host("TEXT.PCX")) << std::string(300, 'x');
    // 300 characters are more than a header, so this is no short read: the first byte is 78h where
    // a PCX file has 0Ah.
    EXPECT_EQ(pcx_display_file("TEXT.PCX", 0, 0, 0), PCX_ERR_FORMAT);
}

}  // namespace
