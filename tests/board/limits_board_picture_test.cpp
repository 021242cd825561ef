// Board pictures at the limits of their input: run-length pictures wider
// than the board's 512-pixel lines, packets that run past the picture's last
// line, headers taller than the board, and files cut short. Whatever the
// header says, only the picture's own lines (and the line after its last
// one, which a wrapping packet reaches) are written.
#include "board_fixture.h"

#include "board/board_library.h"
#include "board/board_loader.h"
#include "platform/vision16.h"

#include <algorithm>

namespace {

using BoardLimitsTest = BoardTest;

// The lines a picture of `height` rows may touch: its own and the one after
// its last (top-down pictures run to line 489, bottom-up ones from 488 down).
bool line_may_be_written(int line, int height, bool top_down)
{
    if (top_down) return line >= 490 - height && line <= 490;
    return line <= 488 && line >= 488 - height;
}

// Lines the load wrote although it had no business there.
std::vector<int> stray_lines(int height, bool top_down)
{
    std::vector<int> stray;
    for (int line = 0; line < VISION16_LINES; ++line) {
        if (line_may_be_written(line, height, top_down)) continue;
        for (int x = 0; x < VISION16_COLUMNS; ++x)
            if (vision16_pixel(line, x) != 0) {
                stray.push_back(line);
                break;
            }
    }
    return stray;
}

void raw_packets(Bytes& b, int pixels, int row_seed)
{
    for (int x0 = 0; x0 < pixels; x0 += 128) {
        int count = std::min(128, pixels - x0);
        b.push_back(uint8_t(count - 1));
        for (int x = x0; x < x0 + count; ++x) put_word(b, test_pixel(row_seed + x / 512, x));
    }
}

TEST_F(BoardLimitsTest, RunLengthRowsWiderThanALineRunTogetherIntoWholeLines)
{
    for (uint16_t width : {uint16_t(513), uint16_t(1024)}) {
        for (bool top_down : {false, true}) {
            SCOPED_TRACE(testing::Message() << width << " columns" << (top_down ? ", top-down" : ", bottom-up"));
            boot();
            const uint16_t height = 3;
            Bytes b = pix_header(10, width, height, top_down);
            raw_packets(b, width * height, 0);
            write_file("WIDE.PIX", b);
            ASSERT_EQ(board_load_picture("WIDE.PIX"), 0);
            // The stream fills 512-pixel lines one after another: the first
            // three lines hold its first 1,536 pixels.
            const int first = top_down ? 490 - height : 488;
            const int step = top_down ? 1 : -1;
            for (int i = 0; i < 3; ++i)
                for (int x : {0, 255, 511}) EXPECT_EQ(vision16_pixel(first + i * step, x), test_pixel(i, i * 512 + x));
            EXPECT_EQ(stray_lines(height, top_down), std::vector<int>{});
        }
    }
}

TEST_F(BoardLimitsTest, PacketsRunningPastTheLastLineStopThere)
{
    struct Case {
        const char* what;
        uint16_t height;
        bool top_down;
        bool runs;   // run packets (else raw)
    } cases[] = {
        {"1 row of raw packets for 2 lines", 1, false, false},   {"1 row of runs for 2 lines", 1, false, true},
        {"486 rows, top-down, runs", 486, true, true},            {"486 rows, bottom-up, raw", 486, false, false},
        {"65535 rows, top-down", 65535, true, true},              {"65535 rows, bottom-up", 65535, false, true},
        {"0 rows", 0, true, true},                                {"0 rows, bottom-up", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boot();
        Bytes b = pix_header(10, 512, c.height, c.top_down);
        // One line and a half more than the picture holds (at most 600 lines' worth).
        const int lines = std::min<int>(c.height, 600) + 2;
        if (c.runs) {
            for (int i = 0; i < lines * 4 + 2; ++i) {
                b.push_back(0xFF);
                put_word(b, uint16_t(0x1000 + i));
            }
        } else {
            raw_packets(b, lines * 512 + 300, 0);
        }
        write_file("LONG.PIX", b);
        ASSERT_EQ(board_load_picture("LONG.PIX"), 0);
        EXPECT_EQ(stray_lines(c.height, c.top_down), std::vector<int>{});
    }
}

TEST_F(BoardLimitsTest, FilesCutShortLeaveTheRestOfTheBoardAlone)
{
    Bytes whole = pix_header(10, 512, 4, false);
    raw_packets(whole, 4 * 512, 0);
    // Cut in the header, just after it, inside a packet header's pixels, and
    // inside a run packet's pixel.
    Bytes run = pix_header(10, 512, 4, true);
    run.insert(run.end(), {0xFF, 0x34});
    for (const Bytes& file : {Bytes(whole.begin(), whole.begin() + 2), Bytes(whole.begin(), whole.begin() + 10),
                              Bytes(whole.begin(), whole.begin() + 18), Bytes(whole.begin(), whole.begin() + 18 + 1 + 77),
                              run}) {
        boot();
        write_file("CUT.PIX", file);
        // Without its type byte the file is no picture of a loadable type.
        EXPECT_EQ(board_load_picture("CUT.PIX"), file.size() < 3 ? -1 : 0) << file.size() << " bytes";
        EXPECT_EQ(stray_lines(4, file == run), std::vector<int>{}) << file.size() << " bytes";
    }
}

}  // namespace
