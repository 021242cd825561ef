// The screen comparison every expected screen relies on: a dump read, turned
// into the readable form and back, and a single differing cell found by its
// character, its foreground or its background.
#include "screen_dump.h"

#include <gtest/gtest.h>

namespace {

// A dump of a 3 x 2 screen as the script writes one.
const std::string DUMP = "PAVO text screen: mode 03h, 3 x 2\n"
                         "┌A↑\n"
                         " b─\n"
                         "foreground\n"
                         "2F0\n"
                         "F0A\n"
                         "background\n"
                         "017\n"
                         "1F0\n";

// Uses EXPECT because gtest's fatal ASSERT macros only work in functions that return void. A
// failed parse is reported and the caller goes on with whatever s then holds.
ScreenDump parsed(const std::string& text)
{
    ScreenDump s;
    std::string error;
    EXPECT_TRUE(parse_screen_dump(text, s, error)) << error;
    return s;
}

TEST(ScreenDumps, ReadableFormGivesBackEveryCell)
{
    ScreenDump s = parsed(DUMP);
    EXPECT_EQ(s.at(0, 2), "↑");
    EXPECT_EQ(s.fg_at(1, 2), 0xA);
    EXPECT_EQ(s.bg_at(0, 2), 7);
    EXPECT_EQ(s.text(1, 0, 3), " b─");
    const std::string readable = readable_screen(s);
    EXPECT_NE(readable.find("00|┌A↑|\n"), std::string::npos) << readable;
    EXPECT_NE(readable.find("  2 on 0  green on black\n"), std::string::npos) << readable;
    ScreenDump back;
    std::string error;
    ASSERT_TRUE(parse_readable_screen(readable, back, error)) << error;
    // The vectors are also compared directly below, so this round trip does not rest on
    // screen_differences alone.
    EXPECT_EQ(screen_differences(s, back), "");
    EXPECT_EQ(back.cells, s.cells);
    EXPECT_EQ(back.fg, s.fg);
    EXPECT_EQ(back.bg, s.bg);
}

TEST(ScreenDumps, OneDifferingCellIsFound)
{
    const ScreenDump expected = parsed(DUMP);
    struct Change {
        size_t at;          // byte of DUMP to replace
        const char* with;
        const char* report;
    };
    const std::string fg_line = "F0A\n", bg_line = "1F0\n";
    // Each change swaps one single-byte character, so row lengths and UTF-8 sequences stay intact
    // and the text still parses. The number added to a row's start is the column: bg_line + 2
    // turns 1F0 into 1F3, background 3 at row 1 column 2.
    const Change changes[] = {
        {DUMP.find(" b─"), "X", "row 1 column 0: 'X' F on 1, expected ' ' F on 1\n"},
        {DUMP.find(fg_line) + 1, "1", "row 1 column 1: 'b' 1 on F, expected 'b' 0 on F\n"},
        {DUMP.rfind(bg_line) + 2, "3", "row 1 column 2: '─' A on 3, expected '─' A on 0\n"},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.report);
        std::string text = DUMP;
        text.replace(c.at, 1, c.with);
        // Exact equality also fails when a second cell is reported.
        EXPECT_EQ(screen_differences(expected, parsed(text)), c.report);
    }
}

TEST(ScreenDumps, GraphicsAndBrokenDumpsAreRefused)
{
    ScreenDump s;
    std::string error;
    EXPECT_FALSE(parse_screen_dump("PAVO text screen: none, the display shows graphics (mode 13h)\n", s, error));
    EXPECT_NE(error.find("graphics"), std::string::npos);
    // Cuts the text before the background section, with characters and foreground still complete.
    EXPECT_FALSE(parse_screen_dump(DUMP.substr(0, DUMP.find("background")), s, error));
    std::string short_row = DUMP;
    // Drops the leading space, leaving row 1 with two characters where the header promises three
    // columns. The length is in bytes, 5 here, because ─ takes three in UTF-8.
    short_row.replace(short_row.find(" b─"), std::string(" b─").size(), "b─");
    EXPECT_FALSE(parse_screen_dump(short_row, s, error));
}

}  // namespace
