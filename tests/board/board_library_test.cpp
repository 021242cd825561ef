// The board library against the emulated VISION 16: EV680, the conflict
// checks, the memory test, set-up with the serial load, pixel and line
// access, and the frame waits with and without a video signal.
#include "board_fixture.h"

#include "board/board_library.h"
#include "platform/machine.h"
#include "platform/timer.h"
#include "platform/vision16.h"
#include "platform/vision16_conflicts.h"

#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

constexpr uint64_t FRAME_US = 1000000 / 30;

std::vector<int> serial_values()
{
    const Vision16SerialLoad& load = vision16_serial_load();
    return std::vector<int>(load.values.begin(), load.values.begin() + std::min(load.count, 16));
}

void install_rom(uint16_t segment, uint8_t blocks)
{
    std::vector<uint8_t> image = adapter_rom_image(blocks);
    if (image.empty()) image = {0x55, 0xAA, 0};
    adapter_rom_install(segment, image.data(), image.size());
}

}  // namespace

TEST_F(BoardTest, Ev680Options)
{
    struct Case {
        const char* value;      // nullptr: not set
        int16_t code;
        uint16_t port, window;
        int16_t h, s, c, o, g;
        uint16_t control1;
    } cases[] = {
        {nullptr, 1, 0x208, 0xDC00, 42, 42, 48, 31, 57, 0x04},
        {"p300,ad000 h40", 1, 0x300, 0xD000, 40, 42, 48, 31, 57, 0x04},
        {"H64", 1, 0x208, 0xDC00, 42, 42, 48, 31, 57, 0x04},
        {"H", 1, 0x208, 0xDC00, 0, 42, 48, 31, 57, 0x04},
        {"h1 s2,c3\no4 g5", 1, 0x208, 0xDC00, 1, 2, 3, 4, 5, 0x04},
        {"G063 C99999999999", 1, 0x208, 0xDC00, 42, 42, 48, 31, 63, 0x04},
        {"N", 1, 0x208, 0xDC00, 42, 42, 48, 31, 57, 0x44},
        {"NR", 1, 0x208, 0xDC00, 42, 42, 48, 31, 57, 0x04},
        {"X1", -1, 0x208, 0xDC00, 42, 42, 48, 31, 57, 0x04},
        {"H20 X1", -1, 0x208, 0xDC00, 20, 42, 48, 31, 57, 0x04},   // options before the fault stand
        // A value ends at the blank, so the window is segment 0 and D000 is a fault.
        {"A D000", -1, 0x208, 0x0000, 42, 42, 48, 31, 57, 0x04},
    };
    for (const Case& c : cases) {
        if (c.value) setenv("EV680", c.value, 1);
        else unsetenv("EV680");
        boot();
        EXPECT_EQ(board_probe_code(), c.code) << (c.value ? c.value : "unset");
        EXPECT_EQ(board_probe(), c.code == 1 ? 1 : -1);
        const BoardConfig& b = board_config;
        EXPECT_EQ(b.port_base, c.port) << c.value;
        EXPECT_EQ(b.window.segment, c.window) << c.value;
        EXPECT_EQ(b.window.offset, 0);
        EXPECT_EQ(b.param_h, c.h) << c.value;
        EXPECT_EQ(b.param_s, c.s) << c.value;
        EXPECT_EQ(b.param_c, c.c) << c.value;
        EXPECT_EQ(b.param_o, c.o) << c.value;
        EXPECT_EQ(b.param_g, c.g) << c.value;
        EXPECT_EQ(b.control1, c.control1) << c.value;
        if (c.code == -1) {
            // A refused variable writes nothing to the board.
            EXPECT_EQ(vision16_control0(), 0) << c.value;
            EXPECT_EQ(vision16_serial_load().loads, 0) << c.value;
        }
    }
}

TEST_F(BoardTest, OptionsAreUpperCasedInPlace)
{
    char text[] = "p300,ad000 h40";
    EXPECT_EQ(board_parse_options(text), 0);
    EXPECT_STREQ(text, "P300,AD000 H40");
    EXPECT_EQ(board_config.port_base, 0x300);
    EXPECT_EQ(board_config.window.segment, 0xD000);
    EXPECT_EQ(board_config.param_h, 40);
}

