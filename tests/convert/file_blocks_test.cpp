// Blocks read from a picture file, in any order and reaching past any edge,
// are the sums of the picture's pixels, whichever way round the file stores
// its rows.
#include "convert/source_pixels.h"

#include "convert_fixture.h"
#include "core/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <utility>
#include <vector>

namespace {

// The count is the selector passed to read_source_block, not always the number of pixels: 18
// stands for 2 x 4 = 8 of them.
struct Shape {
    int16_t count;
    int columns, rows, shift_left, shift_right;
};
// The shifts bring each shape to the same range of 0 to 62. One white pixel gives 31 << 1 = 62,
// and eight give 248 >> 2 = 62.
const Shape SHAPES[] = {{1, 1, 1, 1, 0}, {2, 2, 1, 0, 0}, {4, 2, 2, 0, 1}, {8, 4, 2, 0, 2}, {18, 2, 4, 0, 2}};

// The fixed seed gives the same picture on each run, so a failure can be repeated.
Picture varied_picture(int width, int height)
{
    Picture p = solid_picture(width, height, {});
    std::mt19937 random(11);
    for (Rgb& c : p.pixels) c = {uint8_t(random()), uint8_t(random()), uint8_t(random())};
    return p;
}

// The 24-bit file with its top row stored first.
std::vector<uint8_t> top_down_targa24(const Picture& picture)
{
    // Turning the picture over and then marking the file as top row first cancel out, so both
    // files show the same picture and share their expected blocks.
    Picture flipped = picture;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) flipped.at(x, y) = picture.at(x, picture.height - 1 - y);
    std::vector<uint8_t> bytes = targa24(flipped);
    // Bit 5 of the TGA descriptor byte says that the first stored row is the top one.
    bytes[17] = 0x20;
    return bytes;
}

// The block by its definition: source row 0 is the bottom row of the picture,
// black outside it, then the brightness.
std::array<int, 3> expected_block(const Picture& p, const Shape& s, int x, int y, int brightness)
{
    int sums[3] = {0, 0, 0};
    for (int row = 0; row < s.rows; ++row)
        for (int column = 0; column < s.columns; ++column) {
            const int px = x + column, py = p.height - 1 - (y + row);
            // Pixels outside add nothing, but the shift stays the same, so a block across an edge
            // comes out darker.
            if (px < 0 || px >= p.width || py < 0 || py >= p.height) continue;
            const uint16_t word = colour_word(p.at(px, py));
            sums[0] += (word >> 10) & 31;
            sums[1] += (word >> 5) & 31;
            sums[2] += word & 31;
        }
    std::array<int, 3> block{};
    // Brightness is added after scaling and then clamped: 62 + 6 gives 63, and 4 - 9 gives 0.
    for (int k = 0; k < 3; ++k) block[k] = std::clamp(((sums[k] << s.shift_left) >> s.shift_right) + brightness, 0, 63);
    return block;
}

struct FileBlocks : DriveTest {
    void expect_blocks(const Picture& p, std::vector<std::pair<int, int>> places, int brightness)
    {
        for (const Shape& s : SHAPES)
            for (auto [x, y] : places) {
                uint8_t r = 0, g = 0, b = 0;
                read_source_block(s.count, r, g, b, int16_t(x), int16_t(y));
                ASSERT_EQ((std::array<int, 3>{r, g, b}), expected_block(p, s, x, y, brightness))
                    << "shape " << s.count << " at (" << x << ", " << y << ")";
            }
    }
};

TEST_F(FileBlocks, EveryShapeEverywhereInEveryOrderAndBothRowOrders)
{
    const Picture p = varied_picture(13, 9);
    std::vector<std::pair<int, int>> places;
    // Starting at -5 puts even the largest shapes wholly outside, as four columns from there end
    // at -2. The later positions straddle each edge and end past the far ones.
    for (int y = -5; y <= p.height + 1; ++y)
        for (int x = -5; x <= p.width + 1; ++x) places.push_back({x, y});
    for (bool top_down : {false, true}) {
        SCOPED_TRACE(top_down ? "top row first" : "bottom row first");
        write_file(host_path("VARIED.TGA"), top_down ? top_down_targa24(p) : targa24(p));
        ASSERT_EQ(open_file("VARIED.TGA"), 0);
        // A fresh copy for each file, because the walk is reversed and shuffled in place.
        auto walk = places;
        expect_blocks(p, walk, 0);
        std::reverse(walk.begin(), walk.end());
        expect_blocks(p, walk, 0);
        std::shuffle(walk.begin(), walk.end(), std::mt19937(7));
        expect_blocks(p, walk, 0);
        set_bright_adjustment(6);
        expect_blocks(p, walk, settings.bright_adjustment);
        set_bright_adjustment(-9);
        expect_blocks(p, walk, settings.bright_adjustment);
        // Both files must start at brightness 0, which their first three walks expect.
        set_bright_adjustment(0);
    }
}

TEST_F(FileBlocks, RowsPast32767WrapBelowThePicture)
{
    // A white grey-level picture 2 pixels wide and 40,000 rows high.
    const int height = 40000;
    std::vector<uint8_t> bytes(18 + 2 * height, 0xFF);
    // Clearing the 18 header bytes leaves the pixels at 0xFF; the fields needed are set next.
    std::fill_n(bytes.begin(), 18, uint8_t(0));
    bytes[2] = 3;
    bytes[12] = 2;
    // The height is stored low byte first: 40,000 is 0x9C40, so 0x40 and then 0x9C.
    bytes[14] = uint8_t(height);
    bytes[15] = uint8_t(height >> 8);
    bytes[16] = 8;
    write_file(host_path("TALL.TGA"), bytes);
    ASSERT_EQ(open_file("TALL.TGA"), 0);
    uint8_t r = 0, g = 0, b = 0;
    // Rows 32760 to 32763 are all inside, so eight white pixels give 248 >> 2 = 62.
    read_source_block(18, r, g, b, 0, 32760);
    EXPECT_EQ(r, 62) << "four white rows";
    // Rows 32768 and 32769 are rows -32768 and -32767: black.
    read_source_block(18, r, g, b, 0, 32766);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{31, 31, 31}));
    // Only the first of the two rows is white: 62 >> 1 = 31.
    read_source_block(4, r, g, b, 0, 32767);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{31, 31, 31}));
}

}  // namespace
