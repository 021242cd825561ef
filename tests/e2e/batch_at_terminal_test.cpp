// A batch run as a person at a terminal meets it, and the script forms that
// catch a run's last screen.
#include "pavo_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace pavo_test;

namespace {

// A small 24-bit picture, bottom row first.
std::string small_targa(int width, int height)
{
    std::string t(18, '\0');
    t[2] = 2;
    t[12] = char(width);
    t[14] = char(height);
    t[16] = 24;
    for (int i = 0; i < width * height; ++i) t += std::string{char(i * 7), char(i * 3), char(200 - i)};
    return t;
}

struct BatchAtTerminal : ::testing::Test {
    ScratchDirectory dir;
    void SetUp() override { write_file(dir.path / "PIC.TGA", small_targa(40, 30)); }
};

// "Q" is no switch: the run asks whether to quit, and a person answers.
TEST_F(BatchAtTerminal, TheQuitQuestionReadsThePersonsKey)
{
    struct Case {
        const char* key;
        bool converted;
    };
    for (const Case& c : {Case{"y", false}, Case{"Y", false}, Case{"n", true}, Case{"x", true}}) {
        SCOPED_TRACE(c.key);
        std::filesystem::remove(dir.path / "PIC.gif");
        PavoProcess r = run_pavo_at_terminal(dir.path, {"PIC.TGA", "Q", "M9", "F3"}, {{"(y/n)", c.key}});
        EXPECT_EQ(r.status, c.converted ? 0 : 1) << r.output;
        EXPECT_NE(r.output.find("Would you like to quit now ? (y/n)"), std::string::npos) << r.output;
        EXPECT_EQ(std::filesystem::exists(dir.path / "PIC.gif"), c.converted) << r.output;
        EXPECT_EQ(r.output.find("Ignoring argument........continuing") != std::string::npos, c.converted);
    }
}

TEST_F(BatchAtTerminal, WithoutAnAnswerTheQuestionAnswersItselfAndTheTerminalIsPutBack)
{
    const auto start = std::chrono::steady_clock::now();
    PavoProcess r = run_pavo_at_terminal(dir.path, {"PIC.TGA", "Q", "M9", "F3"}, {});
    // The person at the terminal had the PC's time to answer: 50000 polls
    // of the keyboard, about two and a half seconds.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Ignoring argument........continuing"), std::string::npos) << r.output;
    EXPECT_TRUE(std::filesystem::exists(dir.path / "PIC.gif"));
}

TEST_F(BatchAtTerminal, WithoutATerminalTheQuestionDoesNotWait)
{
    PavoProcess r = run_pavo(dir.path, {"PIC.TGA", "Q", "M9", "F3"});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.output.find("Ignoring argument........continuing"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.path / "PIC.gif"));
}

TEST_F(BatchAtTerminal, TheLastLineOfTextIsEnded)
{
    for (const char* mode : {"M5", "M9"}) {
        PavoProcess r = run_pavo(dir.path, {"PIC.TGA", mode, "F3"});
        ASSERT_FALSE(r.output.empty()) << mode;
        EXPECT_EQ(r.output.back(), '\n') << mode << ": " << r.output;
    }
}

TEST_F(BatchAtTerminal, LoadDacWithoutTheFileUsesTheDefaultColoursAndSaysSo)
{
    PavoProcess r = run_pavo(dir.path, {"PIC.TGA", "M9", "o5", "F3"});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.output.find("\"pavo.dac\" was not found"), std::string::npos) << r.output;
    // The GIF's global colour table (after the 13-byte header) is not all black.
    std::string gif = read_file(dir.path / "PIC.gif");
    ASSERT_GT(gif.size(), 13u + 768u);
    EXPECT_NE(gif.substr(13, 768), std::string(768, '\0'));
}

TEST_F(BatchAtTerminal, ADumpAtEndCatchesTheConvertedPicture)
{
    write_file(dir.path / "run.scr", "dump display end.png at end\ndump text end.txt AT END\n");
    PavoProcess r = run_pavo(dir.path, {"PIC.TGA", "M9", "F3"}, {"PAVO_SCRIPT=" + (dir.path / "run.scr").string()});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    std::string png = read_file(dir.path / "end.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // 640 x 480: the picture's mode, not the text screen the exit leaves.
    EXPECT_EQ(uint8_t(png[18]) * 256 + uint8_t(png[19]), 640);
    EXPECT_EQ(uint8_t(png[22]) * 256 + uint8_t(png[23]), 480);
    EXPECT_NE(read_file(dir.path / "end.txt").find("the display shows graphics"), std::string::npos);
}

TEST_F(BatchAtTerminal, ADumpThatCannotBeWrittenIsOneClearMessage)
{
    write_file(dir.path / "run.scr", "dump display /nonexistent/x.png\n");
    PavoProcess r = run_pavo(dir.path, {"PIC.TGA", "M9", "F3"}, {"PAVO_SCRIPT=" + (dir.path / "run.scr").string()});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.errors.find("cannot write the PNG file (No such file or directory)"), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find("ended before line"), std::string::npos) << r.errors;
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
}

}  // namespace
