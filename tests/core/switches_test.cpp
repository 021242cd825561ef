// The command-line switches: every letter with good and bad values, the
// Tseng and Paradise combinations in both orders, the directory tests and the question
// after an unknown word.
#include "core_fixture.h"

#include "convert/views.h"
#include "core/settings.h"
#include "core/switches.h"
#include "platform/speaker.h"
#include "platform/winlib.h"

#include <cstring>

namespace {

// Calls parse_words on its own, without a whole program run. Tests that rebuild the machine with
// boot or fresh_machine set the batch flag again themselves.
struct SwitchTest : CoreTest {
    void SetUp() override
    {
        CoreTest::SetUp();
        // A batch run: an ending switch must not write a parameter file.
        run_state.batch_mode = TRUE_FLAG;
    }
};

// quarters is the number times 4, cut towards zero. The column is 13 plus half the quarters, cut
// the same way: B-0.3 gives -1.2, so -1 quarter and column 13, and B2.5 gives 10 quarters and
// column 13 + 5 = 18.
struct BrightCase {
    const char* word;
    int16_t quarters;
    int16_t column;
};

TEST_F(SwitchTest, BrightnessIsTruncatedQuartersWithItsMarkerColumn)
{
    // Reading stops at the first character that does not fit, and a word without a number counts
    // as 0. "B0x5" is 0 because hexadecimal is not taken, while the exponent in "B1e0" is. The two
    // long words show that digits far along the word still count.
    const BrightCase cases[] = {
        {"B5", 20, 23},   {"B-5", -20, 3},  {"B-0.3", -1, 13}, {"B0.9", 3, 14}, {"B-1.0", -4, 11},
        {"B+2.5", 10, 18}, {"b1.25", 5, 15}, {"B", 0, 13},      {"Bx", 0, 13},  {"B2.5junk", 10, 18},
        {"B0x5", 0, 13},  {"Binf", 0, 13}, {"B.5", 2, 14},    {"B1e0", 4, 15},
        {"B0000000000000000000000000000000000000000000000000000000000000000000002", 8, 17},
        {"B1.00000000000000000000000000000000000000000000000000000000000000000009", 4, 15},
    };
    for (const BrightCase& c : cases) {
        SCOPED_TRACE(c.word);
        // Starts from a value that none of the cases expects, so a result of 0 proves that the
        // word was applied and not skipped.
        set_bright_adjustment(7);
        Outcome out = parse_words({c.word});
        // -1 stands for a parse that came back without ending the program.
        EXPECT_EQ(out.exit_status, -1);
        EXPECT_EQ(out.printed, "");
        EXPECT_EQ(settings.bright_adjustment, c.quarters);
        EXPECT_EQ(settings.bright_column, c.column);
        EXPECT_EQ(BRIGHTNESS_SCALE[settings.bright_column], c.column == 13 ? '0' : BRIGHTNESS_SCALE[c.column]);
    }
}

// The range is -5 to 5, ends included, and is tested before the cut to quarters: -5.01 * 4 is
// -20.04, which would be cut to a valid -20. A refused word leaves the adjustment as it was.
TEST_F(SwitchTest, BrightnessOutOfRangeQuitsWithTheSwitchStatus)
{
    for (const char* word : {"B5.1", "B-5.01", "B1e3", "B99999999999999999999",
                             "B9999999999999999999999999999999999999999999999999999999999999999999999999"}) {
        SCOPED_TRACE(word);
        set_bright_adjustment(6);
        Outcome out = parse_words({word, "M6"});
        EXPECT_EQ(out.exit_status, EXIT_SWITCH_QUIT);
        EXPECT_EQ(out.printed, "\nError in bright_adjustment...........quitting");
        EXPECT_EQ(settings.bright_adjustment, 6);
        EXPECT_EQ(int(settings.display_mode), 3) << "nothing after the quitting word is applied";
    }
}

// One switch word applied to the defaults: what is printed and what changes.
struct SwitchCase {
    std::vector<std::string> words;
    const char* printed;
    void (*check)();
};

TEST_F(SwitchTest, ValuesInAndOutOfRange)
{
    const char* diffusion = "\nError in diffusion_adjustment...........ignoring";
    const char* display = "\nError in display selection...........ignoring";
    // The same text as display but with a line feed at the end: this one belongs to M, the other
    // to E.
    const char* display_nl = "\nError in display selection...........ignoring\n";
    const char* tseng = "\nTSENG Extended VGA does not support display selection...ignoring";
    const char* paradise = "\nPARADISE Extended VGA does not support display selection...ignoring";
    const char* option = "\nError in Color <O>ption selection...........ignoring\n";
    // D is stored as typed, the other numbers one lower. What happens outside the range differs by
    // letter: D, E, M and o print a message and keep the old value, F keeps it silently, and Z
    // falls back to 0 without a word. M65541 would be 5 if cut to 16 bits, hence the check that it
    // is refused.
    const SwitchCase cases[] = {
        {{"D10"}, "", [] { EXPECT_EQ(settings.diffusion_adjustment, 10); }},
        {{"d0"}, "", [] { EXPECT_EQ(settings.diffusion_adjustment, 0); }},
        {{"D5", "D11"}, diffusion, [] { EXPECT_EQ(settings.diffusion_adjustment, 5); }},
        {{"D5", "D-1"}, diffusion, [] { EXPECT_EQ(settings.diffusion_adjustment, 5); }},
        {{"E1"}, "", [] { EXPECT_EQ(int(settings.expanded_vga), 0); }},
        {{"e3"}, "", [] { EXPECT_EQ(int(settings.expanded_vga), 2); }},
        {{"E37"}, "", [] { EXPECT_EQ(int(settings.expanded_vga), 2); }},   // only the first character counts
        {{"E3", "E4"}, display, [] { EXPECT_EQ(int(settings.expanded_vga), 2); }},
        {{"E3", "E"}, display, [] { EXPECT_EQ(int(settings.expanded_vga), 2); }},
        // Tseng has no 640x400: whichever comes second is refused.
        {{"M8", "E2"}, tseng, [] {
             // M8 came first and stands. The chip stays at its default 0, so the refusal touches
             // only the later word.
             EXPECT_EQ(int(settings.display_mode), 7);
             EXPECT_EQ(int(settings.expanded_vga), 0);
         }},
        {{"E2", "M8"}, tseng, [] {
             EXPECT_EQ(int(settings.expanded_vga), 1);
             EXPECT_EQ(int(settings.display_mode), 3);
         }},
        {{"E2", "M9"}, "", [] { EXPECT_EQ(int(settings.display_mode), 8); }},
        // Paradise has no 800x600: whichever comes second is refused.
        {{"M10", "E3"}, paradise, [] {
             EXPECT_EQ(int(settings.display_mode), 9);
             EXPECT_EQ(int(settings.expanded_vga), 0);
         }},
        {{"E3", "M10"}, paradise, [] {
             EXPECT_EQ(int(settings.expanded_vga), 2);
             EXPECT_EQ(int(settings.display_mode), 3);
         }},
        {{"E3", "M8", "M9"}, "", [] { EXPECT_EQ(int(settings.display_mode), 8); }},
        {{"M10", "E2"}, "", [] { EXPECT_EQ(int(settings.expanded_vga), 1); }},
        {{"M8", "E3", "M10"}, paradise, [] {
             // Paradise does have 640x400, so E3 is accepted after M8. Only M10 is refused, and
             // mode 7 from the first word survives.
             EXPECT_EQ(int(settings.expanded_vga), 2);
             EXPECT_EQ(int(settings.display_mode), 7);
         }},
        {{"F2"}, "", [] { EXPECT_EQ(int(settings.output_type), 1); }},
        {{"f3"}, "", [] { EXPECT_EQ(int(settings.output_type), 2); }},
        {{"F3", "F4"}, "", [] { EXPECT_EQ(int(settings.output_type), 2); }},
        {{"F3", "Fx"}, "", [] { EXPECT_EQ(int(settings.output_type), 2); }},
        {{"M1"}, "", [] { EXPECT_EQ(int(settings.display_mode), 0); }},
        {{"m11"}, "", [] { EXPECT_EQ(int(settings.display_mode), 10); }},
        {{"M0"}, display_nl, [] { EXPECT_EQ(int(settings.display_mode), 3); }},
        {{"M12"}, display_nl, [] { EXPECT_EQ(int(settings.display_mode), 3); }},
        {{"M65541"}, display_nl, [] { EXPECT_EQ(int(settings.display_mode), 3); }},   // never wraps into range
        {{"o6"}, "", [] {
             // Whether an option optimises does not follow from its size: 0 and 5 do, 1 and 3 do
             // not.
             EXPECT_EQ(int(settings.color_option), 5);
             EXPECT_TRUE(option_optimises(settings.color_option));
         }},
        {{"o2"}, "", [] {
             EXPECT_EQ(int(settings.color_option), 1);
             EXPECT_FALSE(option_optimises(settings.color_option));
         }},
        {{"o4", "o0"}, option, [] {
             EXPECT_EQ(int(settings.color_option), 3);
             EXPECT_FALSE(option_optimises(settings.color_option));
         }},
        {{"o7"}, option, [] {
             EXPECT_EQ(int(settings.color_option), 0);
             EXPECT_TRUE(option_optimises(settings.color_option));
         }},
        {{"p2"}, "", [] { EXPECT_EQ(settings.pattern, 1); }},
        {{"p2", "p1"}, "", [] { EXPECT_EQ(settings.pattern, 0); }},
        {{"Z3"}, "", [] { EXPECT_EQ(settings.zoom_mode, 2); }},
        {{"z2"}, "", [] { EXPECT_EQ(settings.zoom_mode, 1); }},
        {{"Z3", "Z0"}, "", [] { EXPECT_EQ(settings.zoom_mode, 0); }},
        {{"Z3", "Z4"}, "", [] { EXPECT_EQ(settings.zoom_mode, 0); }},
        {{"C"}, "", [] {
             // C switches on both flags. The loop clears them before each case, so they cannot be
             // left over from an earlier one.
             EXPECT_TRUE(run_state.card_present);
             EXPECT_TRUE(run_state.board_active);
         }},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        // Each case starts from the defaults on a new machine with the same configuration.
        // Otherwise the expected "unchanged" values, and the count of speaker entries below, would
        // depend on the case before.
        fresh_machine(machine_config());
        set_start_dir("C:\\");
        run_state.batch_mode = TRUE_FLAG;
        run_state.card_present = run_state.board_active = 0;
        Outcome out = parse_words(c.words);
        EXPECT_EQ(out.exit_status, -1);
        EXPECT_EQ(out.printed, c.printed);
        // One beep leaves two entries in the history, and no case here prints more than one
        // message.
        EXPECT_EQ(speaker_history().size(), *c.printed ? 2u : 0u) << "every message has its beep";
        c.check();
    }
}

// Unlike the other numbered letters, a bad p ends the program. A bare "p" counts as bad too, where
// a bare B is simply 0.
TEST_F(SwitchTest, BadPatternQuits)
{
    for (const char* word : {"p3", "p0", "p"}) {
        SCOPED_TRACE(word);
        Outcome out = parse_words({word});
        EXPECT_EQ(out.exit_status, EXIT_SWITCH_QUIT);
        EXPECT_EQ(out.printed, "\nError in pattern selection...........quitting");
    }
}

TEST_F(SwitchTest, LaterWordsOverrideEarlierOnes)
{
    Outcome out = parse_words({"M5", "D3", "M7", "D9", "F3", "F1"});
    EXPECT_EQ(out.printed, "");
    EXPECT_EQ(int(settings.display_mode), 6);
    EXPECT_EQ(settings.diffusion_adjustment, 9);
    EXPECT_EQ(int(settings.output_type), 0);
}

// An empty word list is enough, because this work is done at the end of the parse whatever the
// words were.
TEST_F(SwitchTest, EndsWithOrderedViewsABlueScreenAndNoTypeAhead)
{
    // The corners are given the wrong way round, 300 before 100 and 250 before 50, so the parse
    // has to swap both pairs.
    zoom_rect = {300, 250, 100, 50};
    win_key_push('q');
    parse_words({});
    EXPECT_EQ(zoom_rect, (ViewRect{100, 50, 300, 250}));
    EXPECT_FALSE(win_key_waiting());
    // The last cell of the 25 by 80 screen: a clear that stopped short would miss it.
    TextCell cell = win_read_cell(24, 79);
    EXPECT_EQ(cell.character, ' ');
    // A text attribute holds the background in its high four bits and the foreground in the low
    // four.
    EXPECT_EQ(cell.attribute, (BLUE << 4) | WHITE);
}

struct PauseCase {
    const char* word;
    uint32_t pause;   // ticks after the beep's six
};

TEST_F(SwitchTest, MessagesHoldTheirPause)
{
    const PauseCase cases[] = {
        {"D11", 40}, {"E4", 50}, {"M0", 50}, {"o9", 50}, {"OC:\\MISSING\\", 50}, {"PB:\\", 50}, {"M3", 0},
    };
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(c.word);
        uint32_t start = bios_ticks();
        parse_words({c.word});
        uint32_t elapsed = bios_ticks() - start;
        // D11 must take 6 + 40 = 46 ticks. M3 prints nothing, so it has neither beep nor pause and
        // expects 0.
        uint32_t expected = c.pause ? 6 + c.pause : 0;
        EXPECT_GE(elapsed, expected);
        // One tick more is allowed, since the clock may have been just short of its next tick at
        // the start.
        EXPECT_LE(elapsed, expected + 1);
    }
}

