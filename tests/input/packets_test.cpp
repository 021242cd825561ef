// The packet decoder and the expansion of run-length pictures into pavo.bak:
// packets that straddle row pairs and input blocks, the far-heap fallbacks,
// overrunning and truncated streams, and a full disk.
#include "input_fixture.h"

#include "core/settings.h"
#include "input/packets.h"
#include "input/picture_loader.h"
#include "input/picture_reader.h"
#include "platform/dos.h"
#include "platform/drives.h"
#include "platform/winlib.h"

namespace {

using PacketTest = InputTest;

// Decodes `counts` pixels call after call from a file holding `stream`.
std::vector<Bytes> decode_calls(PacketTest& t, const Bytes& stream, int pixel_bytes, std::initializer_list<int> counts)
{
    t.write_file("STREAM.BIN", stream);
    int handle = dos_open("STREAM.BIN", DOS_READ);
    EXPECT_NE(handle, -1);
    EXPECT_EQ(packets_begin(handle, int16_t(pixel_bytes)), 0);
    std::vector<Bytes> out;
    for (int n : counts) {
        Bytes pixels(size_t(n * pixel_bytes), 0xCC);
        packets_decode(pixels, n);
        out.push_back(pixels);
    }
    packets_end();
    dos_close(handle);
    return out;
}

TEST_F(PacketTest, APacketCarriesOnIntoTheNextCall)
{
    // Run of 5 x (1, 2), raw of 3: (3, 4) (5, 6) (7, 8).
    Bytes stream = {0x84, 1, 2, 0x02, 3, 4, 5, 6, 7, 8};
    auto out = decode_calls(*this, stream, 2, {2, 4, 2});
    EXPECT_EQ(out[0], (Bytes{1, 2, 1, 2}));
    EXPECT_EQ(out[1], (Bytes{1, 2, 1, 2, 1, 2, 3, 4}));
    EXPECT_EQ(out[2], (Bytes{5, 6, 7, 8}));
}

TEST_F(PacketTest, PacketsStraddlingARefillAreDecodedIntact)
{
    // With 128 bytes of far heap the block is 128 bytes. A raw packet of 128
    // 3-byte pixels spans four blocks.
    far_heap_set_free(128);
    Bytes stream;
    Bytes expected;
    stream.push_back(0x7F);                           // raw, 128 pixels: bytes 1..384
    for (int i = 0; i < 128 * 3; ++i) {
        stream.push_back(uint8_t(i * 7));
        expected.push_back(uint8_t(i * 7));
    }
    // Eighteen raw packets of two pixels fill bytes 385..510, so that the run
    // header is byte 511, the last of the fourth block, and its pixel the
    // first bytes of the fifth.
    for (int i = 0; i < 18; ++i) {
        stream.insert(stream.end(), {0x01, 9, 8, 7, uint8_t(i), 5, 4});
        expected.insert(expected.end(), {9, 8, 7, uint8_t(i), 5, 4});
    }
    ASSERT_EQ(stream.size(), 511u);
    stream.insert(stream.end(), {0x82, 0xA1, 0xB2, 0xC3});
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), {0xA1, 0xB2, 0xC3});
    const int pixels = int(expected.size() / 3);
    auto out = decode_calls(*this, stream, 3, {pixels});
    EXPECT_EQ(packet_input.input_buffer, nullptr);
    EXPECT_EQ(out[0], expected);
    EXPECT_EQ(far_heap_free(), 128) << "the block went back to the heap";
}

