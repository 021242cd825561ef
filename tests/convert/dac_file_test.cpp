// The DAC file "pavo.dac": saved after a SAVE DAC conversion, read back by
// LOAD DAC, and the question before it is overwritten.
#include "output/dac_file.h"

#include "convert/colour_reduction.h"
#include "convert/converter.h"
#include "convert_fixture.h"
#include "core/settings.h"
#include "display/display_modes.h"
#include "display/palette.h"
#include "platform/drives.h"
#include "platform/render.h"
#include "platform/video.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Runs the save and load of the palette file on an emulated drive and compares the bytes on disk
// with the palette tables. A test first boots a machine whose script holds the keys to type, then
// picks a mode and palette, and then saves or loads. The file is 768 bytes, three for each of 256
// entries, in the order of dac_table. Tests that plant a file or limit the disk space check what
// remains after a refusal or failure.
struct DacFile : DriveTest {
    // A fresh machine on the same drive with `script` typing the answers.
    void boot_with_script(const std::string& script)
    {
        const std::string path = host_path("answers.txt");
        // The unnamed stream closes at the end of this statement, so the script is complete on
        // disk before the machine gets its path.
        std::ofstream(path) << script;
        MachineConfig config;
        // The drive directory stays the same, so a pavo.dac planted before the boot is still there
        // afterwards.
        config.start_directory = directory;
        config.script = path;
        fresh_machine(config);
    }
    // A missing file yields an empty vector, since reading from a stream that failed to open ends
    // at once.
    std::vector<uint8_t> file() const
    {
        std::ifstream in(host_path("pavo.dac"), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    bool file_exists() const { return std::filesystem::exists(host_path("pavo.dac")); }
    // The first test passes option 5 for the conversion that saves the palette and option 4 for
    // the one that loads it.
    void photograph_conversion(int16_t mode, int16_t option)
    {
        put_board_picture(resample(photograph(), 512, 486));
        settings.display_mode = DisplayMode(mode);
        set_color_option(ColorOption(option));
        testing::internal::CaptureStdout();
        ASSERT_EQ(convert(), 0);
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(DacFile, SavedAfterOptimisingAndLoadedInAnotherMode)
{
    boot_with_script("wait 30\ntype \"y\"\n");
    photograph_conversion(5, 5);
    // A copy, because dac_table is adjusted further down and could no longer serve as the
    // reference.
    const std::vector<uint8_t> saved(dac_table.begin(), dac_table.end());
    ASSERT_EQ(file().size(), 768u);
    EXPECT_EQ(file(), saved);

    // Later adjustments do not reach the file.
    backup_palette();
    adjust_palette(0, 0, 5);
    EXPECT_EQ(file(), saved);

    // LOAD DAC in the 640 x 480 mode: the same 256 colours in the DAC.
    photograph_conversion(8, 4);
    for (int k = 0; k < 256; ++k) {
        const auto entry = vga_dac_entry(k);
        EXPECT_EQ((std::array<int, 3>{entry[0], entry[1], entry[2]}),
                  (std::array<int, 3>{saved[3 * k], saved[3 * k + 1], saved[3 * k + 2]})) << k;
    }
    // Entry 200 starts at byte 3 x 200 = 600. The colour search table has to follow the load as
    // well as the hardware.
    EXPECT_EQ(palette_table[200].red, saved[600]);
}

TEST_F(DacFile, AnswersOtherThanNOverwrite)
{
    for (const char* answer : {"type \"Y\"", "type \"y\"", "key Esc", "type \"q\""}) {
        boot_with_script(std::string("wait 30\n") + answer + "\n");
        // All four passes share one drive: without the removal, a file from the pass before would
        // satisfy file_exists().
        std::filesystem::remove(host_path("pavo.dac"));
        settings.display_mode = DisplayMode(8);
        set_display_mode();
        set_default_palette();
        save_dac_file();
        EXPECT_TRUE(file_exists()) << answer;
        EXPECT_EQ(file(), std::vector<uint8_t>(dac_table.begin(), dac_table.end())) << answer;
    }
}

TEST_F(DacFile, NLeavesTheFileAlone)
{
    for (const char* answer : {"n", "N"}) {
        boot_with_script(std::string("wait 30\ntype \"") + answer + "\"\n");
        // A file of nothing but 7s cannot be mistaken for the default palette, so an overwrite
        // would show.
        write_file(host_path("pavo.dac"), std::vector<uint8_t>(768, 7));
        settings.display_mode = DisplayMode(5);
        set_display_mode();
        set_default_palette();
        save_dac_file();
        EXPECT_EQ(file(), std::vector<uint8_t>(768, 7)) << answer;
    }
}

TEST_F(DacFile, QuestionIsShownAndTheCornerComesBack)
{
    for (int16_t mode : {5, 9}) {
        const std::string shot = host_path("question.png");
        // The dump has to come before the "n", while the question is still on the screen.
        boot_with_script("wait 20\ndump display " + shot + "\nwait 10\ntype \"n\"\n");
        settings.display_mode = DisplayMode(mode);
        set_display_mode();
        set_default_palette();
        // Colours run from 20 to 219 and differ between neighbours, so a corner put back shifted
        // would show. Pixel (0, 0) gets 20, never colour 0.
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 300; ++x) put_pixel(int16_t(x), int16_t(y), int16_t((x + y) % 200 + 20));
        const RgbImage before = render_display();
        save_dac_file();
        RgbImage after = render_display();
        // Outside the 800 x 600 mode the save writes colour 0 at (0, 0) first
        // to select the corner's bank, as the abort-or-save prompt does.
        if (mode != 9) std::copy_n(before.pixel(0, 0), 3, after.rgb.begin());
        EXPECT_EQ(before.rgb, after.rgb) << "mode " << mode;
        // While it waited for the answer the question stood in the top-left corner.
        const Picture asked = load_png(shot);
        // The strip holds 224 x 8 = 1,792 pixels, of which more than 200 must differ from the
        // picture.
        int changed = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 28 * 8; ++x) {
                const uint8_t* p = before.pixel(x, y);
                const Rgb& q = asked.at(x, y);
                changed += p[0] != q.r || p[1] != q.g || p[2] != q.b;
            }
        EXPECT_GT(changed, 200) << "mode " << mode;
    }
}

TEST_F(DacFile, MissingFileChangesNothing)
{
    set_default_palette();
    const auto before = dac_table;
    EXPECT_EQ(load_dac_file(), 0);
    EXPECT_EQ(dac_table, before);
}

TEST_F(DacFile, ShortFileReplacesOnlyTheEntriesItCovers)
{
    set_default_palette();
    const auto before = dac_table;
    write_file(host_path("pavo.dac"), std::vector<uint8_t>(30, 33));   // entries 0..9
    // Ten entries are enough for a non-zero result; only the missing file above gives 0.
    EXPECT_NE(load_dac_file(), 0);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(dac_table[i], 33) << i;
    for (int i = 30; i < 768; ++i) EXPECT_EQ(dac_table[i], before[i]) << i;
    // Blue of entry 9 is byte 3 x 9 + 2 = 29, the last one in the file.
    EXPECT_EQ(palette_table[9].blue, 33);
}

TEST_F(DacFile, FileThatCannotBeCreatedIsReported)
{
    boot_with_script("wait 30\ntype \"y\"\n");
    // A directory of the same name makes opening the file for writing fail.
    std::filesystem::create_directory(host_path("pavo.dac"));
    settings.display_mode = DisplayMode(5);
    set_display_mode();
    testing::internal::CaptureStdout();
    save_dac_file();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Unable to open save file \n"), std::string::npos) << out;
}

TEST_F(DacFile, FullDiskIsReportedAndLeavesNoCutOffFile)
{
    boot_with_script("wait 30\ntype \"y\"\n");
    settings.display_mode = DisplayMode(5);
    set_display_mode();
    set_default_palette();
    dos_set_disk_free(2, 500);   // C: holds 500 more bytes: the 768 do not fit
    testing::internal::CaptureStdout();
    save_dac_file();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Disk Full..............."), std::string::npos) << out;
    // Up to 500 bytes could have been written before the disk filled; that part must not remain.
    EXPECT_FALSE(file_exists());
}

TEST_F(DacFile, AFailedSaveKeepsTheDacFileSavedBefore)
{
    const std::string saved(768, '\x21');
    {
        std::ofstream(host_path("pavo.dac"), std::ios::binary) << saved;
    }
    boot_with_script("wait 30\ntype \"y\"\n");
    settings.display_mode = DisplayMode(5);
    set_display_mode();
    set_default_palette();
    dos_set_disk_free(2, 500);
    testing::internal::CaptureStdout();
    save_dac_file();
    testing::internal::GetCapturedStdout();
    std::ifstream in(host_path("pavo.dac"), std::ios::binary);
    // The old contents must survive byte for byte, so a save that emptied the file before finding
    // the disk full would fail here.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), saved);
}

}  // namespace
