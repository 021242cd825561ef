// The colour words of the rows the reader holds: the same words as its
// pixels give, only for the two rows in the row buffer, and never a read of
// the file.
#include "input_fixture.h"

#include "input/picture_loader.h"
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

// A picture of random stored bytes, uncompressed, with what its words must be
// worked out from the stored bytes alone.
struct RandomPicture {
    TargaHeader header{};
    Bytes map, stored;
    std::vector<uint16_t> words;   // row 0 (bottom) first
    Bytes file() const { return targa_file(header, {}, map, stored); }
};

struct RandomKind {
    const char* name;
    uint8_t image_type, pixel_depth, map_entry_size;
    uint16_t map_first, map_length;
};

// The word of one stored pixel, from the format alone.
uint16_t word_of_stored(const RandomPicture& p, const uint8_t* at)
{
    const TargaHeader& h = p.header;
    auto rgb = [](uint8_t b, uint8_t g, uint8_t r) { return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | b >> 3); };
    auto grey = [](uint8_t level) { return uint16_t((level >> 3) * 0x421); };
    switch (h.pixel_depth) {
    case 8: {
        if (h.image_type == 3) return grey(at[0]);
        const int index = at[0];
        if (index < h.colour_map_first || index >= h.colour_map_first + h.colour_map_length) return 0;   // no colour: black
        const int entry_bytes = (h.colour_map_entry_size + 7) / 8;
        const uint8_t* e = &p.map[size_t(index - h.colour_map_first) * size_t(entry_bytes)];
        switch (h.colour_map_entry_size) {
        case 24: case 32: return rgb(e[0], e[1], e[2]);   // blue, green, red (and an attribute)
        case 8: return grey(e[0]);
        default: return uint16_t(e[0] | e[1] << 8);       // 15 and 16: 5-5-5 words
        }
    }
    case 15:
    case 16:
        if (h.image_type == 3) return grey(at[0]);         // grey, then alpha
        return uint16_t(at[0] | at[1] << 8);
    case 24: case 32: return rgb(at[0], at[1], at[2]);
    default: return 0;   // a depth the reader does not serve
    }
}

RandomPicture random_picture(const RandomKind& kind, int width, int height, uint8_t descriptor, uint32_t seed)
{
    std::mt19937 random(seed);
    RandomPicture p;
    TargaHeader& h = p.header;
    h.image_type = kind.image_type;
    h.width = uint16_t(width);
    h.height = uint16_t(height);
    h.pixel_depth = kind.pixel_depth;
    h.image_descriptor = descriptor;
    const bool top_down = descriptor & TARGA_TOP_DOWN, right_to_left = descriptor & TARGA_RIGHT_TO_LEFT;
    if (kind.map_entry_size != 0) {
        h.colour_map_type = 1;
        h.colour_map_first = kind.map_first;
        h.colour_map_length = kind.map_length;
        h.colour_map_entry_size = kind.map_entry_size;
        p.map.resize(size_t(kind.map_length) * size_t((kind.map_entry_size + 7) / 8));
        for (uint8_t& b : p.map) b = uint8_t(random());
    }
    const size_t pixel_bytes = (kind.pixel_depth + 7) / 8;
    p.stored.resize(size_t(width) * size_t(height) * pixel_bytes);
    for (uint8_t& b : p.stored) b = uint8_t(random());
    p.words.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const int s = top_down ? height - 1 - y : y;
        for (int x = 0; x < width; ++x) {
            const int c = right_to_left ? width - 1 - x : x;
            p.words[size_t(y) * size_t(width) + size_t(x)] =
                word_of_stored(p, &p.stored[(size_t(s) * size_t(width) + size_t(c)) * pixel_bytes]);
        }
    }
    return p;
}

// Both held rows after row y is brought in: the words against the model and
// against the reader's own pixels, read one by one.
void expect_held_words_of(const RandomPicture& p, int y)
{
    const int width = p.header.width;
    (void)picture_pixel(0, y);
    ASSERT_NE(picture_held_words(y), nullptr);
    for (int row = std::max(0, y - 1); row <= std::min<int>(p.header.height - 1, y + 1); ++row) {
        const uint16_t* words = picture_held_words(row);
        if (!words) continue;
        for (int x = 0; x < width; ++x) {
            ASSERT_EQ(words[x], p.words[size_t(row) * size_t(width) + size_t(x)]) << "column " << x << " of row " << row;
            ASSERT_EQ(words[x], source_colour_word(picture_pixel(x, row))) << "column " << x << " of row " << row;
        }
    }
}

