// The VISION 16 board as a device: its ports, memory window, write mask,
// clear mode, video timing, acquisition modes, serial load and video sources.
#include "machine_fixture.h"

#include "platform/dos_exit.h"
#include "platform/frontend.h"
#include "platform/vision16.h"
#include "platform/vision16_picture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace {

constexpr uint16_t PORT = VISION16_DEFAULT_PORT;
constexpr uint16_t WINDOW = VISION16_DEFAULT_WINDOW;
constexpr uint64_t FRAME_US = 1000000 / 30;

void select_line(int line) { mem_read16(WINDOW, uint16_t(0x800 + 2 * line)); }

struct Vision16Test : ::testing::Test {
    void SetUp() override
    {
        // The variable has to go before the boot, because fresh_machine takes the port and window
        // from it. A value set in the shell would otherwise move the board away from PORT and
        // WINDOW.
        unsetenv("EV680");
        fresh_machine();
    }
    // JumpersFollowEv680 sets the variable for the whole process, so it is removed even when a
    // test fails part way.
    void TearDown() override { unsetenv("EV680"); }
    // Every pixel of the video lines as the test signal of `frame` shows it.
    static bool shows_test_signal(uint64_t frame)
    {
        // The signal counts rows from the top of the video, while the frame buffer counts lines
        // from its own top, hence the added first line.
        for (int row = 0; row < VISION16_VIDEO_LINES; ++row)
            for (int column = 0; column < VISION16_COLUMNS; ++column)
                if (vision16_pixel(VISION16_VIDEO_FIRST_LINE + row, column) != vision16_test_signal(column, row, frame))
                    return false;
        return true;
    }
};

// Builds an uncompressed true-colour Targa: 18 header bytes, then three bytes a pixel. Width and
// height fill only their low bytes, so neither may exceed 255. The pixels come in top row first
// whatever the stored order, and bit 20h of the last header byte tells the reader which order was
// used.
std::vector<uint8_t> targa_24(int width, int height, bool top_down, const std::vector<uint32_t>& rgb_top_first)
{
    std::vector<uint8_t> b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(width), 0, uint8_t(height), 0, 24,
                              uint8_t(top_down ? 0x20 : 0)};
    for (int stored = 0; stored < height; ++stored) {
        // A bottom-up file begins with the lowest row: at height 2, stored row 0 is picture row 1.
        int row = top_down ? stored : height - 1 - stored;
        for (int x = 0; x < width; ++x) {
            uint32_t c = rgb_top_first[size_t(row * width + x)];
            b.push_back(uint8_t(c));        // blue
            b.push_back(uint8_t(c >> 8));   // green
            b.push_back(uint8_t(c >> 16));  // red
        }
    }
    return b;
}

// Writes the bytes under a random name and returns the path. The caller removes the file.
std::filesystem::path temp_file(const std::vector<uint8_t>& bytes)
{
    static std::mt19937_64 seed{std::random_device{}()};
    auto path = std::filesystem::temp_directory_path() / ("pavo_v16_" + std::to_string(seed()) + ".tga");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

}  // namespace

TEST_F(Vision16Test, PixelAreaFollowsTheSelectedLine)
{
    select_line(7);
    EXPECT_EQ(vision16_selected_line(), 7);
    mem_write16(WINDOW, 2 * 3, 0x1234);
    // Column 511 is the last of a line: its two bytes end at 3FFh, just below the offset that
    // stores nothing further down.
    mem_write16(WINDOW, 2 * 511, 0x4321);
    EXPECT_EQ(vision16_pixel(7, 3), 0x1234);
    EXPECT_EQ(vision16_pixel(7, 511), 0x4321);
    EXPECT_EQ(vision16_pixel(6, 3), 0);
    // Writing does not move the selection; reading another select word does.
    EXPECT_EQ(vision16_selected_line(), 7);
    // The same offset now reads another line's pixel, which shows that reads follow the selection
    // as writes do.
    select_line(511);
    EXPECT_EQ(mem_read16(WINDOW, 2 * 3), 0);
    select_line(7);
    EXPECT_EQ(mem_read16(WINDOW, 2 * 3), 0x1234);
    // The select area reads FFh; outside the two areas nothing is stored.
    EXPECT_EQ(mem_read8(WINDOW, 0x800), 0xFF);
    mem_write16(WINDOW, 0x400, 0x5555);
    EXPECT_EQ(mem_read16(WINDOW, 0x400), 0xFFFF);
    EXPECT_EQ(vision16_selected_line(), 0);   // the read at 800h selected line 0
}

