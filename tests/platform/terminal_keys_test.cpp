// The terminal input decoder: byte strings as terminals send them, to BIOS
// key words, mouse reports and replies.
#include "platform/keyboard.h"
#include "platform/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds byte strings to terminal_decode and checks the one item it finds at the front: its kind,
// the number of bytes it takes up, and the key word, mouse report or reply it carries. The second
// argument says that the wait for more bytes has run out, which turns an unfinished sequence into
// a key. Expected keys in the first table are looked up by name through the keyboard module; a
// name it doesn't know fails the expectation there, and the test goes on.
uint16_t key_named(const char* name)
{
    uint16_t key = 0;
    EXPECT_TRUE(keyboard_key_from_name(name, key)) << name;
    return key;
}

TEST(TerminalKeys, SequencesOfEachTerminalGiveTheBiosKeyWords)
{
    struct Case {
        const char* who;
        // A \x escape swallows every hex digit after it, so a letter from a to f or a digit
        // straight after \x1b needs a split literal, as in the Alt-F case.
        std::string bytes;
        const char* key;    // a key name, as scripts name keys
    };
    // The decoder isn't told which terminal is sending, so a sequence can have only one meaning
    // across all these groups. The modifier number is 1 plus Shift 1, Alt 2 and Ctrl 4: 5 is Ctrl,
    // and 7 is Ctrl with Alt, where Alt wins.
    const Case cases[] = {
        // xterm, normal and application cursor mode; modifiers as 1;m.
        {"xterm", "\x1b[A", "Up"},           {"xterm", "\x1bOB", "Down"},
        {"xterm", "\x1b[C", "Right"},        {"xterm", "\x1bOD", "Left"},
        {"xterm", "\x1b[H", "Home"},         {"xterm", "\x1bOF", "End"},
        {"xterm", "\x1b[5~", "PgUp"},        {"xterm", "\x1b[6~", "PgDn"},
        {"xterm", "\x1b[2~", "Ins"},         {"xterm", "\x1b[3~", "Del"},
        {"xterm", "\x1bOP", "F1"},           {"xterm", "\x1bOS", "F4"},
        {"xterm", "\x1b[15~", "F5"},         {"xterm", "\x1b[21~", "F10"},
        {"xterm", "\x1b[1;2P", "Shift-F1"},  {"xterm", "\x1b[1;5Q", "Ctrl-F2"},
        {"xterm", "\x1b[1;3R", "Alt-F3"},    {"xterm", "\x1b[17;2~", "Shift-F6"},
        {"xterm", "\x1b[20;5~", "Ctrl-F9"},  {"xterm", "\x1b[21;3~", "Alt-F10"},
        {"xterm", "\x1b[1;5D", "Ctrl-Left"}, {"xterm", "\x1b[1;5C", "Ctrl-Right"},
        {"xterm", "\x1b[1;5H", "Ctrl-Home"}, {"xterm", "\x1b[1;5F", "Ctrl-End"},
        {"xterm", "\x1b[5;5~", "Ctrl-PgUp"}, {"xterm", "\x1b[6;5~", "Ctrl-PgDn"},
        {"xterm: Shift+Up has no word of its own", "\x1b[1;2A", "Up"},
        {"xterm: Ctrl+Up neither", "\x1b[1;5A", "Up"},
        {"xterm: Shift+Del", "\x1b[3;2~", "Del"},
        {"xterm: Ctrl+Alt+F1 is Alt-F1", "\x1b[1;7P", "Alt-F1"},
        {"xterm", "\x1b[Z", "Shift-Tab"},
        {"xterm: keypad in application mode", "\x1bOM", "Enter"},
        {"xterm: keypad in application mode", "\x1bOr", "2"},
        {"xterm: Alt as ESC prefix", "\x1bx", "Alt-X"},
        {"xterm: Alt+Shift", "\x1bQ", "Alt-Q"},
        // The Linux console.
        {"linux", "\x1b[[A", "F1"},          {"linux", "\x1b[[E", "F5"},
        {"linux", "\x1b[1~", "Home"},        {"linux", "\x1b[4~", "End"},
        {"linux: Shift+F3", "\x1b[25~", "Shift-F3"},
        {"linux: Shift+F10", "\x1b[34~", "Shift-F10"},
        // tmux and screen (TERM=screen/tmux): VT220 Home and End.
        {"tmux", "\x1b[1~", "Home"},         {"tmux", "\x1b[4~", "End"},
        {"tmux", "\x1bOA", "Up"},            {"tmux", "\x1b[1;5C", "Ctrl-Right"},
        // PuTTY and other SSH clients in their default (ESC [ n ~) mode.
        {"putty", "\x1b[11~", "F1"},         {"putty", "\x1b[14~", "F4"},
        {"putty", "\x7f", "Backspace"},      {"putty: Alt+F as ESC prefix", "\x1b" "f", "Alt-F"},
        // rxvt.
        {"rxvt", "\x1b[7~", "Home"},         {"rxvt", "\x1b[8~", "End"},
        {"rxvt", "\x1b[5^", "Ctrl-PgUp"},    {"rxvt", "\x1bOd", "Ctrl-Left"},
        {"rxvt", "\x1b[2$", "Ins"},          {"rxvt", "\x1b[a", "Up"},
        // Single bytes.
        {"any", "\r", "Enter"},              {"any", "\t", "Tab"},
        {"any", "\x08", "Backspace"},        {"any", "a", "a"},
        {"any", "Z", "Z"},                   {"any", " ", "Space"},
        {"any", "/", "/"},                   {"any: Ctrl+C", "\x03", "Ctrl-C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.who) + ": " + c.key);
        const TerminalInput in = terminal_decode(c.bytes, false);
        EXPECT_EQ(in.kind, TerminalInputKind::key);
        // Each case is one whole key, so no byte may be left over to be decoded as a further key.
        EXPECT_EQ(in.length, c.bytes.size());
        EXPECT_EQ(in.key, key_named(c.key)) << std::hex << in.key;
    }
}

TEST(TerminalKeys, EscIsToldFromTheStartOfASequenceByTheTimeout)
{
    struct Case {
        std::string bytes;
        bool timed_out;
        TerminalInputKind kind;
        // Bytes used from the front: 0 while the decoder waits, 1 when only the Esc is taken and
        // what follows it is left for the next call.
        size_t length;
        uint16_t key;
    };
    const Case cases[] = {
        {"\x1b", false, TerminalInputKind::incomplete, 0, 0},      // more may come
        {"\x1b", true, TerminalInputKind::key, 1, KEY_ESC},        // it was Esc
        {"\x1b[", false, TerminalInputKind::incomplete, 0, 0},
        {"\x1b[", true, TerminalInputKind::key, 1, KEY_ESC},       // Esc, then "["
        {"\x1b[1;5", false, TerminalInputKind::incomplete, 0, 0},
        {"\x1bO", false, TerminalInputKind::incomplete, 0, 0},
        {"\x1b[[", false, TerminalInputKind::incomplete, 0, 0},
        {"\x1b\x1b", false, TerminalInputKind::key, 1, KEY_ESC},   // Esc twice
        {"\x1b" "1", false, TerminalInputKind::key, 1, KEY_ESC},   // Esc, then "1"
        {"\x1b[A\x1b[B", false, TerminalInputKind::key, 3, 0x4800},   // one sequence at a time
        {"\xc3", false, TerminalInputKind::incomplete, 0, 0},      // half a UTF-8 character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes) + (c.timed_out ? " timed out" : ""));
        const TerminalInput in = terminal_decode(c.bytes, c.timed_out);
        EXPECT_EQ(in.kind, c.kind);
        EXPECT_EQ(in.length, c.length);
        // The zero keys in the incomplete cases are only fillers and are not compared.
        if (c.kind == TerminalInputKind::key) {
            EXPECT_EQ(in.key, c.key);
        }
    }
}

TEST(TerminalKeys, UnicodeCharactersOfCodePage437AreTypedAsTheirCodes)
{
    // The character code goes in the low byte with a zero scan code above it: C3 A9 is U+00E9,
    // which is 82h in code page 437.
    EXPECT_EQ(terminal_decode("\xc3\xa9", false).key, 0x0082);         // é
    EXPECT_EQ(terminal_decode("\xe2\x96\x91", false).key, 0x00B0);     // ░
    const TerminalInput not_437 = terminal_decode("\xe2\x82\xac", false);   // €
    EXPECT_EQ(not_437.kind, TerminalInputKind::ignored);
    // All three bytes are used up together, so the tail isn't met again as stray continuation
    // bytes.
    EXPECT_EQ(not_437.length, 3u);
    EXPECT_EQ(terminal_decode("\x80", false).kind, TerminalInputKind::ignored);   // a stray continuation byte
}

TEST(TerminalKeys, TheMonitorKeyAndSequencesThatAreNoKey)
{
    EXPECT_EQ(terminal_decode("\x1b[24~", false).kind, TerminalInputKind::monitor_key);
    struct Case {
        std::string bytes;
        size_t length;
    };
    const Case ignored[] = {
        {"\x1b[23~", 5},              // F11: the PC keyboard has none
        {"\x1b[99~", 5},              // no such key
        {"\x1b[I", 3},                // focus in
        {"\x1b]11;rgb:0000/0000/0000\x07", 24},   // an OSC answer
        {std::string("\x1b[<64;10;5M"), 11},      // the wheel
    };
    for (const Case& c : ignored) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const TerminalInput in = terminal_decode(c.bytes, false);
        EXPECT_EQ(in.kind, TerminalInputKind::ignored);
        // An ignored sequence still reports its full length. If only the ESC were dropped, the
        // rest, such as "[99~", would be decoded as typed characters.
        EXPECT_EQ(in.length, c.length);
    }
}

