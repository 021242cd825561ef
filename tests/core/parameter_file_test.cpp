// PAVO.PRM: the exact line the writer produces, read back through the
// switches, and the files the reader refuses.
#include "core_fixture.h"

#include "core/parameter_file.h"
#include "core/settings.h"
#include "platform/drives.h"
#include "platform/winlib.h"

#include <cstring>

namespace {

void expect_same_settings(const Settings& a, const Settings& b)
{
    EXPECT_EQ(a.zoom_mode, b.zoom_mode);
    EXPECT_EQ(a.display_mode, b.display_mode);
    EXPECT_EQ(a.pattern, b.pattern);
    EXPECT_EQ(a.bright_adjustment, b.bright_adjustment);
    EXPECT_EQ(a.bright_column, b.bright_column);
    EXPECT_EQ(a.diffusion_adjustment, b.diffusion_adjustment);
    EXPECT_EQ(a.color_option, b.color_option);
    EXPECT_EQ(a.optimize_palette, b.optimize_palette);
    EXPECT_EQ(a.expanded_vga, b.expanded_vga);
    EXPECT_EQ(a.output_type, b.output_type);
    EXPECT_STREQ(a.target_path, b.target_path);
    EXPECT_STREQ(a.picture_path, b.picture_path);
}

struct ParameterFileTest : CoreTest {
    void SetUp() override
    {
        CoreTest::SetUp();
        std::filesystem::create_directory(host("PAVO"));
        set_start_dir("C:\\PAVO\\");
    }
    Outcome read() { return run_captured([] { read_parameter_file(); }); }
    int16_t read_result()
    {
        int16_t result = 0;
        ::testing::internal::CaptureStdout();
        result = read_parameter_file();
        last_printed = ::testing::internal::GetCapturedStdout();
        return result;
    }
    // Reads `text` as the file at a fresh start.
    int16_t read_fresh(const std::string& text)
    {
        write_file("PAVO.PRM", text);
        fresh_machine(machine_config());
        set_start_dir("C:\\PAVO\\");
        return read_result();
    }
    std::string last_printed;
};

// Settings as a user leaves them, the exact line written, and the same
// settings back after a fresh start reads the file.
struct RoundTripCase {
    void (*set)();
    const char* line;
};

void set_fields(int16_t zoom, int16_t mode, int16_t pattern, int16_t quarters, int16_t diffusion, int16_t option,
                int16_t chip, int16_t type, const char* target, const char* picture)
{
    settings.zoom_mode = zoom;
    settings.display_mode = DisplayMode(mode);
    settings.pattern = pattern;
    set_bright_adjustment(quarters);
    settings.diffusion_adjustment = diffusion;
    set_color_option(ColorOption(option));
    settings.expanded_vga = Chip(chip);
    settings.output_type = OutputType(type);
    std::strcpy(settings.target_path, target);
    std::strcpy(settings.picture_path, picture);
}

TEST_F(ParameterFileTest, RoundTripWritesTheExactLineAndRestoresEverySetting)
{
    std::filesystem::create_directory(host("OUT"));
    const RoundTripCase cases[] = {
        {[] {}, "Default Parameters B0.0 D0 E1 F1 M4 OC:\\PAVO\\ o1 PC:\\PAVO\\ p1 Z1"},
        {[] { set_fields(2, 9, 1, -10, 10, 5, 1, 1, "C:\\OUT\\", "C:\\"); },
         "Default Parameters B-2.5 D10 E2 F2 M10 OC:\\OUT\\ o6 PC:\\ p2 Z3"},
        {[] { set_fields(1, 8, 1, 10, 7, 2, 1, 2, "C:\\OUT\\", "C:\\PAVO\\"); },
         "Default Parameters B2.5 D7 E2 F3 M9 OC:\\OUT\\ o3 PC:\\PAVO\\ p2 Z2"},
        {[] { set_fields(0, 0, 0, 20, 1, 1, 0, 0, "C:\\OUT", "C:\\OUT\\"); },
         "Default Parameters B5.0 D1 E1 F1 M1 OC:\\OUT o2 PC:\\OUT\\ p1 Z1"},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.line);
        fresh_machine(machine_config());
        set_start_dir("C:\\PAVO\\");
        c.set();
        const Settings written = settings;
        ASSERT_EQ(write_parameter_file(), 0);
        EXPECT_EQ(read_file("PAVO.PRM"), c.line) << "one line, no line end";

        fresh_machine(machine_config());
        set_start_dir("C:\\PAVO\\");
        EXPECT_EQ(read_result(), 0);
        EXPECT_EQ(last_printed, "");
        expect_same_settings(settings, written);
    }
}

