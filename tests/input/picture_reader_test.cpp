// The TARGA reader against fixtures built byte by byte: every accepted type
// and depth served pixel by pixel in both file orientations, the refusals,
// walks in every direction, and files that lie about themselves.
#include "input_fixture.h"

#include "core/settings.h"
#include "input/picture_loader.h"
#include "input/picture_reader.h"
#include "platform/dos.h"
#include "screen/picture_list.h"

#include <algorithm>
#include <numeric>
#include <random>

namespace {

using ReaderTest = InputTest;

// Every pixel of the picture, visited in `order`, against what it encodes.
void expect_pixels(const TestPicture& p, const std::vector<int>& order, const char* walk)
{
    const int width = p.header.width;
    for (int i : order) {
        int x = i % width, y = i / width;
        ASSERT_EQ(picture_pixel(x, y), p.at(x, y)) << walk << " walk, pixel (" << x << ", " << y << ")";
    }
}

void expect_every_walk(const TestPicture& p)
{
    std::vector<int> order(size_t(p.header.width) * p.header.height);
    std::iota(order.begin(), order.end(), 0);
    expect_pixels(p, order, "forward");
    std::reverse(order.begin(), order.end());
    expect_pixels(p, order, "backward");
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    expect_pixels(p, order, "random");
}

TEST_F(ReaderTest, EveryAcceptedKindServesItsPixelsInBothOrientations)
{
    for (const PictureKind& kind : PICTURE_KINDS) {
        for (bool top_down : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (top_down ? ", top row first" : ", bottom row first"));
            TestPicture p = make_picture(kind, 9, 7, top_down, kind.image_type == 2 ? 200 : 0);
            write_file("PIC.TGA", p.file());
            ASSERT_EQ(open_picture("PIC.TGA"), 0);
            expect_every_walk(p);
            // The run-length picture is read from its expansion, 24-bit pixels widened.
            if (kind.image_type > 8) {
                EXPECT_FALSE(exists("pavo.bak")) << "the work file has no name in the directory";
                EXPECT_EQ(picture_reader.compressed, 0);
                EXPECT_EQ(picture_reader.header.pixel_depth, kind.pixel_depth == 24 ? 32 : kind.pixel_depth);
            }
            EXPECT_EQ(picture_close(), 0);
            EXPECT_FALSE(exists("pavo.bak"));
        }
    }
}

TEST_F(ReaderTest, TopDownAndBottomUpFilesAreTheSamePicture)
{
    for (const PictureKind& kind : PICTURE_KINDS) {
        SCOPED_TRACE(kind.name);
        TestPicture bottom_up = make_picture(kind, 6, 5, false);
        TestPicture top_down = make_picture(kind, 6, 5, true);
        ASSERT_NE(bottom_up.stored, top_down.stored);
        write_file("UP.TGA", bottom_up.file());
        write_file("DOWN.TGA", top_down.file());
        std::vector<SourcePixel> seen[2];
        const char* names[2] = {"UP.TGA", "DOWN.TGA"};
        for (int f = 0; f < 2; ++f) {
            ASSERT_EQ(open_picture(names[f]), 0);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 6; ++x) seen[f].push_back(picture_pixel(x, y));
        }
        EXPECT_EQ(seen[0], seen[1]);
        // Row 0 is the bottom row: the last one stored in the top-down file.
        EXPECT_EQ(seen[1][0], top_down.at(0, 0));
    }
}

TEST_F(ReaderTest, OddHeightsKeepTheLastRowReadable)
{
    for (int height : {1, 3, 5}) {
        SCOPED_TRACE(height);
        TestPicture p = make_picture(PICTURE_KINDS[3], 4, height, false);
        write_file("ODD.TGA", p.file());
        ASSERT_EQ(open_picture("ODD.TGA"), 0);
        SourcePixel first = picture_pixel(1, 0);
        EXPECT_EQ(picture_pixel(3, height - 1), p.at(3, height - 1));
        EXPECT_EQ(picture_pixel(1, 0), first);
        EXPECT_EQ(first, p.at(1, 0));
        // The row beyond the last one is outside the picture.
        EXPECT_EQ(picture_pixel(0, height), SOURCE_WORD << 24);
    }
}

