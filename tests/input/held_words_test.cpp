// The colour words of the rows the reader holds: the same words as its
// pixels give, only for the two rows in the row buffer, and never a read of
// the file.
#include "input_fixture.h"

#include "input/picture_reader.h"

#include <algorithm>
#include <numeric>
#include <random>

namespace {

using HeldWordsTest = InputTest;

// Visits the rows in `order`: each is brought in through a pixel, then its
// words and the other row of its pair must match the pixels, and asking
// loads nothing.
void expect_held_rows(const TestPicture& p, const std::vector<int>& order)
{
    const int width = p.header.width, height = p.header.height;
    for (int y : order) {
        SCOPED_TRACE("row " + std::to_string(y));
        (void)picture_pixel(width - 1, y);
        const uint32_t loads = picture_reader.buffer_loads;
        int held = 0;
        for (int row = -1; row <= height; ++row) {
            const uint16_t* words = picture_held_words(row);
            if (!words) continue;
            ++held;
            ASSERT_TRUE(row >= 0 && row < height);
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(words[x], source_colour_word(p.at(x, row))) << "column " << x << " of row " << row;
        }
        EXPECT_NE(picture_held_words(y), nullptr);
        EXPECT_GE(held, 1);
        EXPECT_LE(held, 2);
        EXPECT_EQ(picture_reader.buffer_loads, loads) << "the words are served without reading the file";
    }
}

TEST_F(HeldWordsTest, HeldRowsGiveTheWordsOfTheirPixelsInEveryWalk)
{
    for (const PictureKind& kind : PICTURE_KINDS) {
        for (bool top_down : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (top_down ? ", top row first" : ", bottom row first"));
            const TestPicture p = make_picture(kind, 9, 7, top_down);
            write_file("PIC.TGA", p.file());
            ASSERT_EQ(open_picture("PIC.TGA"), 0);
            std::vector<int> order(7);
            std::iota(order.begin(), order.end(), 0);
            expect_held_rows(p, order);
            std::reverse(order.begin(), order.end());
            expect_held_rows(p, order);
            std::shuffle(order.begin(), order.end(), std::mt19937(3));
            expect_held_rows(p, order);
            EXPECT_EQ(picture_close(), 0);
        }
    }
}

TEST_F(HeldWordsTest, NoPictureHoldsNoRows)
{
    EXPECT_EQ(picture_held_words(0), nullptr);
    write_file("PIC.TGA", make_picture(PICTURE_KINDS[3], 4, 2, false).file());
    ASSERT_EQ(open_picture("NONE.TGA"), -1);
    EXPECT_EQ(picture_held_words(0), nullptr);
}

}  // namespace