// --- directories --------------------------------------------------------------

struct PathCase {
    const char* word;
    const char* stored;       // the path afterwards
    const char* printed;
};

// A directory is tried out by making a probe file whose name is put straight behind the path. A
// good path is kept as typed, lower case included, and a bad one is replaced by the start
// directory. Drive A is mapped to a host directory and B is not, which gives the two drive
// messages.
TEST_F(SwitchTest, TargetAndPictureDirectories)
{
    std::filesystem::create_directory(host("OUT"));
    std::filesystem::create_directory(host("floppy"));
    boot("A=" + host("floppy").string());
    // Needed once more after boot, as in the other tests that set up the machine anew.
    run_state.batch_mode = TRUE_FLAG;
    const PathCase cases[] = {
        {"OC:\\OUT\\", "C:\\OUT\\", ""},
        {"Oc:\\out\\", "c:\\out\\", ""},
        {"O\\OUT\\", "\\OUT\\", ""},
        {"OC:\\OUT", "C:\\OUT", ""},   // probes C:\OUTpavotest.xxx, kept as typed
        {"OC:\\MISSING\\", "C:\\", "\nError in Target Path...........Ignoring\n"},
        {"OA:\\", "A:\\", ""},
        {"Oa:\\", "a:\\", ""},
        {"OB:\\", "C:\\", "\nTarget Drive not available.....Ignoring\n"},
        {"PC:\\OUT\\", "C:\\OUT\\", ""},
        {"PC:\\MISSING\\", "C:\\", "\nError in Picture Path........Ignoring\n"},
        {"PA:\\", "A:\\", ""},
        {"Pb:\\", "C:\\", "Picture Drive Not Available....Ignoring\n"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.word);
        set_start_dir("C:\\");
        // "X" is neither a good path nor the start directory. It shows that a refused word really
        // writes the fallback, and that the path the word does not name is left untouched.
        std::strcpy(settings.target_path, "X");
        std::strcpy(settings.picture_path, "X");
        Outcome out = parse_words({c.word});
        EXPECT_EQ(out.exit_status, -1);
        EXPECT_EQ(out.printed, c.printed);
        EXPECT_STREQ(c.word[0] == 'O' ? settings.target_path : settings.picture_path, c.stored);
        EXPECT_STREQ(c.word[0] == 'O' ? settings.picture_path : settings.target_path, "X");
    }
    // The probes leave nothing behind.
    EXPECT_FALSE(std::filesystem::exists(host("OUTpavotest.xxx")));
    EXPECT_FALSE(std::filesystem::exists(host("OUT/pavotest.xxx")));
    EXPECT_FALSE(std::filesystem::exists(host("floppy/pavotest.xxx")));
}