// Every brightness the scale and the B switch can set comes back from the
// file as it went in, the odd quarters too (halves are written away from zero).
TEST_F(ParameterFileTest, EveryQuarterOfBrightnessSurvivesTheRoundTrip)
{
    const std::pair<int16_t, const char*> words[] = {{5, "B1.3 "}, {-5, "B-1.3 "}, {1, "B0.3 "}, {-1, "B-0.3 "},
                                                     {3, "B0.8 "}, {-19, "B-4.8 "}, {0, "B0.0 "}, {-20, "B-5.0 "}};
    for (const auto& [quarters, word] : words) {
        set_bright_adjustment(quarters);
        ASSERT_EQ(write_parameter_file(), 0);
        EXPECT_NE(read_file("PAVO.PRM").find(std::string("Parameters ") + word), std::string::npos)
            << quarters << ": " << read_file("PAVO.PRM");
    }
    for (int16_t quarters = -20; quarters <= 20; ++quarters) {
        SCOPED_TRACE(quarters);
        set_bright_adjustment(quarters);
        ASSERT_EQ(write_parameter_file(), 0);
        // Written and read three times over: no drift.
        for (int round = 0; round < 3; ++round) {
            set_bright_adjustment(0);
            ASSERT_EQ(read_result(), 0);
            EXPECT_EQ(settings.bright_adjustment, quarters);
            EXPECT_EQ(settings.bright_column, quarters / 2 + 13);
            ASSERT_EQ(write_parameter_file(), 0);
        }
    }
}

TEST_F(ParameterFileTest, MissingFileIsSilent)
{
    EXPECT_EQ(read_result(), -1);
    EXPECT_EQ(last_printed, "");
    EXPECT_EQ(int(settings.display_mode), 3);
}

TEST_F(ParameterFileTest, FilesWithoutTheFinalZWordAreRefused)
{
    const std::string full = "Default Parameters B1.0 D3 E1 F1 M6 OC:\\PAVO\\ o1 PC:\\PAVO\\ p1 Z2";
    std::string too_many = "Default Parameters";
    for (int i = 0; i < 18; ++i) too_many += " D" + std::to_string(i % 10);
    const std::string refused[] = {
        "",
        "Default Parameters",
        full.substr(0, full.size() - 3),            // cut before the Z word
        full.substr(0, full.size() - 10),
        "Default Parameters M6 z2",                  // the writer's Z is upper case
        full + " D4",
        "Default Parameters M6\x1a Z2",             // a DOS text file ends at its Ctrl-Z
        // More than the reader's storage holds is refused whole, never cut short.
        too_many + " Z2",                                              // 21 words
        "Default Parameters M6 O" + std::string(69, 'A') + " Z2",     // a 70-character word
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(read_fresh(text), -1);
        EXPECT_EQ(last_printed, "Bad parameter file....ignoring");
        EXPECT_EQ(int(settings.display_mode), 3);
        EXPECT_EQ(settings.bright_adjustment, 0);
    }
}

TEST_F(ParameterFileTest, ReaderTakesAnyWhiteSpaceAndAnyHeading)
{
    const char* accepted[] = {
        "Hello World M6 Z2",
        "x y\r\nM6\r\nZ2\r\n",
        "  Default\tParameters   M6  Z2 \n",
        "Default Parameters M6 Z2\x1a garbage after the end of text",
    };
    for (const char* text : accepted) {
        SCOPED_TRACE(text);
        EXPECT_EQ(read_fresh(text), 0);
        EXPECT_EQ(last_printed, "");
        EXPECT_EQ(int(settings.display_mode), 5);
        EXPECT_EQ(settings.zoom_mode, 1);
    }
}