TEST_F(ReaderTest, AnEarlierRowAfterALaterOneComesFromABackwardSeek)
{
    TestPicture p = make_picture(PICTURE_KINDS[3], 5, 50, false);
    write_file("TALL.TGA", p.file());
    ASSERT_EQ(open_picture("TALL.TGA"), 0);
    EXPECT_EQ(picture_pixel(2, 40), p.at(2, 40));
    EXPECT_EQ(picture_reader.first_row, 40);
    EXPECT_EQ(picture_pixel(2, 5), p.at(2, 5));
    EXPECT_EQ(picture_reader.first_row, 5);
    EXPECT_EQ(picture_reader.last_row, 6);
    // A pair read then goes on forward from there.
    EXPECT_EQ(picture_pixel(4, 7), p.at(4, 7));
    EXPECT_EQ(picture_reader.first_row, 7);
}

TEST_F(ReaderTest, ATwoRowPictureIsServedFromItsFirstPair)
{
    TestPicture p = make_picture(PICTURE_KINDS[2], 3, 2, false);
    write_file("TWO.TGA", p.file());
    ASSERT_EQ(open_picture("TWO.TGA"), 0);
    EXPECT_EQ(picture_pixel(0, 1), p.at(0, 1));
    EXPECT_EQ(picture_reader.first_row, 0);
    EXPECT_EQ(picture_pixel(0, 2), SOURCE_WORD << 24);
    EXPECT_EQ(picture_pixel(3, 0), SOURCE_WORD << 24);
    EXPECT_EQ(picture_pixel(-1, 0), SOURCE_WORD << 24);
    // The attribute bit of a 16-bit pixel is passed on.
    EXPECT_EQ(picture_pixel(2, 0) & 0x8000, 0u);
    TestPicture wide = make_picture(PICTURE_KINDS[2], 6, 2, false);
    write_file("TWO.TGA", wide.file());
    ASSERT_EQ(open_picture("TWO.TGA"), 0);
    EXPECT_EQ(picture_pixel(4, 0) & 0x8000, 0x8000u);
}

TEST_F(ReaderTest, ANameWithoutADotOpensTheTgaFile)
{
    TestPicture p = make_picture(PICTURE_KINDS[5], 2, 2, false);
    write_file("GREY.TGA", p.file());
    EXPECT_EQ(open_picture("GREY"), 0);
    EXPECT_EQ(picture_pixel(1, 1), p.at(1, 1));
    // A name with a dot is used as it stands.
    write_file("GREY.X", p.file());
    EXPECT_EQ(open_picture("GREY.X"), 0);
    EXPECT_EQ(open_picture("GREY."), -1);
}

struct Refusal {
    const char* what;
    uint8_t colour_map_type, image_type, pixel_depth;
    uint16_t width;
    int16_t expected;
    uint16_t height = 1;
};

TEST_F(ReaderTest, RefusedHeadersGiveTheirCodes)
{
    const Refusal cases[] = {
        {"type 4, unknown to the header read", 0, 4, 16, 4, -1},
        {"type 0", 0, 0, 16, 4, -1},
        {"type 32, other compression", 1, 32, 8, 4, -2},
        {"type 33, other compression", 1, 33, 8, 4, -2},
        {"type 1 with 16-bit pixels", 1, 1, 16, 4, -2},
        {"type 9 with 24-bit pixels", 1, 9, 24, 4, -2},
        {"colour map type 2", 2, 2, 16, 4, -2},
        {"8-bit, 24,800 pixels a row", 0, 3, 8, 24800, 0},
        {"8-bit, 24,801 pixels a row", 0, 3, 8, 24801, -2},
        {"16-bit, 12,400 pixels a row", 0, 2, 16, 12400, 0},
        {"16-bit, 12,401 pixels a row", 0, 2, 16, 12401, -2},
        {"24-bit, 6,200 pixels a row", 0, 2, 24, 6200, 0},
        {"24-bit, 6,201 pixels a row", 0, 2, 24, 6201, -2},
        {"32-bit, 6,201 pixels a row", 0, 10, 32, 6201, -2},
        {"run-length 24-bit, 6,201 pixels a row", 0, 10, 24, 6201, -2},
        {"width 65535", 0, 2, 16, 65535, -2},
        {"width 0", 0, 2, 16, 0, -2},
        {"height 0", 0, 2, 16, 4, -2, 0},
        {"width and height 0, run-length", 0, 10, 24, 0, -2, 0},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        TargaHeader h{};
        h.colour_map_type = c.colour_map_type;
        h.image_type = c.image_type;
        h.pixel_depth = c.pixel_depth;
        h.width = c.width;
        h.height = c.height;
        // One whole row at least: a header without pixels is refused too.
        write_file("BAD.TGA", targa_file(h, {}, {}, Bytes(std::max<size_t>(64, size_t(c.width) * 4), 0x11)));
        EXPECT_EQ(open_picture("BAD.TGA"), c.expected);
        if (c.expected == -2) {
            EXPECT_EQ(picture_reader.picture_handle, -1) << "a refused picture is released";
        }
        // Nothing is served from a refused picture.
        if (c.expected != 0) {
            EXPECT_EQ(picture_pixel(0, 0), SOURCE_WORD << 24);
        }
    }
    picture_close();
}

