// PIK files byte for byte against the emulated display memory: the planar
// form (modes 2 to 6), the Super VGA form (modes 7 to 9) and the single
// segment form (CGA and Hercules), the file naming, and the two failures.
#include "output_fixture.h"

#include "core/settings.h"
#include "display/display_modes.h"
#include "display/palette.h"
#include "output/output_file.h"
#include "output/output_name.h"
#include "output/pik_writer.h"
#include "platform/dos_exit.h"
#include "platform/drives.h"
#include "platform/keyboard.h"
#include "platform/video.h"

#include <cstring>

namespace {

using PikWriter = int16_t (*)(const char* file);

// The comparisons of palette bytes need known contents in both tables, and fill_tables gives them.
// A test calls it after enter_mode and before the writer, so that the values in the tables at the
// save are the ones compared with the file.
struct PikWriterTest : OutputTest {
    void fill_tables()
    {
        // The remainder keeps each value in 0 to 63, the range of a six-bit DAC component, while
        // neighbours still differ: entry 12 holds 60 and entry 13 holds 65 % 64 = 1. A table
        // stored one byte off would therefore fail the comparison.
        for (size_t i = 0; i < dac_table.size(); ++i) dac_table[i] = uint8_t((i * 5) % 64);
        for (size_t i = 0; i < ega_palette_registers.size(); ++i) ega_palette_registers[i] = uint8_t(0x30 + i);
    }
};

// The output name then holds the base, which the save hands back beside
// the file it made.
TEST_F(PikWriterTest, FileNameIsTheBaseNameInTheCurrentDirectory)
{
    enter_mode(3);
    settings.output_type = OutputType::PIK;
    struct Case {
        const char* name;
        const char* base;
    };
    // The case table keeps a pointer into this string, so it must outlive the loop. Its 60
    // characters exceed the longest base name, which makes the last case one of truncation.
    const std::string sixty(60, 'N');
    const Case cases[] = {
        {"C:\\PICS\\LAKE.PIK", "LAKE"},
        {"C:\\PICS\\noext", "noext"},
        {"D:SHORT.X.Y", "SHORT.X"},   // every dot but the extension's, as for a host name
        {"..\\UP\\TREE.PIK", "TREE"},
        {"C:/PICS/SLASH.TGA", "SLASH"},   // DOS takes "/" between names too
        {"C:\\V1.0\\PIC", "PIC"},       // a dot in a directory is not the extension
        {sixty.c_str(), "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OutputSaved saved = write_output_file(result(), c.name);
        EXPECT_EQ(saved.status, 0);
        EXPECT_EQ(saved.name.kept, c.base);
        // The extension comes out as a small-letter ".pik" whatever the picture's name ended in,
        // here .PIK, .TGA, .Y or nothing.
        EXPECT_EQ(saved.name.file, std::string(c.base) + ".pik");
        EXPECT_TRUE(exists(std::string(c.base) + ".pik"));
    }
    // Ties the row of N's typed in the last case to the real limit. The index counts the cases, so
    // a case added before that one has to move it.
    EXPECT_EQ(std::strlen(cases[6].base), size_t(OUTPUT_BASE_LENGTH));

    // A directory given puts the file there; the name's own is not read.
    std::filesystem::create_directories(host("OUT"));
    // The directory is created on the host first and passed with its closing backslash. The base
    // still comes from the picture's name, so LAKE.TGA gives OUT/LAKE.pik.
    ASSERT_EQ(write_output_file(result(), "C:\\PICS\\LAKE.TGA", "OUT\\").status, 0);
    EXPECT_TRUE(exists("OUT/LAKE.pik"));
    reset_settings();
}

TEST_F(PikWriterTest, FileSizesByMode)
{
    struct Case {
        int16_t mode, chip;
        PikWriter writer;
        uintmax_t size;
    };
    // The planar form is 787 bytes of header and four blocks of 7 + n bytes: mode 2 gives 787 + 4
    // * 10007 = 40815 and mode 5 gives 787 + 4 * 64007 = 256815. From mode 7 on, one byte a pixel
    // follows the header with no block heads, so mode 9 gives 787 + 800 * 600 = 480787. The
    // segment form has 9 bytes before its memory: 9 + 16384 = 16393.
    const Case cases[] = {
        {5, 0, write_pik_planar, 256815},       {2, 0, write_pik_planar, 40815},
        {3, 0, write_pik_planar, 787 + 4 * 20007}, {4, 0, write_pik_planar, 787 + 4 * 33007},
        {6, 0, write_pik_planar, 787 + 4 * 56007}, {7, 0, write_pik_planar, 787 + 640 * 400},
        {8, 1, write_pik_planar, 787 + 640 * 480}, {9, 2, write_pik_planar, 480787},
        {10, 0, write_pik_text_segment, 32777},  {0, 0, write_pik_text_segment, 16393},
        {1, 0, write_pik_text_segment, 16393},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        enter_mode(c.mode, c.chip);
        // Every case saves under the same name, so the size matches only if the save replaces the
        // longer or shorter file of the case before.
        ASSERT_EQ(c.writer("SIZE.pik"), 0);
        EXPECT_EQ(std::filesystem::file_size(host("SIZE.pik")), c.size);
    }
}

TEST_F(PikWriterTest, PlanarLayoutHoldsModeRegistersAndFourPlanes)
{
    enter_mode(3);
    paint([](int x, int y) { return test_pattern(x, y, 16); });
    fill_tables();
    ASSERT_EQ(write_pik_planar("PLANES.pik"), 0);
    const Bytes f = read_file("PLANES.pik");
    ASSERT_EQ(f.size(), 787u + 4 * 20007u);
    EXPECT_EQ(f[0], 0x0E);
    EXPECT_EQ(f[1], 0x00);
    // The header is two bytes, the palette registers from offset 2, and the DAC table from offset
    // 19. The 768 bytes of 256 three-byte colours then end at 787, where the first block starts.
    EXPECT_TRUE(std::equal(ega_palette_registers.begin(), ega_palette_registers.end(), f.begin() + 2));
    EXPECT_TRUE(std::equal(dac_table.begin(), dac_table.end(), f.begin() + 19));
    for (int plane = 0; plane < 4; ++plane) {
        SCOPED_TRACE(plane);
        // Each block is 7 bytes of head and 20000 of data, so plane 2 starts at 787 + 40014 =
        // 40801.
        const size_t block = 787 + size_t(plane) * 20007;
        // The head holds its words low byte first: segment A000h, offset 0 and length 4E20h, which
        // is 20000.
        EXPECT_EQ(Bytes(f.begin() + std::ptrdiff_t(block), f.begin() + std::ptrdiff_t(block + 7)),
                  Bytes({0xFD, 0x00, 0xA0, 0x00, 0x00, 0x20, 0x4E}));
        // Mismatches are counted and checked once, so a wrong plane gives one failure and not
        // thousands.
        int wrong = 0;
        for (uint32_t i = 0; i < 20000; ++i) wrong += f[block + 7 + i] != vga_plane_byte(plane, i);
        EXPECT_EQ(wrong, 0);
    }
    // The read map select is back at plane 0.
    EXPECT_EQ(vga_graphics_register(0x04), 0);
}

TEST_F(PikWriterTest, VgaSixteenColoursStoresTheIdentityPalette)
{
    enter_mode(6);
    // The registers now hold 30h and up. Finding the identity palette in the file shows that this
    // mode does not store the table as the other planar test expects.
    fill_tables();
    ASSERT_EQ(write_pik_planar("VGA16.pik"), 0);
    const Bytes f = read_file("VGA16.pik");
    EXPECT_EQ(f[0], 0x12);
    EXPECT_TRUE(std::equal(identity_palette.begin(), identity_palette.end(), f.begin() + 2));
    // The length word is DAC0h, which is 56000 and agrees with the 56007 bytes a block in the size
    // table.
    EXPECT_EQ(Bytes(f.begin() + 787, f.begin() + 794), Bytes({0xFD, 0x00, 0xA0, 0x00, 0x00, 0xC0, 0xDA}));
}

TEST_F(PikWriterTest, Mode13hBlocksAreTheBytesAtA000)
{
    enter_mode(5);
    paint([](int x, int y) { return (x * 3 + y * 7) & 0xFF; });
    ASSERT_EQ(write_pik_planar("VGA256.pik"), 0);
    const Bytes f = read_file("VGA256.pik");
    EXPECT_EQ(f[0], 0x13);
    // The expected byte does not depend on the plane: all four blocks repeat the same 64000
    // pixels. Byte 321 is the pixel at x = 1, y = 1.
    for (int plane = 0; plane < 4; ++plane) {
        const size_t block = 787 + size_t(plane) * 64007;
        EXPECT_EQ(read_word(f, block + 5), 64000);
        int wrong = 0;
        for (int i = 0; i < 64000; ++i) wrong += f[block + 7 + size_t(i)] != get_pixel(int16_t(i % 320), int16_t(i / 320));
        EXPECT_EQ(wrong, 0) << "plane " << plane;
    }
}

TEST_F(PikWriterTest, SuperVgaLayoutTagsTheChipAndStoresPixelsRowByRow)
{
    struct Case {
        int16_t mode, chip;
        uint8_t first;
    };
    // The first byte depends on mode and chip together: mode 8 gives EEh with chip 1 and 5Fh with
    // chip 2.
    const Case cases[] = {{8, 1, 0xEE}, {9, 1, 0xF0}, {7, 2, 0x5E}, {8, 2, 0x5F}, {9, 0, 0xE9}, {7, 0, 0xE6}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " chip " + std::to_string(c.chip));
        enter_mode(c.mode, c.chip);
        paint([](int x, int y) { return test_pattern(x, y, 256); });
        fill_tables();
        ASSERT_EQ(write_pik_planar("SVGA.pik"), 0);
        const Bytes f = read_file("SVGA.pik");
        const int width = screen_max_x + 1, height = screen_max_y + 1;
        ASSERT_EQ(f.size(), 787u + size_t(width) * size_t(height));
        EXPECT_EQ(f[0], c.first);
        EXPECT_EQ(f[1], 0x00);
        EXPECT_TRUE(std::equal(ega_palette_registers.begin(), ega_palette_registers.end(), f.begin() + 2));
        EXPECT_TRUE(std::equal(dac_table.begin(), dac_table.end(), f.begin() + 19));
        // Rows follow one another without padding. In a mode 640 pixels wide, the pixel at x = 5,
        // y = 2 lies at 787 + 2 * 640 + 5 = 2072.
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) wrong += f[787 + size_t(y) * size_t(width) + size_t(x)] != get_pixel(int16_t(x), int16_t(y));
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(PikWriterTest, SegmentLayoutForCgaAndHercules)
{
    struct Case {
        int16_t mode;
        Bytes head;
        size_t count;
    };
    // Two bytes come before the same seven-byte block head as in the planar form. The segment is
    // B800h for CGA and B000h for Hercules, and the last word is the length, 4000h or 8000h.
    const Case cases[] = {
        {0, {0x04, 0x00, 0xFD, 0x00, 0xB8, 0x00, 0x00, 0x00, 0x40}, 0x4000},
        {1, {0x06, 0x00, 0xFD, 0x00, 0xB8, 0x00, 0x00, 0x00, 0x40}, 0x4000},
        {10, {0x48, 0x00, 0xFD, 0x00, 0xB0, 0x00, 0x00, 0x00, 0x80}, 0x8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        enter_mode(c.mode);
        paint([&](int x, int y) { return test_pattern(x, y, c.mode == 0 ? 4 : 2); });
        ASSERT_EQ(write_pik_text_segment("SEG.pik"), 0);
        const Bytes f = read_file("SEG.pik");
        ASSERT_EQ(f.size(), 9 + c.count);
        EXPECT_EQ(Bytes(f.begin(), f.begin() + 9), c.head);
        const auto memory = c.mode == 10 ? hercules_memory() : vga_b800_window();
        EXPECT_TRUE(std::equal(f.begin() + 9, f.end(), memory.begin()));
    }
}

TEST_F(PikWriterTest, DiskFullLeavesNoPartFileAndReturnsMinusOne)
{
    struct Case {
        int16_t mode;
        PikWriter writer;
    };
    const Case cases[] = {{3, write_pik_planar}, {9, write_pik_planar}, {10, write_pik_text_segment}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        enter_mode(c.mode);
        // Drive 2 is C:. The smallest of the three files takes 32777 bytes, so 5000 free bytes run
        // out in the middle of every one.
        dos_set_disk_free(2, 5000);
        // Without this, the message of the case before would satisfy the search below.
        printed.clear();
        ASSERT_TRUE(keyboard_type(KEY_ENTER));   // the key the message waits for
        EXPECT_EQ(c.writer("FULL.pik"), -1);
        EXPECT_NE(printed.find("Disk Full..............."), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(host("FULL.pik")));
        EXPECT_EQ(dos_disk_free(2), 5000) << "the bytes of the discarded file come back";
        // The key typed ahead has been taken, so the writer did wait for it.
        EXPECT_EQ(keyboard_buffered(), 0);
        // The picture has gone: the monitor shows text for the message.
        if (c.mode == 10) {
            EXPECT_EQ(video_visible_display(), VisibleDisplay::hercules);
            EXPECT_FALSE(hercules_graphics_on());
        } else {
            EXPECT_EQ(video_visible_display(), VisibleDisplay::vga);
            EXPECT_EQ(vga_current_mode().layout, VgaLayout::text);
        }
        std::filesystem::remove(host("FULL.pik"));
        dos_set_disk_free(2, DISK_FREE_UNLIMITED);
    }
}

TEST_F(PikWriterTest, FileThatCannotBeCreatedEndsTheProgramWithTheMessage)
{
    // Mode 3 takes the planar form and mode 0 the segment form, so both have to report the
    // failure.
    for (int16_t mode : {3, 0}) {
        SCOPED_TRACE(mode);
        enter_mode(mode);
        settings.output_type = OutputType::PIK;
        // A directory of the name the file should have.
        std::filesystem::create_directories(host("BUSY.pik"));
        printed.clear();
        // The program ends with status 0 even though nothing was saved, so the message is what
        // tells the failure from a success.
        EXPECT_EQ(exit_status_of([&] { write_output_file(result(), "C:\\X\\BUSY.PIK"); }), 0);
        EXPECT_NE(printed.find("\nUnable to open save file [BUSY.pik]\n"), std::string::npos) << printed;
        // The call above ended the program, so the next mode needs a machine booted afresh.
        boot(MachineConfig{});
    }
}

}  // namespace