TEST_F(BoardTest, SetUpSendsTheParametersInTheirOrder)
{
    ASSERT_EQ(board_probe(), 1);
    EXPECT_EQ(vision16_serial_load().loads, 1);
    EXPECT_EQ(serial_values(), (std::vector<int>{42, 42, 48, 0, 57, 31}));   // H, S, C, 0, G, O
    EXPECT_EQ(vision16_control0(), 0x38);
    EXPECT_EQ(vision16_control1(), 0x04);
    EXPECT_EQ(vision16_write_mask(), 0xFFFF);

    setenv("EV680", "H1 S2 C3 O4 G5 N", 1);
    boot();
    ASSERT_EQ(board_probe(), 1);
    EXPECT_EQ(serial_values(), (std::vector<int>{1, 2, 3, 0, 5, 4}));
    EXPECT_EQ(vision16_control1(), 0x44);
}

TEST_F(BoardTest, AdapterRomConflicts)
{
    struct Case {
        uint16_t rom_segment;
        uint8_t blocks;
        const char* ev680;
        int16_t code;
    } cases[] = {
        {0xC000, 64, nullptr, 1},     // 32 KB at C000 ends at C800
        {0xD000, 128, nullptr, -2},   // 64 KB at D000 covers DC00
        {0xD800, 32, nullptr, 1},     // ends at DC00, where the window begins
        {0xD800, 33, nullptr, -2},
        {0xDE00, 1, nullptr, -2},     // inside the window
        {0xC800, 64, "AD000", 1},     // C800-CFFF, window D000
        {0xC000, 0, nullptr, 1},      // a signature of length 0 covers nothing and ends no scan
    };
    for (const Case& c : cases) {
        if (c.ev680) setenv("EV680", c.ev680, 1);
        else unsetenv("EV680");
        boot();
        install_rom(c.rom_segment, c.blocks);
        EXPECT_EQ(board_probe_code(), c.code) << std::hex << c.rom_segment << " " << int(c.blocks);
    }
}

TEST_F(BoardTest, ScanSkipsPastEachRom)
{
    // Bytes inside a ROM that look like a signature are not one: the scan
    // goes on after the ROM's length. The same bytes in a block of their
    // own are a ROM that reaches the window.
    std::vector<uint8_t> image = adapter_rom_image(16);   // D000-D1FF
    image[0x1E00] = 0x55;
    image[0x1E01] = 0xAA;
    image[0x1E02] = 128;
    adapter_rom_install(0xD000, image.data(), image.size());
    EXPECT_EQ(board_probe_code(), 1);

    boot();
    install_rom(0xD000, 15);
    std::vector<uint8_t> second = {0x55, 0xAA, 128};
    adapter_rom_install(0xD1E0, second.data(), second.size());
    EXPECT_EQ(board_probe_code(), -2);
}

TEST_F(BoardTest, ExpandedMemoryConflicts)
{
    struct Case {
        uint16_t frame;
        const char* ev680;
        int16_t code;
    } cases[] = {
        {0, nullptr, 1},
        {0xD000, nullptr, -3},
        {0xD000, "AD000", -3},
        {0xE000, "AD000", 1},
        {0xE000, nullptr, 1},    // the window ends where the frame begins
        {0xCC10, nullptr, -3},   // the frame's last paragraphs reach the window
        {0xCC00, nullptr, 1},
    };
    for (const Case& c : cases) {
        if (c.ev680) setenv("EV680", c.ev680, 1);
        else unsetenv("EV680");
        config.ems_page_frame = c.frame;
        boot();
        EXPECT_EQ(board_probe_code(), c.code) << std::hex << c.frame << " " << (c.ev680 ? c.ev680 : "");
    }
}

TEST_F(BoardTest, MemoryTestFailsWithoutABoardAndRestoresPixelZero)
{
    vision16_set_pixel(0, 0, 0x1235);
    ASSERT_EQ(board_probe(), 1);
    EXPECT_EQ(vision16_pixel(0, 0), 0x1235);

    config.board_present = false;
    boot();
    EXPECT_EQ(board_probe_code(), -4);
    EXPECT_EQ(board_probe(), -1);

    // A board at other ports than EV680 says does not pass either.
    config.board_present = true;
    boot();
    vision16_set_address(0x300, 0xDC00);
    EXPECT_EQ(board_probe_code(), -4);
}

