// The board's picture video source reads the usual TARGA kinds.
#include "platform/vision16_picture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The picture every case stores: 3 x 2, top row first, as colour words.
const uint16_t EXPECT[6] = {0x7C00, 0x03E0, 0x001F, 0x7FFF, 0x0000, 0x4210};

// Builds the 18-byte TARGA header, with two-byte numbers stored low byte first. Width and height
// fill just their low bytes, so a test picture must stay under 256 each way. The leading 0 says
// there is no identification text, so the colour map or the pixels must be appended straight after
// the header.
Bytes header(uint8_t type, uint8_t depth, uint8_t descriptor, uint8_t map_type = 0, uint16_t map_length = 0,
             uint8_t map_bits = 0, uint16_t map_first = 0, uint8_t width = 3, uint8_t height = 2)
{
    return {0, map_type, type, uint8_t(map_first), uint8_t(map_first >> 8), uint8_t(map_length),
            uint8_t(map_length >> 8), map_bits, 0, 0, 0, 0, width, 0, height, 0, depth, descriptor};
}

// One pixel of EXPECT as `depth` bits of true colour.
void put_true(Bytes& b, uint16_t word, int depth)
{
    // The word goes low byte first: 0x7C00 is stored as 0x00, 0xFC.
    if (depth == 16) {
        b.push_back(uint8_t(word));
        b.push_back(uint8_t((word >> 8) | 0x80));   // the attribute bit carries no colour
        return;
    }
    // Widens five bits to eight by repeating the top bits below: 31 gives 255, 16 gives 132 and 0
    // gives 0. Dropping the low three bits gives the five back, so EXPECT survives exactly.
    auto eight = [](int five) { return uint8_t(five << 3 | five >> 2); };
    // True colour is stored blue, green, red, so the word's lowest five bits go first.
    b.push_back(eight(word & 31));
    b.push_back(eight((word >> 5) & 31));
    b.push_back(eight((word >> 10) & 31));
    if (depth == 32) b.push_back(0xFF);
}

// The stored order of the six pixels for a descriptor.
std::vector<int> stored_order(uint8_t descriptor)
{
    // Bit 0x20 means the top row is stored first, bit 0x10 that each row runs from right to left.
    // Descriptor 0x00 gives 3, 4, 5, 0, 1, 2 and 0x30 gives 2, 1, 0, 5, 4, 3.
    std::vector<int> order;
    bool top_first = descriptor & 0x20, right_to_left = descriptor & 0x10;
    for (int s = 0; s < 2; ++s) {
        int row = top_first ? s : 1 - s;
        for (int c = 0; c < 3; ++c) order.push_back(row * 3 + (right_to_left ? 2 - c : c));
    }
    return order;
}

void expect_picture(const Bytes& file, const char* what)
{
    Vision16Picture picture;
    std::string error;
    // A failed ASSERT leaves only this helper, and so keeps the pixel loop from indexing a picture
    // of the wrong size; the calling test goes on.
    ASSERT_TRUE(vision16_decode_targa(file.data(), file.size(), picture, error)) << what << ": " << error;
    ASSERT_EQ(picture.width, 3);
    ASSERT_EQ(picture.height, 2);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(picture.pixels[size_t(i)], EXPECT[i]) << what << " pixel " << i;
}

}  // namespace

TEST(Vision16Picture, TrueColourInEveryDepthAndOrientation)
{
    for (int depth : {16, 24, 32}) {
        for (uint8_t descriptor : {0x00, 0x20, 0x10, 0x30}) {
            Bytes file = header(2, uint8_t(depth), descriptor);
            for (int i : stored_order(descriptor)) put_true(file, EXPECT[i], depth);
            expect_picture(file, ("type 2, " + std::to_string(depth) + " bits, " + std::to_string(descriptor)).c_str());
        }
    }
}