TEST_F(PacketTest, TheInputBlockHalvesDownTo128Bytes)
{
    struct Case { int32_t free; int32_t block; };
    for (Case c : {Case{-1, 8192}, Case{8192, 8192}, Case{8191, 4096}, Case{4095, 2048}, Case{2047, 1024},
                   Case{1023, 512}, Case{511, 256}, Case{255, 128}, Case{128, 128}, Case{127, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.free);
        far_heap_set_free(c.free);
        EXPECT_EQ(packets_begin(5, 2), c.block ? 0 : -1);
        EXPECT_EQ(packet_input.input_size, c.block);
        packets_end();
        EXPECT_EQ(far_heap_free(), c.free);
    }
    far_heap_set_free(-1);
    EXPECT_EQ(packets_begin(5, 0), -1) << "no pixel size";
    EXPECT_EQ(packets_begin(5, 5), -1) << "a run pixel holds at most 4 bytes";
}

TEST_F(PacketTest, DecodingNeverWritesPastItsDestination)
{
    // A run of 128 and a raw packet of 100 asked for as 150 pixels into room for 10.
    Bytes stream = {0xFF, 0x31};
    stream.push_back(99);
    for (int i = 0; i < 100; ++i) stream.push_back(uint8_t(i));
    write_file("STREAM.BIN", stream);
    int handle = dos_open("STREAM.BIN", DOS_READ);
    ASSERT_EQ(packets_begin(handle, 1), 0);
    Bytes memory(20, 0xEE);
    packets_decode(std::span<uint8_t>(memory.data(), 10), 150);
    EXPECT_EQ(Bytes(memory.begin(), memory.begin() + 10), Bytes(10, 0x31));
    EXPECT_EQ(Bytes(memory.begin() + 10, memory.end()), Bytes(10, 0xEE));
    // The stream went on by the 150 pixels all the same: 128 of the run, 22 raw.
    Bytes next(3);
    packets_decode(next, 3);
    EXPECT_EQ(next, (Bytes{22, 23, 24}));
    packets_end();
    dos_close(handle);
}

TargaHeader rle_header(uint8_t type, uint8_t depth, uint16_t width, uint16_t height)
{
    TargaHeader h{};
    h.image_type = type;
    h.pixel_depth = depth;
    h.width = width;
    h.height = height;
    return h;
}

TEST_F(PacketTest, ARunCrossingARowPairGoesOnAtTheStartOfTheNextPair)
{
    // 3 x 4 grey: a pair is 6 pixels. Raw 4, a run of 5 (pixels 4..8), raw 3.
    Bytes stream = {0x03, 10, 11, 12, 13, 0x84, 77, 0x02, 20, 21, 22};
    write_file("CROSS.TGA", targa_file(rle_header(11, 8, 3, 4), {}, {}, stream));
    ASSERT_EQ(open_picture("CROSS.TGA"), 0);
    EXPECT_EQ(work_file_bytes(), (Bytes{10, 11, 12, 13, 77, 77, 77, 77, 77, 20, 21, 22}));
    const uint8_t rows[4][3] = {{10, 11, 12}, {13, 77, 77}, {77, 77, 77}, {20, 21, 22}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(picture_pixel(x, y), SOURCE_GREY << 24 | rows[y][x]) << x << ", " << y;
    picture_close();
}

TEST_F(PacketTest, ARawPacketAcrossARefillIsExpandedIntact)
{
    // 200 x 1 16-bit picture in one raw packet of 128 and one of 72: with a
    // 128-byte block the first packet's 256 bytes span three blocks.
    Bytes stream = {0x7F};
    Bytes words;
    for (int i = 0; i < 200; ++i) {
        if (i == 128) stream.push_back(71);
        uint16_t w = uint16_t(i * 163 + 5);
        stream.insert(stream.end(), {uint8_t(w), uint8_t(w >> 8)});
        words.insert(words.end(), {uint8_t(w), uint8_t(w >> 8)});
    }
    write_file("RAW.TGA", targa_file(rle_header(10, 16, 200, 1), {}, {}, stream));
    far_heap_set_free(200);
    ASSERT_EQ(open_picture("RAW.TGA"), 0);
    Bytes work = work_file_bytes();
    ASSERT_EQ(work.size(), 800u) << "one pair of 200 pixels of 2 bytes";
    EXPECT_EQ(Bytes(work.begin(), work.begin() + 400), words);
    for (int x = 0; x < 200; ++x)
        ASSERT_EQ(picture_pixel(x, 0), SOURCE_WORD << 24 | uint32_t(words[2 * x + 1]) << 8 | words[2 * x]) << x;
    picture_close();
}

TEST_F(PacketTest, A24BitPictureExpandsTo32BitPixels)
{
    const PictureKind plain{"24", 2, 24, 0}, packed{"24 rle", 10, 24, 0};
    TestPicture a = make_picture(plain, 3, 3, false), b = make_picture(packed, 3, 3, false);
    write_file("PLAIN.TGA", a.file());
    write_file("PACKED.TGA", b.file());
    ASSERT_EQ(open_picture("PACKED.TGA"), 0);
    EXPECT_EQ(work_file_bytes().size(), size_t(2 * 3 * 8));
    EXPECT_EQ(picture_reader.header.pixel_depth, 32);
    EXPECT_EQ(picture_reader.bytes_per_pixel, 4);
    EXPECT_EQ(picture_reader.pair_bytes, 24);
    std::vector<SourcePixel> packed_pixels, plain_pixels;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) packed_pixels.push_back(picture_pixel(x, y));
    ASSERT_EQ(open_picture("PLAIN.TGA"), 0);
    EXPECT_FALSE(exists("pavo.bak"));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) plain_pixels.push_back(picture_pixel(x, y));
    EXPECT_EQ(packed_pixels, plain_pixels);
    EXPECT_EQ(plain_pixels[4], a.at(1, 1));
    picture_close();
}

