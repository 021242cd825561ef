// The "Abort or Save?" poll between rows of a conversion: what triggers it,
// the answers, and the screen area under the prompt coming back in each of
// the three ways it is kept.
#include "core_fixture.h"

#include "core/settings.h"
#include "core/services.h"
#include "display/display_modes.h"
#include "platform/machine.h"
#include "platform/speaker.h"
#include "platform/winlib.h"

namespace {

struct PollTest : CoreTest {
    // The poll with keys arriving as a script types them: the first at once,
    // each further line after its wait.
    int16_t poll_with(const std::string& script, bool mouse = false)
    {
        boot("", mouse, script);
        if (mouse) {
            Regs regs;   // the driver, reset as start-up does
            int86(0x33, regs);
            run_state.mouse_present = TRUE_FLAG;
        }
        settings.display_mode = DisplayMode(mode);
        set_display_mode();
        return poll_abort_or_save();
    }
    int16_t mode = 3;
};

struct AnswerCase {
    const char* script;
    int16_t result;
};

TEST_F(PollTest, AnswersInAnInteractiveRun)
{
    const AnswerCase cases[] = {
        {"", 0},
        {"key q", 0},
        {"key s\nwait 20\nkey a", 1},
        {"key S\nwait 20\nkey A", 1},
        {"key s\nwait 20\nkey s", 99},
        {"key Ins\nwait 20\nkey S", 99},
        {"key R\nwait 20\nkey S", 99},   // "R" reads as the Ins key's code
        {"key s\nwait 20\nkey x", 0},
        {"key s\nwait 20\nkey Esc", 0},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(poll_with(c.script), c.result);
        EXPECT_FALSE(win_key_waiting()) << "a key that does not trigger the poll is consumed";
    }
}

TEST_F(PollTest, TriggeredPollBeepsBeforeItAsks)
{
    poll_with("key s\nwait 20\nkey x");
    const std::vector<Tone>& tones = speaker_history();
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_EQ(tones[0].hertz, 400u);
    EXPECT_EQ(tones[0].ticks, 2u);
    EXPECT_EQ(tones[1].hertz, 600u);
    EXPECT_EQ(tones[1].ticks, 4u);
}

TEST_F(PollTest, KeysTypedBeforeThePromptAreNotTakenAsTheAnswer)
{
    // The "a" is already waiting when the poll triggers: the flush drops it.
    EXPECT_EQ(poll_with("key s a\nwait 20\nkey s"), 99);
}

TEST_F(PollTest, AMousePressTriggersLikeTheInsKey)
{
    EXPECT_EQ(poll_with("press\nrelease\nwait 20\nkey s", true), 99);
    EXPECT_EQ(poll_with("wait 20\nkey s", true), 0) << "no press, no key";
}

TEST_F(PollTest, AbortInABatchRunEndsTheProgramAtOnce)
{
    boot("", false, "key S\nwait 20\nkey A");
    run_state.batch_mode = TRUE_FLAG;
    settings.display_mode = DisplayMode(3);
    set_display_mode();
    // A stand-in for the conversion: it polls after every row it draws.
    int rows = 0;
    Outcome out = run_captured([&] {
        for (; rows < 200; ++rows)
            if (poll_abort_or_save() != 0) break;
    });
    EXPECT_EQ(out.exit_status, 0);
    EXPECT_EQ(rows, 0);
    EXPECT_FALSE(std::filesystem::exists(host("PAVO.PRM")));
}

// A pattern over the top-left corner of the screen that the prompt covers.
int16_t pattern_colour(int x, int y, int colours) { return int16_t((x * 7 + y * 3 + 1) % colours); }

struct AreaCase {
    int16_t mode;
    int width, height, colours;
    bool corner_cleared;   // the save writes colour 0 at (0, 0) first
};

TEST_F(PollTest, PromptAreaComesBack)
{
    const AreaCase cases[] = {
        {3, 260, 50, 16, true},  {4, 260, 50, 16, true},   {5, 260, 50, 256, true},
        {6, 260, 50, 16, true},  {8, 260, 50, 256, true},  {9, 260, 30, 256, false},
        {0, 260, 50, 4, true},
    };
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.mode);
        boot("", false, "key s\nwait 20\nkey x");
        settings.display_mode = DisplayMode(c.mode);
        ASSERT_EQ(set_display_mode(), 1);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) put_pixel(int16_t(x), int16_t(y), pattern_colour(x, y, c.colours));
        EXPECT_EQ(poll_abort_or_save(), 0);
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                int16_t want = (c.corner_cleared && x == 0 && y == 0) ? 0 : pattern_colour(x, y, c.colours);
                if (get_pixel(int16_t(x), int16_t(y)) != want) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(PollTest, HerculesPageComesBackAfterTheTextPrompt)
{
    // A monochrome adapter: its text mode shares the Hercules page at B000h.
    boot("", false, "key s\nwait 20\nkey x");
    MachineConfig mono = machine_config();
    mono.adapter = Adapter::mono;
    fresh_machine(mono);
    set_start_dir("C:\\");
    settings.display_mode = DisplayMode(10);
    ASSERT_EQ(set_display_mode(), 1);
    for (unsigned i = 0; i < 32768; ++i) mem_write8(0xB000, uint16_t(i), uint8_t(i * 13 + (i >> 8)));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(poll_abort_or_save(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Abort or Save? (A/S)");
    int wrong = 0;
    for (unsigned i = 0; i < 32768; ++i)
        if (mem_read8(0xB000, uint16_t(i)) != uint8_t(i * 13 + (i >> 8))) ++wrong;
    EXPECT_EQ(wrong, 0);
}

}  // namespace