TEST_F(ReaderTest, NothingSelectedMissingFilesAndOverlongNamesAreUnreadable)
{
    TestPicture p = make_picture(PICTURE_KINDS[5], 2, 2, false);
    write_file("GREY.TGA", p.file());
    picture_list.dir_selected = -1;
    EXPECT_EQ(open_picture("GREY.TGA"), -1);
    picture_list.dir_selected = 0;
    EXPECT_EQ(open_picture("NOSUCH.TGA"), -1);
    EXPECT_EQ(picture_reader.picture_file_open, 0);
    // 63 characters and ".TGA" fill the 68-byte name buffer; 64 do not fit.
    const char* dirs = "A2345678/B2345678/C2345678/D2345678/E2345678/F2345678";
    std::filesystem::create_directories(dir / dirs);
    write_file(std::string(dirs) + "/PICTU6.TGA", p.file());
    write_file(std::string(dirs) + "/PICTUR7.TGA", p.file());
    std::string path = "C:\\A2345678\\B2345678\\C2345678\\D2345678\\E2345678\\F2345678\\";
    ASSERT_EQ((path + "PICTU6").size(), 63u);
    EXPECT_EQ(open_picture((path + "PICTU6").c_str()), 0);
    EXPECT_EQ(open_picture((path + "PICTUR7").c_str()), -1);
    EXPECT_EQ(open_picture((path + "PICTU6.TGA").c_str()), 0);      // 67 with its own dot
    EXPECT_EQ(open_picture((path + "PICTUR7.TGA").c_str()), -1);    // 68
}

TEST_F(ReaderTest, AFileEndingInsideItsHeaderIsRefusedAndRowsCutShortAreCounted)
{
    TestPicture p = make_picture(PICTURE_KINDS[3], 3, 3, false);
    Bytes whole = p.file();
    // Anywhere inside the 18 header bytes: no picture, whatever the type byte says.
    for (size_t cut : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(13), size_t(17)}) {
        SCOPED_TRACE(cut);
        write_file("CUT.TGA", Bytes(whole.begin(), whole.begin() + long(cut)));
        TargaHeader h{};
        int handle = -1;
        EXPECT_EQ(read_targa_header("CUT.TGA", handle, h), -1);
        EXPECT_NE(handle, -1);
        dos_close(handle);
        EXPECT_EQ(open_picture("CUT.TGA"), -1);
        EXPECT_EQ(picture_pixel(0, 0), SOURCE_WORD << 24);
    }
    // A whole header and no pixels, and pixel data cut inside a row: the rows
    // that are there are served, the rest counted as missing.
    struct RowsCut { size_t bytes; int32_t missing; };
    // A header and no whole row is no picture.
    for (size_t bytes : {size_t(18), size_t(18 + 8)}) {
        write_file("CUT.TGA", Bytes(whole.begin(), whole.begin() + long(bytes)));
        EXPECT_EQ(open_picture("CUT.TGA"), -2);
    }
    for (RowsCut c : {RowsCut{18 + 9, 2}, RowsCut{18 + 12, 2}, RowsCut{whole.size() - 4, 1},
                      RowsCut{whole.size(), 0}}) {
        SCOPED_TRACE(c.bytes);
        write_file("CUT.TGA", Bytes(whole.begin(), whole.begin() + long(c.bytes)));
        ASSERT_EQ(open_picture("CUT.TGA"), 0);
        EXPECT_EQ(picture_rows_missing(), c.missing);
        if (c.missing < 3) {
            EXPECT_EQ(picture_pixel(2, 0), p.at(2, 0));
        }
    }
    // The same for a run-length picture: the rows before the first pixel its
    // packets lack are whole.
    TestPicture rle = make_picture(PICTURE_KINDS[9], 8, 6, false);
    Bytes packed = rle.file();
    write_file("RLE.TGA", packed);
    ASSERT_EQ(open_picture("RLE.TGA"), 0);
    EXPECT_EQ(picture_rows_missing(), 0);
    write_file("RLE.TGA", Bytes(packed.begin(), packed.begin() + 18));
    ASSERT_EQ(open_picture("RLE.TGA"), 0);
    EXPECT_EQ(picture_rows_missing(), 6);
    // Cut at successive lengths, the count of missing rows never rises as
    // the file grows, and each complete row is served as in the whole file.
    int32_t before = 6;
    for (size_t bytes = 19; bytes < packed.size(); bytes += 3) {
        write_file("RLE.TGA", Bytes(packed.begin(), packed.begin() + long(bytes)));
        ASSERT_EQ(open_picture("RLE.TGA"), 0);
        const int32_t missing = picture_rows_missing();
        EXPECT_LE(missing, before) << bytes;
        EXPECT_GE(missing, 1) << bytes;
        before = missing;
        for (int y = 0; y < 6 - missing; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(picture_pixel(x, y), rle.at(x, y)) << bytes << " bytes, " << x << ", " << y;
    }
    picture_close();
}

