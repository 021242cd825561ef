// Board pictures loaded straight into the frame buffer: where the rows land
// in both orientations, run-length packets wrapping at column 512, and
// pictures that do not fit the board.
#include "board_fixture.h"

#include "board/board_library.h"
#include "board/board_loader.h"
#include "platform/vision16.h"

namespace {

// Which stored row a board line shows (-1: none, the line is still 0).
int stored_row_on_line(int line, int width)
{
    uint16_t first = vision16_pixel(line, 0);
    if (first == 0) return -1;
    int row = (first - 1) >> 9;
    for (int x = 0; x < width; ++x)
        if (vision16_pixel(line, x) != test_pixel(row, x)) return -2;
    return row;
}

// Packets of a run-length picture.
void run_packet(Bytes& b, int count, uint16_t value)
{
    b.push_back(uint8_t(0x80 | (count - 1)));
    put_word(b, value);
}
void raw_packet(Bytes& b, const std::vector<uint16_t>& values)
{
    b.push_back(uint8_t(values.size() - 1));
    for (uint16_t v : values) put_word(b, v);
}

// Every row of a picture 512 wide as packets of 128 raw pixels.
Bytes run_length_pix(uint16_t width, uint16_t height, bool top_down)
{
    Bytes b = pix_header(10, width, height, top_down);
    for (int row = 0; row < height; ++row)
        for (int x0 = 0; x0 < 512; x0 += 128) {
            std::vector<uint16_t> values;
            for (int x = x0; x < x0 + 128; ++x) values.push_back(test_pixel(row, x));
            raw_packet(b, values);
        }
    return b;
}

}  // namespace

TEST_F(BoardTest, RowsLandOnTheirLinesInBothOrientations)
{
    struct Case {
        uint16_t width, height;
        bool top_down;
        int first_line, last_line;   // lines of the first and the last stored row
    } cases[] = {
        {512, 486, false, 488, 3},
        {512, 486, true, 4, 489},
        {300, 200, false, 488, 289},
        {300, 200, true, 290, 489},
        {4, 1, false, 488, 488},
        {4, 1, true, 489, 489},
    };
    for (const Case& c : cases) {
        boot();
        write_file("PIC.PIX", uncompressed_pix(c.width, c.height, c.top_down));
        ASSERT_EQ(board_load_picture("PIC.PIX"), 0);
        int step = c.top_down ? 1 : -1;
        for (int line = 0; line < 512; ++line) {
            int offset = (line - c.first_line) * step;
            int expect = (offset >= 0 && offset < c.height) ? offset % 63 : -1;
            ASSERT_EQ(stored_row_on_line(line, c.width), expect)
                << c.width << "x" << c.height << (c.top_down ? " top-down" : " bottom-up") << " line " << line;
        }
        EXPECT_EQ(c.top_down ? c.first_line + c.height - 1 : c.first_line - c.height + 1, c.last_line);
    }
}

TEST_F(BoardTest, RunLengthRowsLandWhereUncompressedOnesDo)
{
    for (bool top_down : {false, true}) {
        boot();
        write_file("A.PIX", uncompressed_pix(512, 2, top_down));
        ASSERT_EQ(board_load_picture("A.PIX"), 0);
        auto plain = vision16_frame();
        boot();
        write_file("B.PIX", run_length_pix(512, 2, top_down));
        ASSERT_EQ(board_load_picture("B.PIX"), 0);
        auto packed = vision16_frame();
        for (int line = 0; line < 512; ++line)
            for (int x = 0; x < 512; ++x)
                ASSERT_EQ(packed[size_t(line) * 512 + x], plain[size_t(line) * 512 + x]) << line << " " << x;
        EXPECT_EQ(stored_row_on_line(488, 512), 0);
        EXPECT_EQ(stored_row_on_line(top_down ? 489 : 487, 512), 1);
    }
}

// A picture's pixel x of stored row `row`: a run of one colour over columns
// 100..229, so that run packets are turned round too, test pixels elsewhere.
uint16_t variant_pixel(int row, int x) { return x >= 100 && x < 230 ? uint16_t(0x4000 + row) : test_pixel(row, x); }

// The picture as a board file, each row stored left to right or right to
// left; run-length rows as a raw packet, a run and raw packets (the run
// kept whole, so that a row of 512 pixels is the same packets either way round).
Bytes variant_pix(uint8_t type, uint16_t width, uint16_t height, bool top_down, bool right_to_left)
{
    Bytes b = pix_header(type, width, height, top_down);
    b[17] = uint8_t(b[17] | (right_to_left ? 0x10 : 0));
    for (int row = 0; row < height; ++row) {
        std::vector<uint16_t> pixels;
        for (int i = 0; i < width; ++i) pixels.push_back(variant_pixel(row, right_to_left ? width - 1 - i : i));
        if (type == 2) {
            for (uint16_t v : pixels) put_word(b, v);
            continue;
        }
        for (size_t i = 0; i < pixels.size();) {
            if (i + 1 < pixels.size() && pixels[i] == pixels[i + 1]) {
                size_t n = 1;
                while (i + n < pixels.size() && n < 128 && pixels[i + n] == pixels[i]) ++n;
                run_packet(b, int(n), pixels[i]);
                i += n;
            } else {
                size_t n = 1;
                while (i + n < pixels.size() && n < 128 && !(i + n + 1 < pixels.size() && pixels[i + n] == pixels[i + n + 1])) ++n;
                raw_packet(b, std::vector<uint16_t>(pixels.begin() + long(i), pixels.begin() + long(i + n)));
                i += n;
            }
        }
    }
    return b;
}

