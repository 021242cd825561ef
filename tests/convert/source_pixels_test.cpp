// Source pixels from the board and from picture files, the block shapes and
// the brightness adjustment.
#include "convert/source_pixels.h"

#include "convert_fixture.h"
#include "core/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace {

// Reads single pixels and averaged blocks from two kinds of source and compares them with values
// worked out by hand. Board tests fill a sparse map of 15-bit words, copy it to the frame buffer
// with put, and then read through block; file tests write a small TARGA file to the emulated drive
// and open it first. Both kinds go through source_pixel and read_source_block, so the same scaling
// applies to either source. Brightness is a shared setting that affects the block reads made after
// it is set.
struct SourceBlocks : MachineTest {
    // Board pixels given by position; the rest black.
    std::map<std::pair<int, int>, uint16_t> words;
    void put()
    {
        put_board_words([this](int x, int row) {
            // Looked up with find because operator[] would add an entry for every black position.
            auto it = words.find({x, row});
            return it == words.end() ? uint16_t(0) : it->second;
        });
    }
    std::array<int, 3> block(int16_t count, int16_t x, int16_t y, std::array<uint8_t, 3> start = {0, 0, 0})
    {
        // The start values show through only when the count is not a known shape, since a known
        // one overwrites them.
        uint8_t r = start[0], g = start[1], b = start[2];
        read_source_block(count, r, g, b, x, y);
        return {r, g, b};
    }
};

TEST_F(SourceBlocks, BoardPixelsLoseBit15)
{
    words[{3, 4}] = 0xFFFF;
    put();
    EXPECT_EQ(source_pixel(3, 4), 0x7FFF);
    EXPECT_EQ(source_pixel(4, 4), 0);
}

