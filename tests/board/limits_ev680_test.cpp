// EV680 and TSTAMP of a megabyte: the options are read to their end in one
// pass, numbers of any length stay in their fields' ranges, and a bad
// character anywhere still makes the whole value invalid.
#include "board_fixture.h"

#include "board/board_library.h"
#include "board/card_check.h"

#include <cstdlib>
#include <string>

namespace {

using Ev680LimitsTest = BoardTest;

constexpr size_t MEGABYTE = 1 << 20;

std::string repeated(const std::string& piece, size_t bytes)
{
    std::string text;
    while (text.size() + piece.size() <= bytes) text += piece;
    return text;
}

TEST_F(Ev680LimitsTest, AMegabyteOfOptionsIsReadToItsEnd)
{
    struct Case {
        const char* what;
        std::string value;
        int16_t probe;
        int16_t param_h;
        uint16_t window;
    } cases[] = {
        {"the same option again and again", repeated("H40 ", MEGABYTE), 1, 40, 0xDC00},
        {"separators only", repeated(" ,\n", MEGABYTE), 1, 42, 0xDC00},
        {"a bad letter at the very end", repeated("S7,", MEGABYTE) + "X", -1, 42, 0xDC00},
        {"a decimal value of a megabyte of digits", "H" + std::string(MEGABYTE, '9'), 1, 42, 0xDC00},
        {"a decimal value of a megabyte of zeros and then 21", "H" + std::string(MEGABYTE, '0') + "21", 1, 21, 0xDC00},
        // A hexadecimal value keeps its last four digits, as 16-bit arithmetic does.
        {"a hexadecimal window of a megabyte of digits", "A" + repeated("D000", MEGABYTE), 1, 42, 0xD000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("EV680", c.value.c_str(), 1);
        boot();
        EXPECT_EQ(board_probe(), c.probe);
        if (c.probe == 1) {
            EXPECT_EQ(board_config.param_h, c.param_h);
            EXPECT_EQ(board_config.window.segment, c.window);
            EXPECT_EQ(board_config.window.offset, 0);
        }
    }
}

TEST_F(Ev680LimitsTest, AMegabyteOfTstampGivesAScaleInRangeOrTheDefault)
{
    struct Case {
        std::string value;
        double scale;
    } cases[] = {
        {"0." + std::string(MEGABYTE, '5'), 0.5555555555555556},
        {std::string(MEGABYTE, '7'), 0.2},
        {"0." + std::string(MEGABYTE, '0') + "1", 0.2},   // too small for a double: 0, refused
        {std::string(MEGABYTE, ' '), 0.2},
        {"1e-300", 1e-300},
        {"nan", 0.2},
        {"inf", 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.substr(0, 20));
        setenv("TSTAMP", c.value.c_str(), 1);
        boot();
        frame_setup();
        EXPECT_DOUBLE_EQ(postage_stamp_scale, c.scale);
    }
}

}  // namespace