TEST_F(BoardTest, PixelsLieOnLine486MinusRow)
{
    board_write_pixel(0x1234, 10, 0);
    board_write_pixel(0x2345, 511, 485);
    EXPECT_EQ(vision16_pixel(486, 10), 0x1234);
    EXPECT_EQ(vision16_pixel(1, 511), 0x2345);
    EXPECT_EQ(board_read_pixel(10, 0), 0x1234);
    EXPECT_EQ(board_read_pixel(511, 485), 0x2345);

    board_write_pixel(0x0F0F, 200, 100);
    board_invert_pixel(200, 100);
    EXPECT_EQ(vision16_pixel(386, 200), 0xF0F0);
    board_invert_pixel(200, 100);
    EXPECT_EQ(board_read_pixel(200, 100), 0x0F0F);
    EXPECT_EQ(vision16_pixel(386, 199), 0);
    EXPECT_EQ(vision16_pixel(385, 200), 0);
}

TEST_F(BoardTest, LineFillOrdersAndClamps)
{
    struct Case {
        int16_t line, x0, x1;
        int first, last;   // columns filled, first > last for none
    } cases[] = {
        {100, 600, -5, 0, 511},
        {101, 3, 7, 3, 7},
        {102, 7, 3, 3, 7},
        {103, 511, 511, 511, 511},
        {104, 512, 600, 1, 0},
        {105, -10, -1, 1, 0},
        {106, -10, 0, 0, 0},
    };
    for (const Case& c : cases) {
        board_set_fill_colour(uint16_t(0x100 + c.line));
        board_fill_line(c.line, c.x0, c.x1);
        for (int x = 0; x < 512; ++x) {
            uint16_t expect = (x >= c.first && x <= c.last) ? uint16_t(0x100 + c.line) : 0;
            ASSERT_EQ(vision16_pixel(c.line, x), expect) << c.line << " x " << x;
        }
    }
    // Lines the board does not have are left alone, including the selection.
    mem_read16(0xDC00, 0x800 + 2 * 50);
    board_fill_line(512, 0, 511);
    board_fill_line(-1, 0, 511);
    EXPECT_EQ(vision16_selected_line(), 50);
    for (int line : {0, 50, 511}) EXPECT_EQ(vision16_pixel(line, 0), 0);
}

TEST_F(BoardTest, ClearFillsEveryLinePair)
{
    for (int line = 0; line < 512; ++line) {
        vision16_set_pixel(line, 0, 0x1111);
        vision16_set_pixel(line, 300, 0x2222);
        vision16_set_pixel(line, 511, 0x3333);
    }
    board_clear(0x0421);
    EXPECT_EQ(board_config.fill_colour, 0x0421);
    EXPECT_EQ(board_config.control0 & 0x80, 0);
    EXPECT_EQ(vision16_control0() & 0x80, 0);
    for (int line = 0; line < 512; ++line) {
        EXPECT_EQ(vision16_pixel(line, 1), 0x0421) << line;
        EXPECT_EQ(vision16_pixel(line, 300), 0x0421) << line;
        EXPECT_EQ(vision16_pixel(line, 510), 0x0421) << line;
        // The edge columns are not the program's to write.
        EXPECT_EQ(vision16_pixel(line, 0), 0x1111) << line;
        EXPECT_EQ(vision16_pixel(line, 511), 0x3333) << line;
    }
}

TEST_F(BoardTest, FineDelayEndsWhateverTheGateHolds)
{
    for (uint8_t speaker : {0x00, 0x01, 0x02, 0x03}) {
        port_out8(0x61, speaker);
        uint64_t start = clock_microseconds();
        fine_delay(5);
        uint64_t spent = clock_microseconds() - start;
        EXPECT_LT(spent, 200u) << int(speaker);
        EXPECT_GE(spent, 3u) << int(speaker);   // at least 4 counts of 1.19 MHz
        EXPECT_EQ(port_in8(0x61) & 0x03, speaker) << int(speaker);
        EXPECT_EQ(timer_channel2().mode, 1);
    }
}

