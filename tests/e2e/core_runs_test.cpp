// The real pavo binary, run headless on the virtual clock with its drive C:
// in a temporary directory: the interactive start (left by EXIT), the batch
// run, its exits, and the build's own --version and --help.
#include "pavo_process.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PavoRun = pavo_test::PavoProcess;

struct CoreRuns : ::testing::Test {
    std::filesystem::path root;

    void SetUp() override
    {
        char pattern[] = "/tmp/pavo-e2e-core-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        std::filesystem::create_directory(root / "C");
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::filesystem::path drive_c(const std::string& name) const { return root / "C" / name; }

    void write_file(const std::filesystem::path& path, const std::string& contents) const
    {
        std::ofstream out(path, std::ios::binary);
        out << contents;
    }
    std::string read_file(const std::filesystem::path& path) const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Runs pavo with `arguments`, C: at root/C, and the environment settings
    // given ("NAME=value"). A script text, when given, feeds the run.
    PavoRun run(const std::vector<std::string>& arguments, std::vector<std::string> environment = {},
                const std::string& script = "")
    {
        if (!script.empty()) {
            write_file(root / "input.scr", script);
            environment.push_back("PAVO_SCRIPT=" + (root / "input.scr").string());
        }
        return pavo_test::run_pavo(drive_c(""), arguments, environment);
    }

    void write_targa(const std::filesystem::path& path, int width, int height) const
    {
        write_file(path, targa_ramp(width, height));
    }
};

// Once the logo, the start-up checks and their messages are over, a click on
// the control screen's EXIT.
constexpr const char* EXIT_CLICK = "wait 200\nclick 560 192\n";
constexpr const char* SAVED_PARAMETERS = "Default Parameters B1.0 D11 E1 F3 M6 OC:\\ o1 PC:\\ p1 Z2";

TEST_F(CoreRuns, VersionAndHelp)
{
    PavoRun version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind(" PAVO Ver 1.83\n", 0), 0u) << version.output;
    EXPECT_NE(version.output.find("build"), std::string::npos);

    PavoRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"PICTURE", "/F", "/P", "PAVO_DISPLAY", "PAVO_SCRIPT", "PAVO_DRIVES", "PAVO_ADAPTER",
                             "PAVO_BOARD", "PAVO_VIDEO", "PAVO_MOUSE", "PAVO_CLOCK", "EV680", "TSTAMP"})
        EXPECT_NE(help.output.find(word), std::string::npos) << word;
    // -h names no picture anyone has: it is --help, not a batch run.
    PavoRun h = run({"-h"});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.output, help.output);
}

TEST_F(CoreRuns, SlashFReadsTheParameterFileAndWritesItBackAtExit)
{
    write_file(drive_c("PAVO.PRM"), SAVED_PARAMETERS);
    PavoRun r = run({"/f"}, {}, EXIT_CLICK);
    EXPECT_EQ(r.status, 0) << r.errors;
    // D11 in the file shows that the file was read; the diffusion stays 0.
    EXPECT_EQ(r.output, "\nError in diffusion_adjustment...........ignoring\n");
    EXPECT_EQ(read_file(drive_c("PAVO.PRM")), "Default Parameters B1.0 D0 E1 F3 M6 OC:\\ o1 PC:\\ p1 Z2");
}

TEST_F(CoreRuns, ATruncatedParameterFileIsReportedAndReplacedAtExit)
{
    write_file(drive_c("PAVO.PRM"), "Default Parameters B1.0 D3");
    PavoRun r = run({"/F"}, {}, EXIT_CLICK);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.output, "Bad parameter file....ignoring\n");
    EXPECT_EQ(read_file(drive_c("PAVO.PRM")), "Default Parameters B0.0 D0 E1 F1 M4 OC:\\ o1 PC:\\ p1 Z1");
}

TEST_F(CoreRuns, CardThatDoesNotAnswerBringsTheWarningScreen)
{
    // The start-up logo stays up for 20 ticks before the card check.
    PavoRun r = run({}, {"PAVO_BOARD=absent"},
                    "wait 30\ndump text " + (root / "screen.txt").string() + "\nkey Enter\n" + EXIT_CLICK);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.output, "");
    std::string screen = read_file(root / "screen.txt");
    for (const char* line : {"Possible Problem with Digitizing Card Setup", "To Run PAVO without a card use......PAVO/F",
                             "WARNING: PAVO MAY NOT FUNCTION CORRECTLY", "Any Key To Run PAVO Without Confirming Card"})
        EXPECT_NE(screen.find(line), std::string::npos) << line;
}

TEST_F(CoreRuns, BatchRunWithAMissingPictureQuits)
{
    write_file(drive_c("PAVO.PRM"), SAVED_PARAMETERS);
    PavoRun r = run({"NOPE.TGA"});
    EXPECT_EQ(r.status, 4) << r.errors;
    // The last line of text is ended, so the shell's prompt starts on its own line.
    EXPECT_EQ(r.output, "Can't locate and open picture.......quitting\n");
    EXPECT_EQ(read_file(drive_c("PAVO.PRM")), SAVED_PARAMETERS);
}