TEST_F(Vision16Test, WriteMaskKeepsTheMaskedBits)
{
    select_line(10);
    mem_write16(WINDOW, 0, 0xFFFF);
    // PORT + 4 holds the low byte of the mask and PORT + 5 the high byte. Set bits are the ones a
    // write may change: storing 0 over FFFFh with mask F00Fh clears those bits and leaves 0FF0h.
    port_out8(PORT + 4, 0x0F);
    port_out8(PORT + 5, 0xF0);
    EXPECT_EQ(vision16_write_mask(), 0xF00F);
    mem_write16(WINDOW, 0, 0x0000);
    EXPECT_EQ(vision16_pixel(10, 0), 0x0FF0);
}

TEST_F(Vision16Test, ClearModeWritesBothLinesOfAPair)
{
    port_out8(PORT, 0x80 | 0x38);
    select_line(20);
    mem_write16(WINDOW, 2 * 5, 0x0ABC);
    port_out8(PORT, 0x38);
    mem_write16(WINDOW, 2 * 6, 0x0DEF);
    EXPECT_EQ(vision16_pixel(20, 5), 0x0ABC);
    EXPECT_EQ(vision16_pixel(21, 5), 0x0ABC);
    EXPECT_EQ(vision16_pixel(22, 5), 0);
    EXPECT_EQ(vision16_pixel(20, 6), 0x0DEF);
    EXPECT_EQ(vision16_pixel(21, 6), 0);
}

// A string move into the window stores what the same bytes written one by one
// store: masked bits kept, both lines in clear mode, nothing past the pixels.
TEST_F(Vision16Test, BlockWriteMatchesByteWrites)
{
    const uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    for (bool clear : {false, true}) {
        // Pass 0 stores the bytes as one block and pass 1 one at a time. Both are held to the same
        // expected values.
        for (int pass = 0; pass < 2; ++pass) {
            port_out8(PORT, uint8_t(clear ? 0x80 | 0x38 : 0x38));
            port_out8(PORT + 4, 0xFF);
            port_out8(PORT + 5, 0xFF);
            select_line(30);
            mem_write16(WINDOW, 2 * 510, 0xFFFF);
            mem_write16(WINDOW, 2 * 511, 0xFFFF);
            port_out8(PORT + 4, 0x3C);
            port_out8(PORT + 5, 0xC3);
            if (pass == 0) {
                // The eight bytes start at offset 1020: four fill columns 510 and 511, and the
                // other four fall past the line and must vanish.
                mem_write_block(WINDOW, 2 * 510, bytes, sizeof bytes);
            } else {
                for (size_t i = 0; i < sizeof bytes; ++i) mem_write8(WINDOW, uint16_t(2 * 510 + i), bytes[i]);
            }
            // The low byte comes first, so 11h, 22h make 2211h. The mask lets 0210h through and
            // keeps 3CC3h of the old value, giving 3ED3h; the next pixel gives 7CF3h in the same
            // way.
            const uint16_t expected_510 = uint16_t((0xFFFF & ~0xC33C) | (0x2211 & 0xC33C));
            const uint16_t expected_511 = uint16_t((0xFFFF & ~0xC33C) | (0x4433 & 0xC33C));
            SCOPED_TRACE(testing::Message() << "clear " << clear << " pass " << pass);
            EXPECT_EQ(vision16_pixel(30, 510), expected_510);
            EXPECT_EQ(vision16_pixel(30, 511), expected_511);
            EXPECT_EQ(vision16_pixel(31, 510), clear ? expected_510 : 0);
            EXPECT_EQ(mem_read16(WINDOW, 2 * 512), 0xFFFF);   // past the line: nothing stored
            // A boot clears the frame buffer, mask and mode, so that no pass can succeed on pixels
            // left by the one before.
            fresh_machine();
        }
    }
}

TEST_F(Vision16Test, StatusBitZeroFollowsTheFrames)
{
    // Port accesses cost 1 us each: the first read is at the start of frame 0.
    EXPECT_EQ(port_in8(PORT) & 1, 1);
    // Bit 0 is set in the first half of a frame and clear in the second. This time is 10 us into
    // the second half of frame 0.
    clock_advance_to(FRAME_US / 2 + 10);
    EXPECT_EQ(port_in8(PORT) & 1, 0);
    clock_advance_to(FRAME_US + 10);
    EXPECT_EQ(port_in8(PORT) & 1, 1);
    EXPECT_EQ(vision16_frame_number(), 1u);
    // Not ready for capture outside live mode.
    EXPECT_EQ(port_in8(PORT) & 2, 0);
    clock_advance(1000000);
    // The clock stood just past the start of frame 1, and one second adds 30 frames.
    EXPECT_EQ(vision16_frame_number(), 31u);
    vision16_set_pal(true);
    // The start is read again after the switch to PAL, so that only frames at the new rate are
    // counted.
    uint64_t start = vision16_frame_number();
    clock_advance(1000000);
    EXPECT_EQ(vision16_frame_number() - start, 25u);
}

