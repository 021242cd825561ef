// The keyboard BIOS and the window library's key functions.
#include "machine_fixture.h"

#include "platform/bios.h"
#include "platform/dos_exit.h"
#include "platform/frontend.h"
#include "platform/keyboard.h"
#include "platform/winlib.h"

#include <string>

namespace {

struct KeyCase {
    const char* name;
    uint16_t bios_word;
    int code;          // what the window library's read gives
};

// The read returns the character code for keys that give one, else the scan
// code; so "R" (52h) and Ins (scan 52h) read alike, as do "H" and Up.
const KeyCase KEY_CASES[] = {
    {"R", 0x1352, 0x52},     {"Ins", 0x5200, 0x52},  {"r", 0x1372, 0x72},    {"H", 0x2348, 0x48},
    {"Up", 0x4800, 0x48},    {"Down", 0x5000, 0x50}, {"Left", 0x4B00, 0x4B}, {"Right", 0x4D00, 0x4D},
    {"Home", 0x4700, 0x47},  {"End", 0x4F00, 0x4F},  {"PgUp", 0x4900, 0x49}, {"PgDn", 0x5100, 0x51},
    {"Del", 0x5300, 0x53},   {"Enter", 0x1C0D, 0x0D}, {"Esc", 0x011B, 0x1B}, {"Tab", 0x0F09, 0x09},
    {"Backspace", 0x0E08, 0x08}, {"Space", 0x3920, 0x20}, {"F1", 0x3B00, 0x3B}, {"F10", 0x4400, 0x44},
    {"Alt-F1", 0x6800, 0x68}, {"Alt-F6", 0x6D00, 0x6D}, {"alt-f3", 0x6A00, 0x6A}, {"Shift-F2", 0x5500, 0x55},
    {"Ctrl-F1", 0x5E00, 0x5E}, {"Alt-X", 0x2D00, 0x2D}, {"5", 0x0635, 0x35},    {"/", 0x352F, 0x2F},
    {"s", 0x1F73, 0x73},     {"S", 0x1F53, 0x53},
};

}  // namespace

TEST_F(MachineTest, KeyNamesGiveBiosWordsAndTheCodesTheProgramReads)
{
    for (const KeyCase& k : KEY_CASES) {
        SCOPED_TRACE(k.name);
        uint16_t word = 0;
        ASSERT_TRUE(keyboard_key_from_name(k.name, word));
        EXPECT_EQ(word, k.bios_word);
        ASSERT_TRUE(keyboard_type(word));
        EXPECT_TRUE(win_key_waiting());
        EXPECT_EQ(win_key_peek(), k.code);
        EXPECT_EQ(win_key_read(), k.code);
        EXPECT_FALSE(win_key_waiting());
    }
    uint16_t word;
    for (const char* bad : {"F11", "Alt-F0", "Fx", "Enterr", "", "Alt-", "\x01"}) EXPECT_FALSE(keyboard_key_from_name(bad, word)) << bad;
}

TEST_F(MachineTest, InsToggleFlipsWithEveryInsPressOnly)
{
    struct Step {
        const char* key;
        bool typed;         // through the keyboard (true) or pushed by a program (AH=05h)
        bool insert_after;
    };
    const Step steps[] = {
        {"Ins", true, true}, {"R", true, true}, {"Ins", true, false}, {"Ins", false, false}, {"Ins", true, true},
    };
    EXPECT_FALSE(win_insert_on());
    for (const Step& s : steps) {
        uint16_t word;
        ASSERT_TRUE(keyboard_key_from_name(s.key, word));
        if (s.typed) keyboard_type(word);
        else bios_key_push(word);
        EXPECT_EQ(win_insert_on(), s.insert_after) << s.key;
        EXPECT_EQ(bool(bios_shift_state() & 0x80), s.insert_after);
    }
}

TEST_F(MachineTest, TypeAheadBufferHoldsFifteenKeysInOrder)
{
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(keyboard_type(uint16_t(0x1E00 | ('a' + i)))) << i;
    EXPECT_FALSE(keyboard_type(0x1E7A));     // full: lost, as on a PC
    EXPECT_FALSE(win_key_push('z'));
    EXPECT_EQ(keyboard_buffered(), 15);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(win_key_read(), 'a' + i);
    EXPECT_TRUE(win_key_push('n'));
    EXPECT_EQ(win_key_peek(), 'n');
    EXPECT_EQ(win_key_peek(), 'n');          // a peek leaves it waiting
    uint16_t word;
    ASSERT_TRUE(bios_key_peek(word));
    EXPECT_EQ(word, 0x316E);                 // pushed as the key that gives it
    win_key_push(0x5200);                    // a code above FFh is a BIOS word
    win_key_flush();
    EXPECT_FALSE(win_key_waiting());
    EXPECT_EQ(win_key_peek(), -1);
}

TEST_F(MachineTest, EmptyPollsMoveTheVirtualClock)
{
    uint64_t before = clock_microseconds();
    for (int i = 0; i < 1000; ++i) EXPECT_FALSE(win_key_waiting());
    EXPECT_EQ(clock_microseconds() - before, 1000 * POLL_US);
}

// A program's own timeout loop (poll 50000 times, then answer for the user)
// keeps working after input has ended, as often as it runs.
TEST_F(MachineTest, PollingLoopsThatAnswerThemselvesKeepWorkingAfterInputEnded)
{
    ASSERT_TRUE(input_ended());
    for (int question = 0; question < 20; ++question) {
        for (long polls = 0; !win_key_waiting();)
            if (++polls == 50000) win_key_push('n');
        EXPECT_EQ(win_key_read(), 'n');
    }
}

TEST_F(MachineTest, KeyReadsAfterInputEndedAnswerEscThenStop)
{
    testing::internal::CaptureStderr();
    for (int i = 0; i < KEY_READS_AFTER_END; ++i) ASSERT_EQ(win_key_read(), 0x1B);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "pavo: input has ended; key reads answer Esc from now on\n");   // once
    try {
        win_key_read();
        FAIL() << "a program reading keys for ever was not stopped";
    } catch (const MachineFault& fault) {
        EXPECT_NE(std::string(fault.what()).find("waiting for input that cannot come"), std::string::npos);
        EXPECT_NE(fault.status, 0);
    }
}

TEST_F(MachineTest, AProgramThatOnlyPollsAfterInputEndedIsStopped)
{
    long polls = 0;
    EXPECT_THROW(
        for (;;) {
            if (win_key_waiting()) win_key_read();
            ++polls;
        },
        MachineFault);
    EXPECT_EQ(polls, IDLE_POLLS_AFTER_END);
}

TEST_F(MachineTest, AProgramWaitingForEverAfterInputEndedIsStopped)
{
    win_wait_ticks(1000);    // an ordinary pause is fine
    EXPECT_THROW(for (;;) win_wait_ticks(1), MachineFault);
    EXPECT_GE(bios_ticks(), WAIT_TICKS_AFTER_END);
}