// The file's words go through the switches: a pair the chip cannot show is
// refused as on the command line, the second word of it left out.
TEST_F(ParameterFileTest, ASuperVgaPairTheChipLacksIsRefusedAsOnTheCommandLine)
{
    struct PairCase {
        const char* text;
        const char* printed;
        int16_t chip, mode;
    };
    const char* paradise = "\nPARADISE Extended VGA does not support display selection...ignoring";
    const char* tseng = "\nTSENG Extended VGA does not support display selection...ignoring";
    const PairCase cases[] = {
        // The writer's order: E before M.
        {"Default Parameters B0.0 D0 E3 F3 M10 OC:\\PAVO\\ o1 PC:\\PAVO\\ p1 Z1", paradise, 2, 3},
        {"Default Parameters M10 E3 Z1", paradise, 0, 9},
        {"Default Parameters E2 M8 Z1", tseng, 1, 3},
        {"Default Parameters E3 M9 Z1", "", 2, 8},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_fresh(c.text), 0);
        EXPECT_EQ(last_printed, c.printed);
        EXPECT_EQ(int(settings.expanded_vga), c.chip);
        EXPECT_EQ(int(settings.display_mode), c.mode);
    }
}

TEST_F(ParameterFileTest, TwentyWordsOfSixtyNineCharactersAreRead)
{
    // The longest word is read whole and then judged by its switch.
    EXPECT_EQ(read_fresh("Default Parameters M6 D" + std::string(68, '1') + " Z2"), 0);
    EXPECT_EQ(last_printed, "\nError in diffusion_adjustment...........ignoring");
    EXPECT_EQ(int(settings.display_mode), 5);

    std::string twenty = "Default Parameters";
    for (int i = 0; i < 17; ++i) twenty += " D" + std::to_string(i % 10);
    EXPECT_EQ(read_fresh(twenty + " Z3"), 0);
    EXPECT_EQ(settings.diffusion_adjustment, 6);
    EXPECT_EQ(settings.zoom_mode, 2);
}

TEST_F(ParameterFileTest, ADirectoryWithABlankSplitsIntoTwoWords)
{
    std::filesystem::create_directory(host("MY PICS"));
    std::strcpy(settings.picture_path, "C:\\MY PICS\\");
    ASSERT_EQ(write_parameter_file(), 0);
    EXPECT_EQ(read_file("PAVO.PRM"),
              "Default Parameters B0.0 D0 E1 F1 M4 OC:\\PAVO\\ o1 PC:\\MY PICS\\ p1 Z1");

    // "PC:\MY" is still a usable prefix (C:\MYpavotest.xxx can be made), and
    // "PICS\" is a switch word of its own: P again, with no such directory.
    std::strcpy(settings.picture_path, "C:\\PAVO\\");
    EXPECT_EQ(read_result(), 0);
    EXPECT_EQ(last_printed, "\nError in Picture Path........Ignoring\n");
    EXPECT_STREQ(settings.picture_path, "C:\\PAVO\\");

    // A second word that is no switch at all brings the question; words count
    // from the first one after the heading.
    write_file("PAVO.PRM", "Default Parameters B0.0 D0 E1 F1 M4 OC:\\MY X\\ o1 PC:\\PAVO\\ p1 Z1");
    win_key_push('n');
    EXPECT_EQ(read_result(), 0);
    EXPECT_EQ(last_printed,
              "\nDid not recognize argument number 7 after the file name !\n"
              "Would you like to quit now ? (y/n)\n"
              "Ignoring argument........continuing\n");
    EXPECT_STREQ(settings.target_path, "C:\\MY");
}

TEST_F(ParameterFileTest, BadBrightnessInTheFileEndsTheProgram)
{
    write_file("PAVO.PRM", "Default Parameters B9.0 Z1");
    Outcome out = read();
    EXPECT_EQ(out.exit_status, EXIT_SWITCH_QUIT);
    EXPECT_EQ(out.printed, "\nError in bright_adjustment...........quitting");
}

TEST_F(ParameterFileTest, FileThatCannotBeCreatedOrWrittenGivesMinusOne)
{
    std::filesystem::create_directory(host("PAVO.PRM"));
    EXPECT_EQ(write_parameter_file(), -1);
    std::filesystem::remove(host("PAVO.PRM"));

    // A full disk: the file is not written, and the one written before stays whole.
    EXPECT_EQ(write_parameter_file(), 0);
    const std::string before = read_file("PAVO.PRM");
    settings.display_mode = DisplayMode::SVGA_640X480;
    dos_set_disk_free(2, 20);
    EXPECT_EQ(write_parameter_file(), -1);
    dos_set_disk_free(2, DISK_FREE_UNLIMITED);
    EXPECT_EQ(read_file("PAVO.PRM"), before);
    EXPECT_EQ(read_result(), 0);
}

}  // namespace