TEST_F(BoardTest, WaitFrameEndsAtTheEndOfAFrame)
{
    clock_advance(FRAME_US / 4);
    EXPECT_EQ(wait_frame(), 0);
    // Bit 0 falls half way through the frame.
    uint64_t at = clock_microseconds();
    EXPECT_GE(at, FRAME_US / 2);
    EXPECT_LT(at, FRAME_US / 2 + 50);
    EXPECT_EQ(wait_frame(), 0);
    EXPECT_LT(clock_microseconds() - at, FRAME_US + 50);
}

TEST_F(BoardTest, WaitsWithoutASignalRunOut)
{
    config.video_source = "none";
    boot();
    vision16_set_pixel(300, 300, 0x1357);
    uint64_t start = clock_microseconds();
    EXPECT_EQ(wait_frame(), -1);
    uint64_t spent = clock_microseconds() - start;
    EXPECT_GE(spent, FRAME_WAIT_LIMIT_US);
    EXPECT_LT(spent, FRAME_WAIT_LIMIT_US + 1000);

    // Live video gives up after one wait, capture after one: about four
    // seconds for a grab, not four waits each.
    start = clock_microseconds();
    EXPECT_EQ(board_live(), -1);
    EXPECT_EQ(vision16_control0() & 3, 2);
    EXPECT_EQ(board_capture(), -1);
    board_stop();
    spent = clock_microseconds() - start;
    EXPECT_LT(spent, 2 * FRAME_WAIT_LIMIT_US + 10000);
    EXPECT_EQ(vision16_control0() & 3, 0);
    EXPECT_EQ(vision16_pixel(300, 300), 0x1357);
}

TEST_F(BoardTest, LiveAndCaptureHoldAFrameOfTheTestSignal)
{
    ASSERT_EQ(board_probe(), 1);
    EXPECT_EQ(board_live(), 0);
    EXPECT_EQ(board_config.control0, 0x7A);       // live started, mode 2
    EXPECT_EQ(board_config.control1 & 0x80, 0);
    clock_advance(FRAME_US * 7 / 3);
    EXPECT_EQ(board_capture(), 0);
    EXPECT_EQ(vision16_control0(), 0x7A);         // the mode before the capture
    board_stop();
    EXPECT_EQ(vision16_control0(), 0x78);
    uint64_t taken = vision16_frames_taken();

    // The frame held is a whole frame of the signal, and stays.
    auto shown_frame = [] {
        std::optional<uint64_t> found;
        for (uint64_t f = 0; f <= vision16_frame_number() && !found; ++f) {
            bool all = true;
            for (int row = 0; row < 486 && all; row += 5)
                for (int x = 0; x < 512 && all; x += 3)
                    all = vision16_pixel(1 + row, x) == vision16_test_signal(x, row, f);
            if (all) found = f;
        }
        return found;
    };
    std::optional<uint64_t> frame = shown_frame();
    ASSERT_TRUE(frame.has_value());
    clock_advance(FRAME_US * 10);
    EXPECT_EQ(vision16_frames_taken(), taken);
    EXPECT_EQ(shown_frame(), frame);
    EXPECT_EQ(board_read_pixel(0, 485), vision16_test_signal(0, 0, *frame));
}

TEST_F(BoardTest, IdentityAndRelease)
{
    int16_t c0 = -1, r0 = -1, c1 = -1, r1 = -1;
    char name[BOARD_NAME_SIZE] = {};
    char extension[BOARD_EXTENSION_SIZE] = {};
    board_identify(c0, r0, c1, r1, name, extension);
    EXPECT_EQ(c0, 0);
    EXPECT_EQ(r0, 0);
    EXPECT_EQ(c1, 511);
    EXPECT_EQ(r1, 485);
    EXPECT_STREQ(name, "VISION 16");
    EXPECT_STREQ(extension, ".PIX");
    ASSERT_EQ(board_probe(), 1);
    board_release();
    EXPECT_EQ(vision16_control0(), 0);
}