TEST_F(HeldWordsTest, RowsOfEveryByteValueGiveTheWordsOfTheirPixelsAtEveryWidth)
{
    // Maps of every entry size that cover only some indices (the rest are
    // black), 5-5-5 pixels of depth 15, grey with alpha.
    const RandomKind kinds[] = {
        {"grey", 3, 8, 0, 0, 0},
        {"grey with alpha", 3, 16, 0, 0, 0},
        {"mapped, 24-bit map of entries 5..204", 1, 8, 24, 5, 200},
        {"mapped, 32-bit map of entries 0..255", 1, 8, 32, 0, 256},
        {"mapped, 16-bit map of entries 30..285", 1, 8, 16, 30, 256},
        {"mapped, 15-bit map of entries 0..99", 1, 8, 15, 0, 100},
        {"mapped, 8-bit map of entries 3..202", 1, 8, 8, 3, 200},
        {"true colour 16", 2, 16, 0, 0, 0},
        {"true colour 24", 2, 24, 0, 0, 0},
        {"true colour 32", 2, 32, 0, 0, 0},
        {"true colour 15", 2, 15, 0, 0, 0},
    };
    // Widths about the four pixels the widening moves at a time and the eight
    // a 24- or 32-bit row decodes at a time, odd ones among them.
    const int widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 100};
    uint32_t seed = 1;
    for (const RandomKind& kind : kinds) {
        for (int width : widths) {
            // Rows bottom first or top first, pixels left first or right first.
            for (uint8_t descriptor : {0x00, 0x20, 0x10, 0x30}) {
                SCOPED_TRACE(std::string(kind.name) + ", width " + std::to_string(width) + ", descriptor " + std::to_string(descriptor));
                const RandomPicture p = random_picture(kind, width, 5, descriptor, seed++);
                write_file("PIC.TGA", p.file());
                ASSERT_EQ(open_picture("PIC.TGA"), 0);
                for (int y : {0, 1, 2, 3, 4, 3, 2, 1, 0, 4, 0}) {
                    SCOPED_TRACE("row " + std::to_string(y));
                    expect_held_words_of(p, y);
                }
                EXPECT_EQ(picture_close(), 0);
            }
        }
    }
}

// The reader's row buffer as a plain model: a pair read puts the bytes the
// file still has at the front and leaves the rest as it was, then 24-bit
// pixels are widened one by one from the last down.
struct BufferModel {
    Bytes buffer = Bytes(ROW_BUFFER_BYTES, 0);
    void read_pair(const Bytes& stored, int width, int first)
    {
        const size_t pair_bytes = size_t(width) * 6, at = size_t(first) * size_t(width) * 3;
        const size_t got = at >= stored.size() ? 0 : std::min(pair_bytes, stored.size() - at);
        std::copy_n(stored.begin() + std::ptrdiff_t(std::min(at, stored.size())), got, buffer.begin());
        for (int i = 2 * width - 1; i >= 0; --i) {
            uint8_t pixel[4] = {buffer[3 * size_t(i)], buffer[3 * size_t(i) + 1], buffer[3 * size_t(i) + 2], 0};
            std::copy_n(pixel, 4, buffer.begin() + 4 * i);
        }
    }
    uint16_t word(int width, int half, int x) const
    {
        const uint8_t* p = &buffer[4 * (size_t(half) * size_t(width) + size_t(x))];
        return uint16_t((p[2] >> 3) << 10 | (p[1] >> 3) << 5 | p[0] >> 3);
    }
};