TEST_F(CoreRuns, BatchRunConvertsWithTheBuiltInDefaultsNotTheParameterFile)
{
    write_file(drive_c("PAVO.PRM"), SAVED_PARAMETERS);   // would ask for GIF in mode 6
    write_targa(drive_c("PIC.TGA"), 64, 48);
    PavoRun r = run({"PIC.TGA"});
    EXPECT_EQ(r.status, 0) << r.errors;
    // Mode 3 (EGA 640x200, BIOS mode 0Eh) saved as PIK: four planes of 20000 bytes.
    ASSERT_TRUE(std::filesystem::exists(drive_c("PIC.pik")));
    EXPECT_EQ(std::filesystem::file_size(drive_c("PIC.pik")), 787u + 4u * (7u + 20000u));
    EXPECT_EQ(read_file(drive_c("PIC.pik")).substr(0, 2), std::string("\x0e\x00", 2));
    EXPECT_FALSE(std::filesystem::exists(drive_c("PIC.gif")));
    EXPECT_EQ(read_file(drive_c("PAVO.PRM")), SAVED_PARAMETERS);
    EXPECT_EQ(read_file(drive_c("PIC.TGA")).size(), 18u + 64u * 48u * 3u);
}

TEST_F(CoreRuns, TheLogoShowsWhereTheDisplayIsSeenAndLeavesNothingInTheFiles)
{
    write_targa(drive_c("PIC.TGA"), 64, 48);
    const std::vector<std::vector<std::string>> runs{{"M1", "F3", "PIC.gif"}, {"M3", "F1", "PIC.pik"},
                                                     {"M7", "F2", "PIC.pcx"}, {"M10", "F3", "PIC.gif"}};
    for (const std::vector<std::string>& switches : runs) {
        SCOPED_TRACE(switches[0] + " " + switches[1]);
        // A script can see the display: the logo is on it for its 20 ticks.
        const std::filesystem::path shot = root / "logo.png";
        std::filesystem::remove(shot);
        const PavoRun seen = run({"PIC.TGA", switches[0], switches[1]}, {}, "wait 5\ndump display " + shot.string() + "\n");
        EXPECT_EQ(seen.status, 0) << seen.errors;
        RgbImage logo;
        ASSERT_TRUE(read_png_file(shot, logo));
        std::set<uint32_t> colours;
        for (size_t i = 0; i + 2 < logo.rgb.size(); i += 3)
            colours.insert(uint32_t(logo.rgb[i]) << 16 | uint32_t(logo.rgb[i + 1]) << 8 | logo.rgb[i + 2]);
        EXPECT_EQ(logo.width, 320);
        EXPECT_GT(colours.size(), 16u) << "the logo's colours, not a blank screen";
        const std::string file = read_file(drive_c(switches[2]));
        EXPECT_FALSE(file.empty());
        // Without a script nobody sees a headless run's display: the logo
        // may be left undrawn, and everything the run makes is the same.
        std::filesystem::remove(drive_c(switches[2]));
        const PavoRun unseen = run({"PIC.TGA", switches[0], switches[1]});
        EXPECT_EQ(unseen.status, seen.status);
        EXPECT_EQ(unseen.output, seen.output);
        EXPECT_EQ(read_file(drive_c(switches[2])), file);
    }
}

struct BatchCase {
    std::vector<std::string> switches;
    const char* file;
    std::string magic;   // the file's first bytes
};

TEST_F(CoreRuns, BatchRunTakesItsSwitches)
{
    const BatchCase cases[] = {
        {{"M6", "F3"}, "PIC.gif", "GIF87a"},
        {{"F2"}, "PIC.pcx", std::string("\x0a\x05\x01", 3)},
        {{"M6", "F1"}, "PIC.pik", std::string("\x13\x00", 2)},   // VGA 320x200x256
        {{"M11"}, "PIC.pik", std::string("H\x00\xfd\x00\xb0", 5)},   // Hercules page
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.file);
        write_targa(drive_c("PIC.TGA"), 64, 48);
        std::vector<std::string> arguments = {"PIC.TGA"};
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        PavoRun r = run(arguments);
        EXPECT_EQ(r.status, 0) << r.errors;
        ASSERT_TRUE(std::filesystem::exists(drive_c(c.file)));
        EXPECT_EQ(read_file(drive_c(c.file)).substr(0, c.magic.size()), c.magic);
        EXPECT_FALSE(std::filesystem::exists(drive_c("PAVO.PRM")));
        std::filesystem::remove(drive_c(c.file));
    }
}

TEST_F(CoreRuns, BatchRunEndsAtOnceOnSaveThenAbort)
{
    write_targa(drive_c("PIC.TGA"), 64, 48);
    // The logo stays up for 20 ticks and the switch parser then flushes the
    // keyboard: the S comes just after, while the picture is being drawn.
    PavoRun r = run({"PIC.TGA"}, {}, "wait 25\nkey S\nwait 30\nkey A\n");
    EXPECT_EQ(r.status, 5) << r.errors;
    EXPECT_FALSE(std::filesystem::exists(drive_c("PIC.pik")));
    EXPECT_FALSE(std::filesystem::exists(drive_c("PAVO.PRM")));
}

TEST_F(CoreRuns, PictureFollowedBySlashFIsNoBatchRun)
{
    write_file(drive_c("PAVO.PRM"), SAVED_PARAMETERS);
    write_targa(drive_c("PIC.TGA"), 64, 48);
    PavoRun r = run({"PIC.TGA", "/F"}, {}, EXIT_CLICK);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.output, "") << "the parameter file is not read";
    EXPECT_FALSE(std::filesystem::exists(drive_c("PIC.pik")));
    // Not read, so EXIT writes the built-in settings over it.
    EXPECT_EQ(read_file(drive_c("PAVO.PRM")), "Default Parameters B0.0 D0 E1 F1 M4 OC:\\ o1 PC:\\ p1 Z1");
}

}  // namespace