// The probe's name is already taken by a user's file. The directory must still be accepted, and
// the file neither overwritten nor deleted.
TEST_F(SwitchTest, AProbeFileThatIsThereAlreadyIsLeftAlone)
{
    write_file("pavotest.xxx", "user data");
    Outcome out = parse_words({"OC:\\"});
    EXPECT_EQ(out.printed, "");
    EXPECT_EQ(read_file("pavotest.xxx"), "user data");
}

TEST_F(SwitchTest, ADirectoryTooLongForThePathIsRefused)
{
    // Seven levels of eight-letter names: "\DDDDDDDD\...\" is 64 characters.
    std::string deep = "\\", host_deep;
    // Each level adds eight letters and a backslash: 1 + 7 * 9 = 64 characters.
    for (int level = 0; level < 7; ++level) {
        deep += "DDDDDDDD\\";
        host_deep += "DDDDDDDD/";
    }
    // Both directories really exist, so a refusal can only be due to the length.
    std::filesystem::create_directories(host(host_deep + "A"));
    std::filesystem::create_directories(host(host_deep + "AB"));

    std::string too_long = deep + "AB\\";   // 67 characters
    // Both switches have the same limit. The messages come in word order, and both paths fall back
    // to the start directory.
    Outcome out = parse_words({"O" + too_long, "P" + too_long});
    EXPECT_EQ(out.printed,
              "\nError in Target Path...........Ignoring\n"
              "\nError in Picture Path........Ignoring\n");
    EXPECT_STREQ(settings.target_path, "C:\\");
    EXPECT_STREQ(settings.picture_path, "C:\\");

    // One letter less makes 64 + 2 = 66 characters, the longest path that is accepted. Together
    // with the 67 above, this pins the limit from both sides.
    std::string longest = deep + "A\\";     // 66 characters fit
    ASSERT_EQ(longest.size(), 66u);
    out = parse_words({"O" + longest});
    EXPECT_EQ(out.printed, "");
    EXPECT_EQ(std::string(settings.target_path), longest);
}