TEST_F(BoardTest, RowsStoredRightToLeftLandAsThePlainPicture)
{
    struct Case {
        uint8_t type;
        uint16_t width, height;
    } cases[] = {{2, 300, 7}, {2, 512, 5}, {2, 600, 3}, {10, 512, 4}};
    for (const Case& c : cases) {
        for (bool top_down : {false, true}) {
            SCOPED_TRACE(testing::Message() << "type " << int(c.type) << ", width " << c.width << (top_down ? ", top down" : ""));
            boot();
            write_file("A.PIX", variant_pix(c.type, c.width, c.height, top_down, false));
            ASSERT_EQ(board_load_picture("A.PIX"), 0);
            const auto plain = vision16_frame();
            boot();
            write_file("B.PIX", variant_pix(c.type, c.width, c.height, top_down, true));
            ASSERT_EQ(board_load_picture("B.PIX"), 0);
            const auto mirrored = vision16_frame();
            int differing = 0, coloured = 0;
            for (size_t i = 0; i < plain.size(); ++i) {
                differing += plain[i] != mirrored[i];
                coloured += plain[i] != 0;
            }
            EXPECT_EQ(differing, 0);
            EXPECT_GE(coloured, std::min<int>(c.width, 512) * c.height - 1);
        }
    }
}

TEST_F(BoardTest, RowsAFileEndsBeforeAreCounted)
{
    const Bytes plain = uncompressed_pix(512, 4, false), packed = run_length_pix(512, 4, true);
    struct Cut {
        const Bytes* file;
        size_t bytes;   // of the pixel data kept
        int32_t missing;
    } cuts[] = {
        {&plain, 4 * 1024, 0}, {&plain, 2 * 1024 + 512, 2}, {&plain, 0, 4},
        // Four raw packets of 1 + 256 bytes a row.
        {&packed, 4 * 4 * 257, 0}, {&packed, 2 * 4 * 257 + 200, 2}, {&packed, 1, 4},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(testing::Message() << (c.file == &plain ? "uncompressed, " : "run-length, ") << c.bytes);
        boot();
        write_file("CUT.PIX", Bytes(c.file->begin(), c.file->begin() + long(18 + c.bytes)));
        ASSERT_EQ(board_load_picture("CUT.PIX"), 0);
        EXPECT_EQ(board_picture_rows_missing(), c.missing);
    }
}

TEST_F(BoardTest, PacketsWrapAtColumn512)
{
    // Bottom-up, two lines: the first row is line 488, the second 487.
    Bytes b = pix_header(10, 512, 2, false);
    run_packet(b, 128, 0x0011);   // 0..127
    run_packet(b, 128, 0x0022);   // 128..255
    run_packet(b, 128, 0x0033);   // 256..383
    raw_packet(b, std::vector<uint16_t>(66, 0x0044));   // 384..449
    run_packet(b, 128, 0x0055);   // 450..511, then 0..65 of the next line (and 66)
    std::vector<uint16_t> crossing;
    for (int i = 0; i < 100; ++i) crossing.push_back(uint16_t(0x1000 + i));
    raw_packet(b, crossing);      // 66..165
    run_packet(b, 128, 0x0066);   // 166..293
    run_packet(b, 128, 0x0077);   // 294..421
    std::vector<uint16_t> across;
    for (int i = 0; i < 100; ++i) across.push_back(uint16_t(0x2000 + i));
    raw_packet(b, across);        // 422..511 and 0..9 of line 486
    write_file("WRAP.PIX", b);
    ASSERT_EQ(board_load_picture("WRAP.PIX"), 0);

    EXPECT_EQ(vision16_pixel(488, 449), 0x0044);
    for (int x = 450; x < 512; ++x) ASSERT_EQ(vision16_pixel(488, x), 0x0055) << x;
    for (int x = 0; x < 66; ++x) ASSERT_EQ(vision16_pixel(487, x), 0x0055) << x;
    for (int x = 66; x < 166; ++x) ASSERT_EQ(vision16_pixel(487, x), 0x1000 + x - 66) << x;
    for (int x = 422; x < 512; ++x) ASSERT_EQ(vision16_pixel(487, x), 0x2000 + x - 422) << x;
    // The rest of the raw packet goes on at column 0 of the next line, which
    // is past the picture's end: the loop has ended there.
    for (int x = 0; x < 10; ++x) EXPECT_EQ(vision16_pixel(486, x), 0x2000 + 90 + x) << x;
    EXPECT_EQ(vision16_pixel(486, 10), 0);
    EXPECT_EQ(board_config.fill_colour, 0x0077);
}