TEST(Vision16Picture, RunLengthPacketsAcrossRows)
{
    // One run of two across the row boundary, raw packets around it.
    const uint16_t words[6] = {0x7C00, 0x03E0, 0x001F, 0x001F, 0x0000, 0x4210};
    Bytes file = header(10, 24, 0x20);
    // A packet byte with the high bit clear announces raw pixels, one more than its low seven
    // bits: here two.
    file.push_back(0x01);
    put_true(file, words[0], 24);
    put_true(file, words[1], 24);
    // With the high bit set, the one pixel that follows is repeated, here twice: it ends the top
    // row and begins the next.
    file.push_back(0x81);
    put_true(file, words[2], 24);
    file.push_back(0x01);
    put_true(file, words[4], 24);
    put_true(file, words[5], 24);
    Vision16Picture picture;
    std::string error;
    ASSERT_TRUE(vision16_decode_targa(file.data(), file.size(), picture, error)) << error;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(picture.pixels[size_t(i)], words[i]) << i;
}

TEST(Vision16Picture, GreyAndColourMapped)
{
    Bytes grey = header(3, 8, 0x20);
    // Grey 132 becomes 16 in all three colour fields, which makes 0x4210.
    for (uint8_t v : {0, 255, 132, 0, 255, 132}) grey.push_back(v);
    Vision16Picture picture;
    std::string error;
    ASSERT_TRUE(vision16_decode_targa(grey.data(), grey.size(), picture, error)) << error;
    EXPECT_EQ(picture.pixels[0], 0x0000);
    EXPECT_EQ(picture.pixels[1], 0x7FFF);
    EXPECT_EQ(picture.pixels[2], 0x4210);

    // A 24-bit map whose first stored entry is index 10; index 0 is not in it.
    Bytes mapped = header(1, 8, 0x20, 1, 6, 24, 10);
    for (uint16_t word : EXPECT) put_true(mapped, word, 24);
    // Indexes count from the map's first entry, so 10 - 10 = 0 picks EXPECT[0] and 14 picks
    // EXPECT[4].
    for (uint8_t index : {10, 11, 12, 13, 14, 0}) mapped.push_back(index);
    ASSERT_TRUE(vision16_decode_targa(mapped.data(), mapped.size(), picture, error)) << error;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(picture.pixels[size_t(i)], EXPECT[i]) << i;
    // The grey decode left 0x4210 here in the same picture object, so the black must really be
    // written.
    EXPECT_EQ(picture.pixels[5], 0);   // outside the map: black

    // Run-length, 16-bit map.
    Bytes mapped_rle = header(9, 8, 0x20, 1, 6, 16);
    for (uint16_t word : EXPECT) put_true(mapped_rle, word, 16);
    // One raw packet of six indexes covers both rows; the map before it is not packed.
    mapped_rle.push_back(0x05);
    for (uint8_t index = 0; index < 6; ++index) mapped_rle.push_back(index);
    expect_picture(mapped_rle, "type 9");
}

TEST(Vision16Picture, RefusesWhatItCannotShow)
{
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"short header", Bytes(10, 0)},
        {"no picture type", header(0, 24, 0)},
        {"type 32", header(32, 24, 0)},
        {"8 bits true colour", header(2, 8, 0)},
        {"grey of 16 bits", header(3, 16, 0)},
        {"mapped without a map", header(1, 8, 0)},
        {"no columns", header(2, 24, 0, 0, 0, 0, 0, 0, 2)},
        {"pixels missing", [] {
             // Six pixels of 24 bits need 18 bytes; 10 end inside the fourth pixel.
             Bytes b = header(2, 24, 0);
             b.resize(b.size() + 10);
             return b;
         }()},
        {"packets missing", [] {
             Bytes b = header(10, 24, 0);
             // A run of six is announced, but the pixel to repeat is missing.
             b.push_back(0x85);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        // A fresh error string for each case shows that the message comes from this refusal.
        Vision16Picture picture;
        std::string error;
        EXPECT_FALSE(vision16_decode_targa(c.file.data(), c.file.size(), picture, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}