TEST_F(SourceBlocks, ShapesAndScales)
{
    for (int x = 10; x < 14; ++x)
        for (int y = 20; y < 24; ++y) words[{x, y}] = 0x7FFF;
    words[{0, 0}] = 0x0421;                 // 1, 1, 1
    words[{30, 0}] = 0x7FFF;                // white beside black
    put();
    // A component is the block's average doubled, so full white is 62, not 63: four pixels of 31
    // add up to 124, halved to 62.
    EXPECT_EQ(block(4, 10, 20), (std::array<int, 3>{62, 62, 62}));
    EXPECT_EQ(block(1, 0, 0), (std::array<int, 3>{2, 2, 2}));
    // One white and one black pixel: (31 + 0) / 2 * 2 = 31.
    EXPECT_EQ(block(2, 30, 0), (std::array<int, 3>{31, 31, 31}));
    EXPECT_EQ(block(2, 29, 0), (std::array<int, 3>{31, 31, 31})) << "(x, y) then (x + 1, y)";
    EXPECT_EQ(block(2, 31, 0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(block(8, 10, 20), (std::array<int, 3>{62, 62, 62}));
    EXPECT_EQ(block(18, 10, 20), (std::array<int, 3>{62, 62, 62}));
    // Blocks that reach half outside the white square count only its pixels.
    EXPECT_EQ(block(8, 12, 20), (std::array<int, 3>{31, 31, 31})) << "four columns, two of them white";
    EXPECT_EQ(block(18, 10, 22), (std::array<int, 3>{31, 31, 31})) << "four rows, two of them white";
    // Only (13, 23) lies in the white square: 31 / 2 truncates to 15.
    EXPECT_EQ(block(4, 13, 23), (std::array<int, 3>{15, 15, 15}));
}

TEST_F(SourceBlocks, ComponentsAreSeparated)
{
    words[{0, 0}] = 31 << 10;   // red
    words[{1, 0}] = 31 << 5;    // green
    words[{0, 1}] = 31;         // blue
    put();
    // Each colour sits in one of the four pixels, so every component is 31 / 2 = 15; bits leaking
    // between fields would upset the single-pixel reads below.
    EXPECT_EQ(block(4, 0, 0), (std::array<int, 3>{15, 15, 15}));
    EXPECT_EQ(block(1, 0, 0), (std::array<int, 3>{62, 0, 0}));
    EXPECT_EQ(block(1, 1, 0), (std::array<int, 3>{0, 62, 0}));
    EXPECT_EQ(block(1, 0, 1), (std::array<int, 3>{0, 0, 62}));
}

TEST_F(SourceBlocks, Brightness)
{
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y) words[{x, y}] = 0x7FFF;
    words[{5, 5}] = 0x0421;
    put();
    set_bright_adjustment(20);
    // The adjustment is added after scaling and the sum held to 0..63: 62 + 20 stops at 63, and
    // below 2 - 4 stops at 0.
    EXPECT_EQ(block(4, 0, 0), (std::array<int, 3>{63, 63, 63}));
    set_bright_adjustment(-4);
    EXPECT_EQ(block(1, 5, 5), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(block(4, 0, 0), (std::array<int, 3>{58, 58, 58}));
    set_bright_adjustment(4);
    EXPECT_EQ(block(1, 5, 5), (std::array<int, 3>{6, 6, 6}));
}

TEST_F(SourceBlocks, UnknownShapeReportsAndStillAppliesBrightness)
{
    put();
    set_bright_adjustment(4);
    testing::internal::CaptureStdout();
    const auto result = block(3, 0, 0, {10, 20, 61});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error in number of pixels to read\n"), std::string::npos) << out;
    // The components passed in stay and get the adjustment: 10 + 4, 20 + 4, and 61 + 4 held at 63.
    EXPECT_EQ(result, (std::array<int, 3>{14, 24, 63}));
}

struct FilePixels : DriveTest {};

TEST_F(FilePixels, TwentyFourBitPixelsKeepTheTopFiveBits)
{
    Picture p = solid_picture(4, 3, {0, 0, 0});
    p.at(0, 2) = {0xFF, 0x80, 0x07};   // bottom-left: row 0
    p.at(3, 0) = {200, 200, 200};      // top-right: row 2
    open_file_picture("PIX24", p);
    // Eight bits lose their low three: 0xFF gives 31 << 10, 0x80 gives 16 << 5 and 0x07 gives 0,
    // together 0x7E00.
    EXPECT_EQ(source_pixel(0, 0), 0x7E00);
    EXPECT_EQ(source_pixel(3, 2), colour_word({200, 200, 200}));
    EXPECT_EQ(source_pixel(1, 0), 0);
    EXPECT_EQ(source_pixel(4, 0), 0) << "outside the picture: black";
    EXPECT_EQ(source_pixel(0, 3), 0);
}

// A 16-bit or 8-bit grey TARGA file of one row.
std::vector<uint8_t> small_targa(uint8_t type, uint8_t depth, const std::vector<uint8_t>& pixels, int width)
{
    // A TARGA header is 18 bytes. Only the low bytes of width and height are set, so width must
    // stay below 256.
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = type;
    bytes[12] = uint8_t(width);
    bytes[14] = 1;
    bytes[16] = depth;
    for (uint8_t b : pixels) bytes.push_back(b);
    return bytes;
}

TEST_F(FilePixels, SixteenBitPixelsPassBit15AndBlocksMaskIt)
{
    // Words are stored low byte first, so the two pixels are 0x8421 and 0x0421 and differ in bit
    // 15 alone.
    write_file(host_path("PIX16.TGA"), small_targa(2, 16, {0x21, 0x84, 0x21, 0x04}, 2));
    ASSERT_EQ(open_file("PIX16.TGA"), 0);
    EXPECT_EQ(source_pixel(0, 0), 0x8421);
    EXPECT_EQ(source_pixel(1, 0), 0x0421);
    uint8_t r1, g1, b1, r2, g2, b2;
    read_source_block(1, r1, g1, b1, 0, 0);
    read_source_block(1, r2, g2, b2, 1, 0);
    EXPECT_EQ((std::array<int, 3>({r1, g1, b1})), (std::array<int, 3>({r2, g2, b2})));
    EXPECT_EQ(r1, 2);
}

TEST_F(FilePixels, GreyPixelsBecomeGreyWords)
{
    write_file(host_path("GREY.TGA"), small_targa(3, 8, {200, 7}, 2));
    ASSERT_EQ(open_file("GREY.TGA"), 0);
    // 200 / 8 = 25 goes into all three fields, while 7 is below one step and becomes black.
    EXPECT_EQ(source_pixel(0, 0), 25 * 0x400 + 25 * 0x20 + 25);
    EXPECT_EQ(source_pixel(1, 0), 0);
}

}  // namespace