TEST_F(BoardTest, RunPacketOverlapsTheNextLineByOnePixel)
{
    Bytes b = pix_header(10, 512, 3, true);   // lines 487, 488, 489
    run_packet(b, 128, 0x0101);
    run_packet(b, 128, 0x0202);
    run_packet(b, 128, 0x0303);
    raw_packet(b, std::vector<uint16_t>(66, 0x0404));   // to 449
    run_packet(b, 128, 0x0505);                         // 450..511 and 0..65, 66 too
    write_file("RUN.PIX", b);
    ASSERT_EQ(board_load_picture("RUN.PIX"), 0);   // ends early: the rest stays
    for (int x = 0; x <= 66; ++x) ASSERT_EQ(vision16_pixel(488, x), 0x0505) << x;
    EXPECT_EQ(vision16_pixel(488, 67), 0);
    EXPECT_EQ(vision16_pixel(489, 0), 0);
}

TEST_F(BoardTest, NameWithoutADotGetsPix)
{
    write_file("FRAME.pix", uncompressed_pix(8, 2, false));
    EXPECT_EQ(board_load_picture("FRAME"), 0);
    EXPECT_EQ(stored_row_on_line(488, 8), 0);
    EXPECT_EQ(board_load_picture("MISSING"), -1);
    EXPECT_EQ(board_load_picture("FRAME.TGA"), -1);
}

TEST_F(BoardTest, OtherPictureTypesAreRefused)
{
    for (uint8_t type : {0, 1, 3, 9, 11, 33}) {
        Bytes b = uncompressed_pix(8, 2, false);
        b[2] = type;
        write_file("T.PIX", b);
        EXPECT_EQ(board_load_picture("T.PIX"), -1) << int(type);
        EXPECT_EQ(vision16_pixel(488, 0), 0) << int(type);
    }
    // The header's colour map and identification field are skipped.
    Bytes b = pix_header(2, 4, 1, false, 5);
    b[1] = 1;
    b[5] = 3;    // three entries
    b[7] = 24;   // of three bytes
    b.insert(b.end(), 9, 0xEE);
    for (int x = 0; x < 4; ++x) put_word(b, test_pixel(0, x));
    write_file("MAP.PIX", b);
    ASSERT_EQ(board_load_picture("MAP.PIX"), 0);
    EXPECT_EQ(stored_row_on_line(488, 4), 0);
}

// Pictures the caller should not have passed on: none of them may write
// anywhere but the board's own lines.
TEST_F(BoardTest, PicturesLargerThanTheBoardStayOnIt)
{
    for (uint16_t width : {513, 1024}) {
        boot();
        write_file("WIDE.PIX", uncompressed_pix(width, 3, false));
        ASSERT_EQ(board_load_picture("WIDE.PIX"), 0);
        // Each line holds the first 512 pixels of its row; the rows stay in step.
        for (int row = 0; row < 3; ++row) EXPECT_EQ(stored_row_on_line(488 - row, 512), row) << width;
        EXPECT_EQ(stored_row_on_line(485, 512), -1);
    }

    // Taller than the board, both orientations and both types: the rows off
    // the board are passed over, not written onto whatever line was selected.
    struct Case {
        uint8_t type;
        uint16_t height;
        bool top_down;
    } cases[] = {
        {2, 600, true}, {2, 600, false}, {10, 600, true}, {10, 600, false}, {10, 65535, true}, {10, 65535, false},
        {2, 65535, false}, {2, 65535, true},
    };
    for (const Case& c : cases) {
        boot();
        uint16_t rows = c.height > 600 ? 600 : c.height;   // a short file: the rest is missing
        Bytes b = c.type == 2 ? uncompressed_pix(512, rows, c.top_down) : run_length_pix(512, rows, c.top_down);
        b[14] = uint8_t(c.height);
        b[15] = uint8_t(c.height >> 8);
        write_file("TALL.PIX", b);
        ASSERT_EQ(board_load_picture("TALL.PIX"), 0) << int(c.type) << " " << c.height;
        int step = c.top_down ? 1 : -1;
        int first_line = c.top_down ? 490 - c.height : 488;
        for (int line = 0; line < 512; ++line) {
            int row = (line - first_line) * step;
            int expect = (row >= 0 && row < rows) ? row % 63 : -1;
            ASSERT_EQ(stored_row_on_line(line, 512), expect)
                << "type " << int(c.type) << ", height " << c.height << (c.top_down ? " top-down" : " bottom-up")
                << ", line " << line;
        }
    }
}