TEST_F(ReaderTest, TheHeaderReadKeepsTheFileOpenForTheCaller)
{
    TargaHeader h{};
    h.image_type = 4;
    write_file("FOUR.TGA", targa_file(h, {}, {}, {}));
    TargaHeader out{};
    int handle = -1;
    EXPECT_EQ(read_targa_header("FOUR.TGA", handle, out), -1);
    EXPECT_EQ(out.image_type, 4);
    EXPECT_EQ(dos_close(handle), 0);
    EXPECT_EQ(read_targa_header("NONE.TGA", handle, out), -1);
    EXPECT_EQ(handle, -1);
    // The open picture's file is released by the next open.
    EXPECT_EQ(open_picture("FOUR.TGA"), -1);
    EXPECT_NE(picture_reader.picture_handle, -1);
    EXPECT_NE(picture_reader.picture_file_open, 0);
    int held = picture_reader.picture_handle;
    TestPicture p = make_picture(PICTURE_KINDS[5], 2, 2, false);
    write_file("GREY.TGA", p.file());
    EXPECT_EQ(open_picture("GREY.TGA"), 0);
    EXPECT_EQ(picture_reader.picture_handle, held) << "the freed handle is given out again";
}

TargaHeader mapped_header(uint16_t first, uint16_t length, uint8_t entry_size)
{
    TargaHeader h{};
    h.colour_map_type = 1;
    h.image_type = 1;
    h.colour_map_first = first;
    h.colour_map_length = length;
    h.colour_map_entry_size = entry_size;
    h.width = 4;
    h.height = 1;
    h.pixel_depth = 8;
    return h;
}

TEST_F(ReaderTest, ColourMapsUpTo768BytesAreLookedUpLargerOnesBecomeAGreyRamp)
{
    Bytes map(768);
    for (size_t i = 0; i < map.size(); ++i) map[i] = uint8_t(i * 5 + 3);
    write_file("MAP.TGA", targa_file(mapped_header(0, 256, 24), {}, map, {0, 1, 200, 255}));
    ASSERT_EQ(open_picture("MAP.TGA"), 0);
    for (int x = 0; x < 4; ++x) {
        uint8_t index = Bytes{0, 1, 200, 255}[size_t(x)];
        const uint8_t* e = &map[size_t(index) * 3];
        EXPECT_EQ(picture_pixel(x, 0), SOURCE_RGB << 24 | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0]);
    }
    // 400 entries of 16 bits: skipped in the file, a grey ramp stands in.
    write_file("BIG.TGA", targa_file(mapped_header(0, 400, 16), {}, Bytes(800, 0xEE), {9, 0, 0, 0}));
    ASSERT_EQ(open_picture("BIG.TGA"), 0);
    EXPECT_EQ(colour_map_buffer[3 * 77], 77);
    EXPECT_EQ(colour_map_buffer[3 * 77 + 2], 77);
    // Looked up as 16-bit words of the ramp; the pixel data after the skipped map is found.
    EXPECT_EQ(picture_pixel(0, 0), SOURCE_WORD << 24 | uint32_t(colour_map_buffer[19]) << 8 | colour_map_buffer[18]);
    // 257 entries of 24 bits in a run-length picture: the ramp serves as a 24-bit map.
    TargaHeader rle = mapped_header(0, 257, 24);
    rle.image_type = 9;
    write_file("RLE.TGA", targa_file(rle, {}, Bytes(771, 0xEE), {0x83, 99}));
    ASSERT_EQ(open_picture("RLE.TGA"), 0);
    EXPECT_EQ(picture_pixel(3, 0), SOURCE_RGB << 24 | 99u << 16 | 99u << 8 | 99u);
    picture_close();
}