// --- unrecognised words ------------------------------------------------------------

const char* question(int number)
{
    // Static, so that the returned pointer stays valid after the return. The next call overwrites
    // the text, so a result has to be used or copied before that.
    static std::string text;
    text = "\nDid not recognize argument number " + std::to_string(number) +
           " after the file name !\nWould you like to quit now ? (y/n)\n";
    return text.c_str();
}

TEST_F(SwitchTest, UnrecognisedWordAnsweredNoGoesOn)
{
    // The answer is queued beforehand, since the parse asks and reads it within the one call
    // below.
    win_key_push('n');
    Outcome out = parse_words({"M5", "/x", "M6"});
    EXPECT_EQ(out.exit_status, -1);
    EXPECT_EQ(out.printed, std::string(question(2)) + "Ignoring argument........continuing\n");
    // M6 comes after the ignored word and still counts, giving mode 5.
    EXPECT_EQ(int(settings.display_mode), 5);
}

TEST_F(SwitchTest, UnrecognisedWordAnsweredYesEnds)
{
    for (int key : {'y', 'Y'}) {
        win_key_push(key);
        // Put back for each key, so that the 3 expected at the end shows M6 was not applied in
        // this pass.
        settings.display_mode = DisplayMode(3);
        Outcome out = parse_words({"Q", "M6"});
        EXPECT_EQ(out.exit_status, EXIT_SWITCH_QUIT);
        EXPECT_EQ(out.printed, question(1));
        EXPECT_EQ(int(settings.display_mode), 3);
    }
}

// "/F" is a switch only as a start-up argument; among the words after the file name it is unknown
// like the rest. The empty word raises the question too, and a capital N is taken as no.
TEST_F(SwitchTest, UnrecognisedWordsIncludeUpperCaseLettersNotInTheTable)
{
    for (const char* word : {"X", "Q5", "A", "S3", "/F", "1", "-M5", ""}) {
        SCOPED_TRACE(word);
        win_key_push('N');
        Outcome out = parse_words({word});
        EXPECT_EQ(out.printed, std::string(question(1)) + "Ignoring argument........continuing\n");
    }
}

// No key is queued here. The question must give up waiting by itself and carry on as if answered
// with no, so D4 is still applied.
TEST_F(SwitchTest, UnansweredQuestionAnswersItselfNo)
{
    Outcome out = parse_words({"D2", "W", "D4"});
    EXPECT_EQ(out.exit_status, -1);
    EXPECT_EQ(out.printed, std::string(question(2)) + "Ignoring argument........continuing\n");
    EXPECT_EQ(settings.diffusion_adjustment, 4);
}

}  // namespace