TEST_F(Vision16Test, LiveModeTakesEveryFrameAndModeNoneKeepsIt)
{
    // The low two bits choose the acquisition mode: 0 takes nothing, 2 is live and 3 captures one
    // frame.
    port_out8(PORT, 0x38 | 2);
    EXPECT_EQ(vision16_frames_taken(), 0u);
    // Frames 0, 1 and 2 have ended by now in a single clock step.
    clock_advance_to(3 * FRAME_US + 100);
    EXPECT_EQ(vision16_frames_taken(), 1u);   // only the newest of those that ended is written
    EXPECT_TRUE(shows_test_signal(2));
    EXPECT_FALSE(shows_test_signal(1));       // the signal moves
    EXPECT_EQ(port_in8(PORT) & 3, 3);         // first half of a frame, a frame taken: ready
    port_out8(PORT, 0x38);
    clock_advance(FRAME_US * 5);
    EXPECT_TRUE(shows_test_signal(2));
    EXPECT_EQ(vision16_frames_taken(), 1u);
    // Lines outside the video are not written.
    EXPECT_EQ(vision16_pixel(0, 0), 0);
    EXPECT_EQ(vision16_pixel(487, 0), 0);
}

TEST_F(Vision16Test, CaptureKeepsTheNextWholeFrame)
{
    clock_advance_to(4 * FRAME_US + FRAME_US / 2);   // in the middle of frame 4
    port_out8(PORT, 0x38 | 3);
    clock_advance_to(5 * FRAME_US + 100);            // frame 4 ended: not the one wanted
    EXPECT_EQ(vision16_frames_taken(), 0u);
    // Several more frames have ended in this one step, yet the capture must hold frame 5. Live
    // mode would hold the newest.
    clock_advance_to(9 * FRAME_US);
    EXPECT_EQ(vision16_frames_taken(), 1u);
    EXPECT_TRUE(shows_test_signal(5));
}

TEST_F(Vision16Test, SerialLoadRecordsSixBitValuesInOrder)
{
    // Sends six bits, highest first. Bit 3 is the clock: it is raised, then dropped by the write
    // that carries the data in bit 4. For 42 the second writes carry 1, 0, 1, 0, 1, 0. The base is
    // added to each write so that a caller can hold bit 2 high throughout.
    auto send = [](uint8_t value, uint8_t base = 0x00) {
        for (int bit = 5; bit >= 0; --bit) {
            port_out8(PORT + 1, base | 0x08);
            port_out8(PORT + 1, (value >> bit) & 1 ? base | 0x10 : base);
        }
    };
    // Bit 2 frames the load: its fall opens one and its rise closes it.
    port_out8(PORT + 1, 0x04);
    port_out8(PORT + 1, 0x00);   // load begins
    send(42);
    send(0);
    send(63);
    port_out8(PORT + 1, 0x04);   // load ends
    send(17, 0x04);              // clocked with bit 2 high: not a load
    const Vision16SerialLoad& load = vision16_serial_load();
    EXPECT_EQ(load.loads, 1);
    // This one is an ASSERT so that the values are not looked at when the count is wrong.
    ASSERT_EQ(load.count, 3);
    EXPECT_EQ(load.values[0], 42);
    EXPECT_EQ(load.values[1], 0);
    EXPECT_EQ(load.values[2], 63);
}

TEST_F(Vision16Test, NoSignalLeavesStatusAndFrameAlone)
{
    MachineConfig config;
    config.video_source = "none";
    fresh_machine(config);
    vision16_set_pixel(100, 100, 0x1111);
    port_out8(PORT, 0x38 | 2);
    // With a signal the very first read would have bit 0 set; without one it stays clear even in
    // live mode.
    for (int i = 0; i < 2000; ++i) EXPECT_EQ(port_in8(PORT), 0) << i;
    clock_advance(FRAME_US * 10);
    EXPECT_EQ(port_in8(PORT), 0);
    EXPECT_EQ(vision16_frames_taken(), 0u);
    EXPECT_EQ(vision16_pixel(100, 100), 0x1111);
}

TEST_F(Vision16Test, PictureSourceIsScaledIntoTheVideoLines)
{
    // Four quadrants: red, green / blue, white (top row first).
    std::vector<uint32_t> rgb = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    // Both storage orders hold the same picture, so both must give the same pixels.
    for (bool top_down : {false, true}) {
        auto path = temp_file(targa_24(2, 2, top_down, rgb));
        MachineConfig config;
        config.video_source = path.string();
        fresh_machine(config);
        std::filesystem::remove(path);
        EXPECT_EQ(vision16_source(), Vision16Source::picture);
        port_out8(PORT, 0x38 | 2);
        // Live mode writes a frame only once it has ended, so the clock has to pass at least one.
        clock_advance(2 * FRAME_US);
        // A pixel has five bits a colour with red on top: full red is 7C00h, green 03E0h, blue
        // 001Fh and white 7FFFh.
        EXPECT_EQ(vision16_pixel(1, 0), 0x7C00) << top_down;
        EXPECT_EQ(vision16_pixel(1, 511), 0x03E0);
        EXPECT_EQ(vision16_pixel(243, 255), 0x7C00);   // row 242 is still the top half
        EXPECT_EQ(vision16_pixel(244, 256), 0x7FFF);
        EXPECT_EQ(vision16_pixel(486, 0), 0x001F);
    }
}