TEST_F(HeldWordsTest, ReadsThatMeetTheEndOfTheFileWidenWhatTheBufferHeld)
{
    const RandomKind kind = {"true colour 24", 2, 24, 0, 0, 0};
    uint32_t seed = 100;
    for (int width : {1, 2, 3, 5, 9, 17}) {
        for (int missing : {1, 4, 3 * width + 2, 6 * width + 1}) {
            SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(missing) + " bytes missing");
            MachineConfig config;   // a fresh machine: the buffer starts as 0s
            config.start_directory = dir.string();
            fresh_machine(config);
            set_picture_chosen(true);
            RandomPicture p = random_picture(kind, width, 6, 0, seed++);
            p.stored.resize(p.stored.size() - size_t(missing));
            write_file("CUT.TGA", p.file());
            ASSERT_EQ(open_picture("CUT.TGA"), 0);
            BufferModel model;
            model.read_pair(p.stored, width, 0);
            uint32_t loads = picture_reader.buffer_loads;
            for (int y : {0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0, 5}) {
                SCOPED_TRACE("row " + std::to_string(y));
                (void)picture_pixel(0, y);
                if (picture_reader.buffer_loads != loads) model.read_pair(p.stored, width, picture_reader.first_row);
                loads = picture_reader.buffer_loads;
                const int half = y - picture_reader.first_row;
                const uint16_t* words = picture_held_words(y);
                ASSERT_NE(words, nullptr);
                for (int x = 0; x < width; ++x) {
                    ASSERT_EQ(words[x], model.word(width, half, x)) << "column " << x;
                    ASSERT_EQ(words[x], source_colour_word(picture_pixel(x, y))) << "column " << x;
                }
            }
            EXPECT_EQ(picture_close(), 0);
        }
    }
}

TEST_F(HeldWordsTest, MappedWordsFollowTheMapTheyAreLookedUpIn)
{
    const RandomKind kind = {"mapped, 24-bit map", 1, 8, 24, 0, 256};
    RandomPicture p = random_picture(kind, 40, 6, 0, 7);
    write_file("MAP.TGA", p.file());
    ASSERT_EQ(open_picture("MAP.TGA"), 0);
    expect_held_words_of(p, 0);
    // The caller changes its map: the next rows brought in are looked up in the new one.
    for (size_t i = 0; i < 768; ++i) colour_map_buffer[i] = p.map[i] = uint8_t(p.map[i] ^ 0x5A);
    for (size_t i = 0; i < p.words.size(); ++i) p.words[i] = word_of_stored(p, &p.stored[i]);   // bottom row first, as stored
    expect_held_words_of(p, 2);
    expect_held_words_of(p, 5);
    // Another picture with the same indices and a map of other entries.
    RandomPicture q = random_picture({"mapped, 16-bit map of entries 100..149", 1, 8, 16, 100, 50}, 40, 6, 0, 7);
    write_file("FEW.TGA", q.file());
    ASSERT_EQ(open_picture("FEW.TGA"), 0);
    expect_held_words_of(q, 0);
    expect_held_words_of(q, 4);
    // A map too big for the buffer: the grey ramp (entry n is three bytes of n)
    // stands in, read as 16-bit entries, bytes 2i and 2i + 1 of the ramp.
    RandomPicture big = random_picture({"mapped, 16-bit map of 400 entries", 1, 8, 16, 0, 400}, 40, 6, 0, 9);
    write_file("BIG.TGA", big.file());
    ASSERT_EQ(open_picture("BIG.TGA"), 0);
    for (int y = 0; y < 6; ++y) {
        (void)picture_pixel(0, y);
        const uint16_t* words = picture_held_words(y);
        ASSERT_NE(words, nullptr);
        for (int x = 0; x < 40; ++x) {
            const uint8_t index = big.stored[size_t(y) * 40 + size_t(x)];
            ASSERT_EQ(words[x], uint16_t(2 * index / 3 | (2 * index + 1) / 3 << 8)) << "column " << x << " of row " << y;
            ASSERT_EQ(words[x], source_colour_word(picture_pixel(x, y)));
        }
    }
    EXPECT_EQ(picture_close(), 0);
}

TEST_F(HeldWordsTest, NoPictureHoldsNoRows)
{
    EXPECT_EQ(picture_held_words(0), nullptr);
    write_file("PIC.TGA", make_picture(PICTURE_KINDS[3], 4, 2, false).file());
    ASSERT_EQ(open_picture("NONE.TGA"), -1);
    EXPECT_EQ(picture_held_words(0), nullptr);
}

}  // namespace
