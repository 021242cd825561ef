// Switch words and parameter files at the limits of their input: files far
// beyond the reader's twenty words, a megabyte word, NUL bytes, DOS line
// ends, and directories of 66 to 4,096 characters. Every refusal takes its
// own message ("Bad parameter file....ignoring", the path switch's error);
// nothing is stored beyond the 67-byte paths.
#include "core_fixture.h"

#include "core/parameter_file.h"
#include "core/settings.h"
#include "platform/winlib.h"

#include <cstring>

namespace {

struct WordLimitsTest : CoreTest {
    Outcome read_file_text(const std::string& text)
    {
        write_file(PARAMETER_FILE_NAME, text);
        return run_captured([] { read_parameter_file(); });
    }
};

std::string words(int count, const std::string& word)
{
    std::string text = "Default Parameters";
    for (int i = 0; i < count; ++i) text += " " + word;
    return text;
}

TEST_F(WordLimitsTest, OversizedParameterFilesAreRefusedWhole)
{
    const std::string refused[] = {
        words(10000, "M6") + " Z2",                              // 10,002 words
        words(10000, "M6"),                                      // ... and no Z
        "Default Parameters O" + std::string(1 << 20, 'C') + " Z2",   // a word of a megabyte
        std::string(1 << 20, ' '),                               // a megabyte of blanks: no word at all
        words(19, "M6") + " Z2",                                 // 21 words
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(testing::Message() << text.size() << " bytes: " << text.substr(0, 40));
        Outcome out = read_file_text(text);
        EXPECT_EQ(out.exit_status, -1);
        EXPECT_EQ(out.printed, "Bad parameter file....ignoring");
        EXPECT_EQ(int(settings.display_mode), 3) << "the defaults stay";
        EXPECT_STREQ(settings.target_path, "C:\\");
    }
}

TEST_F(WordLimitsTest, NulBytesAndDosLineEndsInTheParameterFile)
{
    struct Case {
        const char* what;
        std::string text;
        std::string printed;
        int16_t display_mode;
    } cases[] = {
        {"CRLF line ends and a Ctrl-Z at the end, as DOS editors leave them",
         "Default Parameters\r\nM6\r\nZ2\r\n\x1a", "", 5},
        {"a NUL byte ends the text of its word", std::string("Default Parameters M6\0x Z2", 26), "", 5},
        {"a NUL byte after the Z word", std::string("Default Parameters M7 Z2\0", 25), "", 6},
        // A word that is nothing but a NUL byte is a switch with no letter.
        {"a word of NUL bytes", std::string("Default Parameters M6 \0\0 Z2", 28),
         "\nDid not recognize argument number 2 after the file name !\n"
         "Would you like to quit now ? (y/n)\nIgnoring argument........continuing\n",
         5},
        {"NUL bytes only", std::string(64, '\0'), "Bad parameter file....ignoring", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boot();
        win_key_push('n');
        Outcome out = read_file_text(c.text);
        EXPECT_EQ(out.exit_status, -1);
        EXPECT_EQ(out.printed, c.printed);
        EXPECT_EQ(int(settings.display_mode), c.display_mode);
        EXPECT_EQ(settings.zoom_mode, c.display_mode == 3 ? 0 : 1);
    }
}

// "C:\" and as many letters as make `length` characters in all.
std::string path_of_length(size_t length) { return "C:\\" + std::string(length - 3, 'N'); }

TEST_F(WordLimitsTest, DirectoriesLongerThanAPathAreRefusedWithTheirSwitchMessage)
{
    for (size_t length : {size_t(67), size_t(68), size_t(69), size_t(4096)}) {
        SCOPED_TRACE(length);
        const std::string path = path_of_length(length);
        Outcome out = parse_words({"O" + path, "P" + path});
        EXPECT_EQ(out.exit_status, -1);
        EXPECT_EQ(out.printed,
                  "\nError in Target Path...........Ignoring\n"
                  "\nError in Picture Path........Ignoring\n");
        EXPECT_STREQ(settings.target_path, "C:\\");
        EXPECT_STREQ(settings.picture_path, "C:\\");
    }
    // In the parameter file: a 68-character directory makes a 69-character
    // word, which the reader holds; the switch then refuses it.
    Outcome out = read_file_text("Default Parameters O" + path_of_length(68) + " M6 Z2");
    EXPECT_EQ(out.printed, "\nError in Target Path...........Ignoring\n");
    EXPECT_EQ(int(settings.display_mode), 5);
    EXPECT_STREQ(settings.target_path, "C:\\");
}

TEST_F(WordLimitsTest, LongNumbersAndWordsOfEverySwitchStayInRange)
{
    const std::string digits(4096, '9');
    Outcome out = parse_words({"D" + digits, "M" + digits, "o" + digits, "Z" + digits, "E" + digits, "F" + digits,
                               "B0." + digits, "D-" + digits});
    EXPECT_EQ(out.exit_status, -1);
    EXPECT_EQ(settings.diffusion_adjustment, 0);
    EXPECT_EQ(int(settings.display_mode), 3);
    EXPECT_EQ(int(settings.color_option), 0);
    EXPECT_EQ(settings.zoom_mode, 0);
    EXPECT_EQ(int(settings.expanded_vga), 0);
    EXPECT_EQ(int(settings.output_type), 0);
    // B0.999... of 4,096 digits reads as the double nearest to it, 1.0: four quarters.
    EXPECT_EQ(settings.bright_adjustment, 4);
    // A brightness of a thousand digits is out of range and quits.
    out = parse_words({"B" + digits});
    EXPECT_EQ(out.exit_status, EXIT_SWITCH_QUIT);
    EXPECT_EQ(out.printed, "\nError in bright_adjustment...........quitting");
}

}  // namespace