TEST_F(Vision16Test, UnreadablePictureSourceStopsTheBoot)
{
    MachineConfig config;
    config.video_source = "/nonexistent/pavo/picture.tga";
    EXPECT_THROW(fresh_machine(config), MachineFault);
}

TEST_F(Vision16Test, AbsentBoardFloats)
{
    MachineConfig config;
    config.board_present = false;
    fresh_machine(config);
    EXPECT_FALSE(vision16_present());
    // With no board to answer, the open bus reads FFh at each of its six ports.
    for (int p = 0; p < 6; ++p) EXPECT_EQ(port_in8(uint16_t(PORT + p)), 0xFF);
    mem_write16(WINDOW, 0, 0x1234);
    EXPECT_EQ(mem_read16(WINDOW, 0), 0xFFFF);
}

TEST_F(Vision16Test, JumpersFollowEv680)
{
    // Letters count in either case, and blanks or commas separate the options. A value the board
    // cannot take leaves the default in place, as AFC01, P3FB and P40 do, while AFC00 and P3FA are
    // still accepted.
    struct Case {
        const char* options;
        uint16_t port, window;
    } cases[] = {
        {"", 0x208, 0xDC00},
        {"p300,ad000 h40", 0x300, 0xD000},
        {"H40 S2 N", 0x208, 0xDC00},
        {"A C800", 0x208, 0xDC00},   // the value ends at the blank: segment 0, not a jumper setting
        {"AFC00 P3FA", 0x3FA, 0xFC00},
        {"AFC01 P3FB P40", 0x208, 0xDC00},
    };
    for (const Case& c : cases) {
        // Both start at 0, so a default in the result must have been stored by the call.
        uint16_t port = 0, window = 0;
        vision16_address_from_options(c.options, port, window);
        EXPECT_EQ(port, c.port) << c.options;
        EXPECT_EQ(window, c.window) << c.options;
    }
    setenv("EV680", "p300 ad000", 1);
    fresh_machine();
    EXPECT_EQ(vision16_port_base(), 0x300);
    EXPECT_EQ(vision16_window(), 0xD000);
    port_out8(0x300 + 4, 0x00);
    // Only the low byte was cleared, so the high byte shows that a boot leaves the mask fully
    // open.
    EXPECT_EQ(vision16_write_mask(), 0xFF00);
    EXPECT_EQ(port_in8(PORT), 0xFF);
}

TEST_F(Vision16Test, ScriptDumpsTheFrameBuffer)
{
    auto dir = std::filesystem::temp_directory_path() / ("pavo_v16_dump_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "dump.scr") << "dump board " << (dir / "frame.ppm").string() << "\n"
                                    << "dump board " << (dir / "frame.png").string() << "\n";
    MachineConfig config;
    config.script = (dir / "dump.scr").string();
    fresh_machine(config);
    vision16_set_pixel(0, 0, 0x7C00);
    vision16_set_pixel(0, 1, 0x03E0);
    vision16_set_pixel(511, 511, 0x4210);
    // The script runs from this call and not from the boot, so the pixels set in between appear in
    // both dumps.
    input_poll();

    std::ifstream ppm(dir / "frame.ppm", std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    ppm >> magic >> width >> height >> maximum;
    // Exactly one whitespace byte separates the PPM header from the pixels. Left unread, it would
    // shift every colour by one byte.
    ppm.get();
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 512);
    EXPECT_EQ(maximum, 255);
    std::vector<uint8_t> rgb(512 * 512 * 3);
    ppm.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    ASSERT_TRUE(ppm);
    EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 6), (std::vector<uint8_t>{255, 0, 0, 0, 255, 0}));
    // 4210h is 16 in each five-bit colour, which widens to 132 of 255.
    EXPECT_EQ(std::vector<uint8_t>(rgb.end() - 3, rgb.end()), (std::vector<uint8_t>{132, 132, 132}));

    std::ifstream png(dir / "frame.png", std::ios::binary);
    char signature[8] = {};
    png.read(signature, 8);
    // The PNG signature opens with a byte that is not a letter, so the name is taken from the
    // second byte on.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    std::filesystem::remove_all(dir);
}