TEST_F(PacketTest, WithTooLittleFarMemoryThePictureIsRefused)
{
    TestPicture p = make_picture({"16 rle", 10, 16, 0}, 4, 4, false);
    write_file("RLE.TGA", p.file());
    for (int32_t free : {4096, 128}) {
        far_heap_set_free(free);
        ASSERT_EQ(open_picture("RLE.TGA"), 0) << free;
        EXPECT_EQ(picture_pixel(3, 3), p.at(3, 3));
    }
    far_heap_set_free(127);
    EXPECT_EQ(open_picture("RLE.TGA"), -2);
    EXPECT_EQ(picture_reader.picture_handle, -1);
    EXPECT_FALSE(exists("pavo.bak"));
    EXPECT_EQ(picture_pixel(0, 0), SOURCE_WORD << 24);
}

TEST_F(PacketTest, OverrunningAndTruncatedStreamsEndWithThePicture)
{
    // A run of 128 for a 3 x 3 picture, then more packets nobody asks for.
    write_file("OVER.TGA", targa_file(rle_header(11, 8, 3, 3), {}, {}, {0xFF, 42, 0x7F, 1, 2, 3}));
    ASSERT_EQ(open_picture("OVER.TGA"), 0);
    EXPECT_EQ(work_file_bytes(), Bytes(12, 42)) << "two pairs, the second with the row beyond the picture";
    EXPECT_EQ(picture_pixel(2, 2), SOURCE_GREY << 24 | 42u);
    // A raw packet of 128 pixels of 4 bytes for a 2 x 1 picture.
    Bytes raw = {0x7F};
    for (int i = 0; i < 512; ++i) raw.push_back(uint8_t(i));
    write_file("OVER.TGA", targa_file(rle_header(10, 32, 2, 1), {}, {}, raw));
    ASSERT_EQ(open_picture("OVER.TGA"), 0);
    EXPECT_EQ(picture_pixel(1, 0), SOURCE_RGB << 24 | 6u << 16 | 5u << 8 | 4u);
    // A stream that stops after one packet of a 4 x 4 picture: the rest is
    // decoded from what the input block still holds, and decoding ends.
    write_file("SHORT.TGA", targa_file(rle_header(11, 8, 4, 4), {}, {}, {0x81, 9}));
    ASSERT_EQ(open_picture("SHORT.TGA"), 0);
    EXPECT_EQ(work_file_bytes().size(), 16u);
    EXPECT_EQ(picture_pixel(1, 0), SOURCE_GREY << 24 | 9u);
    EXPECT_EQ(source_pixel_tag(picture_pixel(3, 3)), SOURCE_GREY);
    picture_close();
}

TEST_F(PacketTest, AFullDiskLeavesNoWorkFileBehind)
{
    TestPicture p = make_picture({"16 rle", 10, 16, 0}, 40, 20, false);
    write_file("RLE.TGA", p.file());
    boot_with_script("wait 20\ndump text " + (dir / "SCREEN.TXT").string() + "\nkey Enter\n");
    dos_set_disk_free(2, 300);
    EXPECT_EQ(open_picture("RLE.TGA"), -2);
    EXPECT_FALSE(exists("pavo.bak"));
    EXPECT_EQ(picture_reader.picture_handle, -1) << "the picture file is closed";
    // The message stood in the window (interior from row 10, column 5) until the key.
    EXPECT_EQ(dumped_row("SCREEN.TXT", 11).substr(15, 47), "Error on write!......Check Disk Space Remaining");
    EXPECT_EQ(win_key_waiting(), false) << "the key was taken";
    EXPECT_NE(dumped_row("SCREEN.TXT", 11).substr(0, 5), "Error");
    // The window is gone again.
    EXPECT_EQ(win_read_cell(11, 15).character, ' ');
    // With room the same picture expands.
    dos_set_disk_free(2, DISK_FREE_UNLIMITED);
    EXPECT_EQ(open_picture("RLE.TGA"), 0);
    EXPECT_EQ(picture_pixel(39, 19), p.at(39, 19));
    picture_close();
}

}  // namespace