TEST(TerminalKeys, SgrMouseReportsGiveCellButtonAndAction)
{
    struct Case {
        std::string bytes;
        int column, row, button;
        TerminalMouseAction action;
    };
    // Reports count cells from 1 and the decoder from 0, so 80;25 becomes 79, 24. In the first
    // number the low two bits are the button, 16 is Ctrl and 32 is motion: 35 is 32 + 3, and 3
    // means no button, given as -1. A final M is a press, m a release.
    const Case cases[] = {
        {"\x1b[<0;1;1M", 0, 0, 0, TerminalMouseAction::press},
        {"\x1b[<0;80;25m", 79, 24, 0, TerminalMouseAction::release},
        {"\x1b[<2;41;13M", 40, 12, 2, TerminalMouseAction::press},
        {"\x1b[<32;5;6M", 4, 5, 0, TerminalMouseAction::motion},      // dragging with the left button
        {"\x1b[<35;120;40M", 119, 39, -1, TerminalMouseAction::motion},   // moving, no button
        {"\x1b[<16;3;4M", 2, 3, 0, TerminalMouseAction::press},       // Ctrl held: still the left button
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const TerminalInput in = terminal_decode(c.bytes, false);
        // The mouse fields below mean something only for this kind, so a mismatch ends the test
        // here.
        ASSERT_EQ(in.kind, TerminalInputKind::mouse);
        EXPECT_EQ(in.length, c.bytes.size());
        EXPECT_EQ(in.column, c.column);
        EXPECT_EQ(in.row, c.row);
        EXPECT_EQ(in.button, c.button);
        EXPECT_EQ(in.action, c.action);
    }
    EXPECT_EQ(terminal_decode("\x1b[<0;10", false).kind, TerminalInputKind::incomplete);
}

TEST(TerminalKeys, RepliesToTheGraphicsQueries)
{
    const TerminalInput da = terminal_decode("\x1b[?62;4;22c", false);
    EXPECT_EQ(da.kind, TerminalInputKind::reply);
    // The leading ESC [ is dropped but the final letter stays.
    EXPECT_EQ(da.reply, "?62;4;22c");
    const TerminalInput kitty = terminal_decode("\x1b_Gi=31;OK\x1b\\", false);
    EXPECT_EQ(kitty.kind, TerminalInputKind::reply);
    EXPECT_EQ(kitty.reply, "_Gi=31;OK");
    EXPECT_EQ(kitty.length, 12u);
    EXPECT_EQ(terminal_decode("\x1b_Gi=31;O", false).kind, TerminalInputKind::incomplete);
    // Without its end, ESC _ was Alt with "_" ... which the PC has no word for.
    EXPECT_EQ(terminal_decode("\x1bP", true).kind, TerminalInputKind::key);
}

}  // namespace