TEST_F(ReaderTest, ColourMapsThatWouldRunPastTheBufferAreRefused)
{
    // The map is placed at its first entry: 1,109 x 3 + 768 = 4,095 bytes fits, 1,110 does not.
    write_file("FITS.TGA", targa_file(mapped_header(1109, 256, 24), {}, Bytes(768, 0x42), {0, 0, 0, 0}));
    EXPECT_EQ(open_picture("FITS.TGA"), 0);
    write_file("PAST.TGA", targa_file(mapped_header(1110, 256, 24), {}, Bytes(768, 0x42), {0, 0, 0, 0}));
    EXPECT_EQ(open_picture("PAST.TGA"), -2);
    write_file("FAR.TGA", targa_file(mapped_header(65535, 2, 16), {}, Bytes(4, 0x42), {0, 0, 0, 0}));
    EXPECT_EQ(open_picture("FAR.TGA"), -2);
    picture_close();
}

TEST_F(ReaderTest, IndicesTheMapDoesNotHoldAreBlack)
{
    // Entries 10..13 stored; the pixels ask for 9, 10, 13 and 14.
    Bytes map = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    write_file("FEW.TGA", targa_file(mapped_header(10, 4, 24), {}, map, {9, 10, 13, 14}));
    colour_map_buffer.fill(0x77);
    ASSERT_EQ(open_picture("FEW.TGA"), 0);
    EXPECT_EQ(picture_pixel(0, 0), SOURCE_WORD << 24);
    EXPECT_EQ(picture_pixel(1, 0), SOURCE_RGB << 24 | 3u << 16 | 2u << 8 | 1u);
    EXPECT_EQ(picture_pixel(2, 0), SOURCE_RGB << 24 | 12u << 16 | 11u << 8 | 10u);
    EXPECT_EQ(picture_pixel(3, 0), SOURCE_WORD << 24);
    // A type 1 picture without any map has no colours at all.
    TargaHeader none = mapped_header(0, 0, 0);
    none.colour_map_type = 0;
    write_file("NOMAP.TGA", targa_file(none, {}, {}, {0, 5, 255, 1}));
    ASSERT_EQ(open_picture("NOMAP.TGA"), 0);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(picture_pixel(x, 0), SOURCE_WORD << 24);
    picture_close();
}

TEST_F(ReaderTest, DepthsOtherThan8_15_16_24_32AreRefused)
{
    TargaHeader h{};
    h.image_type = 2;
    h.width = 3;
    h.height = 2;
    for (uint8_t depth : {uint8_t(1), uint8_t(12), uint8_t(255)}) {
        SCOPED_TRACE(int(depth));
        h.pixel_depth = depth;
        write_file("ODD.TGA", targa_file(h, {}, {}, Bytes(200, 0x5A)));
        ASSERT_EQ(open_picture("ODD.TGA"), -2);
        EXPECT_EQ(picture_pixel(2, 1), SOURCE_WORD << 24);
    }
    // Pixels of more than 4 bytes cannot be packet pixels.
    h.image_type = 10;
    write_file("ODD.TGA", targa_file(h, {}, {}, Bytes(200, 0x5A)));
    EXPECT_EQ(open_picture("ODD.TGA"), -2);
    picture_close();
}

TEST_F(ReaderTest, HeightsOf0And65535AreHandled)
{
    TargaHeader h{};
    h.image_type = 3;
    h.pixel_depth = 8;
    h.width = 2;
    h.height = 0;
    write_file("FLAT.TGA", targa_file(h, {}, {}, {}));
    EXPECT_EQ(open_picture("FLAT.TGA"), -2);
    EXPECT_EQ(picture_pixel(0, 0), SOURCE_WORD << 24);
    h.image_type = 11;
    write_file("FLAT.TGA", targa_file(h, {}, {}, {}));
    EXPECT_EQ(open_picture("FLAT.TGA"), -2);
    EXPECT_EQ(picture_reader.picture_handle, -1) << "refused before any work file is made";
    // 65535 rows stored in 10 bytes: the rows that are there are served, the
    // rest keep what the buffer held; nothing is read outside it.
    h.image_type = 3;
    h.height = 65535;
    write_file("TALL.TGA", targa_file(h, {}, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    ASSERT_EQ(open_picture("TALL.TGA"), 0);
    EXPECT_EQ(picture_pixel(1, 4), SOURCE_GREY << 24 | 10u);
    EXPECT_EQ(source_pixel_tag(picture_pixel(1, 32767)), SOURCE_GREY);
    EXPECT_EQ(picture_pixel(0, 0), SOURCE_GREY << 24 | 1u);
    EXPECT_EQ(picture_pixel(0, 65535), SOURCE_WORD << 24);
    picture_close();
}

}  // namespace
