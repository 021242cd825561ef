// The GIF writer against decoders it did not write (giflib's DGifSlurp and
// ImageMagick), and against a small reader of our own that reports every LZW
// code with the width it was read at, for the code-width and sub-block rules.
#include "output_fixture.h"

#include "input/picture_name.h"
#include "convert/colour_reduction.h"
#include "core/settings.h"
#include "display/display_modes.h"
#include "display/palette.h"
#include "output/gif_writer.h"
#include "output/output_file.h"
#include "platform/keyboard.h"
#include "platform/drives.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

struct ModeCase {
    int16_t mode, chip;
    int colours;
};

constexpr ModeCase MODES[] = {
    {0, 0, 4},   {1, 0, 2},   {2, 0, 16},  {3, 0, 16},  {4, 0, 16},  {5, 0, 256},
    {6, 0, 16},  {7, 0, 256}, {8, 0, 256}, {9, 0, 256}, {7, 2, 256}, {8, 1, 256},
    {9, 1, 256}, {8, 2, 256}, {10, 0, 2},
};

// The colour table each mode must carry: fixed for CGA and the monochrome
// modes, palette_table for 16 colours, dac_table for 256 (components x 4).
Bytes expected_table(int16_t mode)
{
    switch (mode) {
    case 0: return {0, 0, 0, 0, 255, 255, 255, 0, 255, 255, 255, 255};
    case 1:
    case 10: return {0, 0, 0, 255, 255, 255};
    case 2:
    case 3:
    case 4:
    case 6: {
        Bytes t;
        for (int i = 0; i < 16; ++i)
            t.insert(t.end(), {uint8_t(palette_table[size_t(i)].red * 4), uint8_t(palette_table[size_t(i)].green * 4),
                               uint8_t(palette_table[size_t(i)].blue * 4)});
        return t;
    }
    default: {
        Bytes t;
        for (uint8_t c : dac_table) t.push_back(uint8_t(c * 4));
        return t;
    }
    }
}

// Distinct colours in the program's tables, so a wrong entry shows.
void fill_palettes()
{
    for (int i = 0; i < 256; ++i) {
        dac_table[size_t(3 * i)] = uint8_t(i % 64);
        dac_table[size_t(3 * i + 1)] = uint8_t((i * 7) % 64);
        dac_table[size_t(3 * i + 2)] = uint8_t(63 - i % 64);
        PaletteEntry& e = palette_table[size_t(i)];
        e.red = uint8_t((i * 4) % 64);
        e.green = uint8_t((i * 11) % 64);
        e.blue = uint8_t((i * 23) % 64);
    }
}

// The data sub-blocks of a GIF with one image and no extensions.
struct GifStream {
    bool ok = false;
    int code_size = 0;
    std::vector<int> block_sizes;   // every count byte before the terminator
    Bytes data;                     // the sub-blocks' bytes joined
    bool trailer_follows = false;   // 00h then 3Bh then the end of the file
};

GifStream gif_stream(const Bytes& file)
{
    GifStream s;
    if (file.size() < 13) return s;
    size_t at = 13;
    if (file[10] & 0x80) at += size_t(3) << ((file[10] & 7) + 1);
    if (at + 11 > file.size() || file[at] != ',') return s;
    at += 10;
    s.code_size = file[at++];
    while (at < file.size() && file[at] != 0) {
        const size_t n = file[at];
        s.block_sizes.push_back(int(n));
        if (at + 1 + n > file.size()) return s;
        s.data.insert(s.data.end(), file.begin() + std::ptrdiff_t(at + 1), file.begin() + std::ptrdiff_t(at + 1 + n));
        at += 1 + n;
    }
    s.trailer_follows = at + 2 == file.size() && file[at] == 0 && file[at + 1] == ';';
    s.ok = true;
    return s;
}

// LZW decoding as GIF decoders do it, remembering each code and its width.
struct CodeRead {
    int code, width;
};
struct LzwResult {
    bool ok = false;
    Bytes pixels;
    std::vector<CodeRead> codes;
};

LzwResult lzw_decode(const GifStream& s)
{
    LzwResult r;
    const int clear = 1 << s.code_size, end = clear + 1;
    std::vector<int> prefix(4096, -1), suffix(4096, 0), length(4096, 1);
    for (int i = 0; i < clear; ++i) suffix[size_t(i)] = i;
    int width = s.code_size + 1, next = clear + 2, previous = -1;
    size_t bit = 0;
    auto first_of = [&](int code) {
        while (prefix[size_t(code)] >= 0) code = prefix[size_t(code)];
        return suffix[size_t(code)];
    };
    auto emit = [&](int code) {
        Bytes text(size_t(length[size_t(code)]));
        for (size_t i = text.size(); i-- > 0; code = prefix[size_t(code)]) text[i] = uint8_t(suffix[size_t(code)]);
        r.pixels.insert(r.pixels.end(), text.begin(), text.end());
    };
    for (;;) {
        if (bit + size_t(width) > s.data.size() * 8) return r;
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit) code |= ((s.data[bit / 8] >> (bit % 8)) & 1) << i;
        r.codes.push_back({code, width});
        if (code == clear) {
            width = s.code_size + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end) break;
        if (previous < 0) {
            if (code >= clear) return r;
            emit(code);
            previous = code;
            continue;
        }
        if (code > next || (code == next && next >= 4096)) return r;
        const int first = code < next ? first_of(code) : first_of(previous);
        if (next < 4096) {
            prefix[size_t(next)] = previous;
            suffix[size_t(next)] = first;
            length[size_t(next)] = length[size_t(previous)] + 1;
            ++next;
        }
        emit(code);
        previous = code;
        if (next == (1 << width) && width < 12) ++width;
    }
    r.ok = true;
    return r;
}

struct GifWriterTest : OutputTest {
    // Writes the screen's saved rectangle as "PIC.gif" and checks it with
    // giflib and ImageMagick against get_pixel and the mode's colour table.
    void check_round_trip(const ModeCase& m, int16_t width, int16_t top)
    {
        SCOPED_TRACE("mode " + std::to_string(m.mode) + " chip " + std::to_string(m.chip));
        ASSERT_EQ(write_gif(result(), "PIC.GIF"), 0);
        const int height = screen_max_y - top + 1;
        const Bytes table = expected_table(m.mode);

        const GiflibImage g = giflib_read(host("PIC.GIF"));
        ASSERT_TRUE(g.ok) << g.error;
        EXPECT_EQ(g.width, width);
        EXPECT_EQ(g.height, height);
        ASSERT_EQ(g.image_width, width);
        ASSERT_EQ(g.image_height, height);
        EXPECT_EQ(g.colour_map, table);
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (g.raster[size_t(y) * size_t(width) + size_t(x)] != get_pixel(int16_t(x), int16_t(top + y))) ++wrong;
        EXPECT_EQ(wrong, 0) << "pixels giflib reads differently from the screen";

        Ppm p;
        ASSERT_TRUE(decode_with(imagemagick() + " " + quoted(host("PIC.GIF")) + " -depth 8 ppm:-", p));
        ASSERT_EQ(p.width, width);
        ASSERT_EQ(p.height, height);
        wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t index = size_t(get_pixel(int16_t(x), int16_t(top + y)));
                if (!std::equal(p.at(x, y), p.at(x, y) + 3, &table[3 * index])) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "colours ImageMagick shows differ from the mode's table";
    }
};

TEST_F(GifWriterTest, EveryModeDecodesToTheScreenWithItsColourTable)
{
    for (const ModeCase& m : MODES) {
        enter_mode(m.mode, m.chip);
        fill_palettes();
        paint([&](int x, int y) { return test_pattern(x, y, m.colours); });
        // A conversion that stopped short of the top and of the right edge.
        const int16_t width = int16_t(screen_max_x + 1 - 13);
        const int16_t top = 17;
        drawn(width, top);
        check_round_trip(m, width, top);
    }
}

TEST_F(GifWriterTest, PictureReachingRowZeroIsSavedFromRowZero)
{
    enter_mode(3);
    fill_palettes();
    paint([](int x, int y) { return test_pattern(x, y, 16); });
    drawn(int16_t(screen_max_x + 1), -1);
    check_round_trip({3, 0, 16}, int16_t(screen_max_x + 1), 0);
    const Bytes file = read_file("PIC.GIF");
    EXPECT_EQ(read_word(file, 8), screen_max_y + 1);
}

TEST_F(GifWriterTest, HeaderFieldsByMode)
{
    struct Case {
        int16_t mode;
        uint8_t screen_flags, image_flags, code_size;
        size_t table_bytes;
    };
    const Case cases[] = {
        {0, 0x91, 0x01, 2, 12}, {1, 0x80, 0x00, 2, 6}, {10, 0x80, 0x00, 2, 6},
        {4, 0x93, 0x03, 4, 48}, {5, 0xF7, 0x07, 8, 768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        enter_mode(c.mode);
        drawn(10, int16_t(screen_max_y - 4));
        ASSERT_EQ(write_gif(result(), "H.GIF"), 0);
        const Bytes f = read_file("H.GIF");
        ASSERT_GT(f.size(), 13 + c.table_bytes + 11);
        EXPECT_EQ(std::string(f.begin(), f.begin() + 6), "GIF87a");
        EXPECT_EQ(read_word(f, 6), 10);
        EXPECT_EQ(read_word(f, 8), 5);
        EXPECT_EQ(f[10], c.screen_flags);
        EXPECT_EQ(f[11], 0);
        EXPECT_EQ(f[12], 0);
        const size_t d = 13 + c.table_bytes;
        EXPECT_EQ(f[d], ',');
        EXPECT_EQ(read_word(f, d + 1), 0);
        EXPECT_EQ(read_word(f, d + 3), 0);
        EXPECT_EQ(read_word(f, d + 5), 10);
        EXPECT_EQ(read_word(f, d + 7), 5);
        EXPECT_EQ(f[d + 9], c.image_flags);
        EXPECT_EQ(f[d + 10], c.code_size);
    }
}

TEST_F(GifWriterTest, TwoColourModeUsesCodeSizeTwo)
{
    enter_mode(1);
    paint([](int x, int y) { return test_pattern(x, y, 2); });
    drawn(int16_t(screen_max_x + 1), 0);
    ASSERT_EQ(write_gif(result(), "BW.GIF"), 0);
    const GifStream s = gif_stream(read_file("BW.GIF"));
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.code_size, 2);
    const LzwResult r = lzw_decode(s);
    ASSERT_TRUE(r.ok);
    ASSERT_FALSE(r.codes.empty());
    // clear_code 4 at 3 bits, end_code 5 last.
    EXPECT_EQ(r.codes.front().code, 4);
    EXPECT_EQ(r.codes.front().width, 3);
    EXPECT_EQ(r.codes.back().code, 5);
    for (const CodeRead& c : r.codes) EXPECT_TRUE(c.code != 4 || &c == &r.codes.front() || c.width == 12);
    EXPECT_EQ(r.pixels.size(), size_t(640) * 200);
}

TEST_F(GifWriterTest, FullTableClearsAfter3838NewStringsWithTwelveBitCodes)
{
    enter_mode(5);
    // Noise makes almost every pixel start a new string.
    paint([](int x, int y) {
        uint32_t h = uint32_t(x * 7919 + y * 104729);
        h = (h ^ (h >> 13)) * 1274126177u;
        return int((h >> 16) & 0xFF);
    });
    drawn(320, 0);
    ASSERT_EQ(write_gif(result(), "NOISE.GIF"), 0);
    const GifStream s = gif_stream(read_file("NOISE.GIF"));
    ASSERT_TRUE(s.ok);
    const LzwResult r = lzw_decode(s);
    ASSERT_TRUE(r.ok);
    std::vector<size_t> clears;
    for (size_t i = 0; i < r.codes.size(); ++i)
        if (r.codes[i].code == 256) clears.push_back(i);
    ASSERT_GE(clears.size(), 3u) << "the picture should fill the table more than once";
    for (size_t k = 1; k < clears.size(); ++k) {
        // Codes 258..4095 are assigned by the first 3838 data codes; the next
        // code fills no entry and is followed by the clear.
        EXPECT_EQ(clears[k] - clears[k - 1] - 1, 3839u);
        EXPECT_EQ(r.codes[clears[k]].width, 12);
        EXPECT_EQ(r.codes[clears[k] - 1].width, 12);
        EXPECT_EQ(r.codes[clears[k] + 1].width, 9);
    }
    // The decoded stream is the screen.
    ASSERT_EQ(r.pixels.size(), size_t(64000));
    int wrong = 0;
    for (int i = 0; i < 64000; ++i) wrong += r.pixels[size_t(i)] != get_pixel(int16_t(i % 320), int16_t(i / 320));
    EXPECT_EQ(wrong, 0);
}

TEST_F(GifWriterTest, SubBlocksNeverCountZeroAndAFull256ByteTailGoesOutAsTwo)
{
    // Small noisy pictures of every width: the data left at the end varies,
    // and some of them end with 256 bytes pending (a 255-byte and a 1-byte
    // sub-block after the end code).
    enter_mode(5);
    paint([](int x, int y) { return (x * 37 + y * 91 + (x * y) % 7) & 0xFF; });
    int tails_of_256 = 0;
    for (int16_t width = 150; width <= 320 && tails_of_256 == 0; ++width) {
        for (int16_t top = 192; top <= 196; ++top) {
            drawn(width, top);
            ASSERT_EQ(write_gif(result(), "T.GIF"), 0);
            const GifStream s = gif_stream(read_file("T.GIF"));
            ASSERT_TRUE(s.ok);
            ASSERT_TRUE(s.trailer_follows);
            for (int n : s.block_sizes) ASSERT_TRUE(n >= 1 && n <= 255) << n;
            const LzwResult r = lzw_decode(s);
            ASSERT_TRUE(r.ok);
            ASSERT_EQ(r.pixels.size(), size_t(width) * size_t(200 - top));
            // Every sub-block before the last two is a full flush of 254 or 255 bytes.
            for (size_t i = 0; i + 2 < s.block_sizes.size(); ++i) ASSERT_GE(s.block_sizes[i], 254);
            // With codes of 9 bits or more, a 1-byte last block behind a
            // 255-byte one can only be the end of 256 pending bytes.
            const size_t n = s.block_sizes.size();
            if (n >= 2 && s.block_sizes[n - 2] == 255 && s.block_sizes[n - 1] == 1) {
                ++tails_of_256;
                EXPECT_TRUE(giflib_read(host("T.GIF")).ok);
            }
        }
    }
    EXPECT_GT(tails_of_256, 0) << "no picture ended with 256 pending bytes";
}

// The sub-block lengths a stream of codes must give: before each code, once
// 254 whole bytes wait they go out as one sub-block (254 or 255 bytes), the
// partial byte staying; after the end code the rest, 255 bytes at most each.
std::vector<int> expected_block_sizes(const std::vector<CodeRead>& codes, int* flushes_at_width_change)
{
    std::vector<int> sizes;
    int pending = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (pending / 8 >= 254) {
            sizes.push_back(pending / 8);
            pending %= 8;
            if (i > 0 && codes[i].width != codes[i - 1].width) ++*flushes_at_width_change;
        }
        pending += codes[i].width;
    }
    for (int left = (pending + 7) / 8; left > 0; left -= 255) sizes.push_back(std::min(left, 255));
    return sizes;
}

TEST_F(GifWriterTest, SubBlockLengthsFollowFromTheCodesAlsoWhereAFlushMeetsAWidthChange)
{
    // Which code gets which width depends only on how many codes came since
    // the last clear, so where flushes meet width changes is fixed for each
    // code size: noise over a whole screen runs long enough to reach some
    // (for 8-bit codes first at the 111,616th code, 4-bit at the 42,832nd,
    // 2-bit at the 17,388th).
    struct Case {
        int16_t mode;
        int colours;
    };
    for (const Case& m : {Case{9, 256}, Case{6, 16}, Case{10, 2}}) {
        SCOPED_TRACE(m.mode);
        enter_mode(m.mode);
        paint([&](int x, int y) {
            uint32_t h = uint32_t(x * 7919 + y * 104729);
            h = (h ^ (h >> 13)) * 1274126177u;
            return int((h >> 16) % uint32_t(m.colours));
        });
        drawn(int16_t(screen_max_x + 1), 0);
        ASSERT_EQ(write_gif(result(), "W.GIF"), 0);
        const GifStream s = gif_stream(read_file("W.GIF"));
        ASSERT_TRUE(s.ok);
        ASSERT_TRUE(s.trailer_follows);
        const LzwResult r = lzw_decode(s);
        ASSERT_TRUE(r.ok);
        const size_t width = size_t(screen_max_x + 1);
        ASSERT_EQ(r.pixels.size(), width * size_t(screen_max_y + 1));
        int wrong = 0;
        for (size_t i = 0; i < r.pixels.size(); ++i)
            wrong += r.pixels[i] != get_pixel(int16_t(i % width), int16_t(i / width));
        EXPECT_EQ(wrong, 0);
        int coinciding = 0;
        EXPECT_EQ(s.block_sizes, expected_block_sizes(r.codes, &coinciding));
        EXPECT_GE(coinciding, 1) << "no flush fell on a width change";
    }
}

TEST_F(GifWriterTest, NarrowShortAndBlackRectanglesDecodeToTheScreen)
{
    // One column, one row, a single pixel; and a screen of colour 0, whose
    // strings of 0 after 0 have the all-zero key.
    struct Case {
        int16_t width, rows;
        bool black;
    };
    const Case cases[] = {{1, 200, false}, {2, 200, false}, {320, 1, false}, {1, 1, false},
                          {3, 7, false},   {320, 200, true}, {1, 200, true}, {5, 1, true}};
    enter_mode(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.rows) + (c.black ? " black" : ""));
        paint([&](int x, int y) { return c.black ? 0 : test_pattern(x, y, 256); });
        const int16_t top = int16_t(screen_max_y + 1 - c.rows);
        drawn(c.width, top);
        ASSERT_EQ(write_gif(result(), "N.GIF"), 0);
        const GiflibImage g = giflib_read(host("N.GIF"));
        ASSERT_TRUE(g.ok) << g.error;
        ASSERT_EQ(g.image_width, c.width);
        ASSERT_EQ(g.image_height, c.rows);
        int wrong = 0;
        for (int y = 0; y < c.rows; ++y)
            for (int x = 0; x < c.width; ++x)
                wrong += g.raster[size_t(y) * size_t(c.width) + size_t(x)] != get_pixel(int16_t(x), int16_t(top + y));
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(GifWriterTest, NothingDrawnStillSavesOnePixel)
{
    // A picture too small for the converter to draw a cell leaves no width
    // (and, above the last row, no height): the corner pixel is saved.
    enter_mode(5);
    paint([](int x, int y) { return test_pattern(x, y, 256); });
    for (int16_t top : {int16_t(screen_max_y), int16_t(screen_max_y + 1)}) {
        SCOPED_TRACE(top);
        drawn(0, top);
        ASSERT_EQ(write_gif(result(), "N.GIF"), 0);
        const GiflibImage g = giflib_read(host("N.GIF"));
        ASSERT_TRUE(g.ok) << g.error;
        EXPECT_EQ(g.width, 1);
        EXPECT_EQ(g.height, 1);
        ASSERT_EQ(g.raster.size(), 1u);
        EXPECT_EQ(g.raster[0], get_pixel(0, screen_max_y));
    }
}

TEST_F(GifWriterTest, BatchNameBecomesGifBesideThePictureAndNeverThePicture)
{
    enter_mode(5);
    drawn(8, 190);
    settings.output_type = OutputType::GIF;
    run_state.batch_mode = TRUE_FLAG;   // nobody to press a key
    std::filesystem::create_directories(host("PICS"));
    std::ofstream(host("PICS/LAKE.TGA")) << "picture";
    set_picture_name("C:\\PICS\\LAKE.TGA");
    ASSERT_EQ(write_output_file(result(), "C:\\PICS\\LAKE.TGA").status, 0);
    EXPECT_TRUE(exists("PICS/LAKE.gif"));
    EXPECT_EQ(read_file("PICS/LAKE.TGA"), Bytes({'p', 'i', 'c', 't', 'u', 'r', 'e'}));

    // An output name with the extension already is used as it stands.
    ASSERT_EQ(write_output_file(result(), "OUT.GIF").status, 0);
    EXPECT_TRUE(exists("OUT.GIF"));
    // A dot in a directory is not the extension.
    std::filesystem::create_directories(host("V1.0"));
    ASSERT_EQ(write_output_file(result(), "V1.0\\PIC").status, 0);
    EXPECT_TRUE(exists("V1.0/PIC.gif"));

    // A picture that is itself named .GIF is never written over.
    std::ofstream(host("PICS/ODD.GIF")) << "picture";
    set_picture_name("C:\\PICS\\ODD.GIF");
    EXPECT_NE(write_output_file(result(), "C:\\PICS\\ODD.GIF").status, 0);
    EXPECT_EQ(read_file("PICS/ODD.GIF"), Bytes({'p', 'i', 'c', 't', 'u', 'r', 'e'}));
    EXPECT_NE(printed.find("problem saving GIF file"), std::string::npos);
    reset_settings();
}

TEST_F(GifWriterTest, FailuresReturnNonZeroAndLeaveNoBrokenFile)
{
    enter_mode(5);
    paint([](int x, int y) { return test_pattern(x, y, 256); });
    drawn(320, 0);
    run_state.batch_mode = TRUE_FLAG;   // nobody to press a key
    // A directory that does not exist.
    EXPECT_NE(write_gif(result(), "C:\\NOWHERE\\PIC.GIF"), 0);
    // A full disk: the file is cut short, reported and removed.
    dos_set_disk_free(2, 3000);
    EXPECT_NE(write_gif(result(), "FULL.GIF"), 0);
    EXPECT_FALSE(exists("FULL.GIF"));
    EXPECT_EQ(dos_disk_free(2), 3000);
    // Room again: the same save works.
    dos_set_disk_free(2, DISK_FREE_UNLIMITED);
    EXPECT_EQ(write_gif(result(), "FULL.GIF"), 0);
    EXPECT_TRUE(giflib_read(host("FULL.GIF")).ok);
}

TEST_F(GifWriterTest, UnwritableTargetIsReportedAsFailure)
{
    enter_mode(5);
    drawn(320, 0);
    // A directory where the file should go. The failure is said, and in an
    // interactive run waits for a key.
    std::filesystem::create_directories(host("PIC.GIF"));
    printed.clear();
    ASSERT_TRUE(keyboard_type(KEY_ENTER));
    EXPECT_NE(write_gif(result(), "PIC.GIF"), 0);
    EXPECT_EQ(keyboard_buffered(), 0);
    EXPECT_NE(printed.find("problem saving GIF file\n"), std::string::npos) << printed;
    EXPECT_TRUE(std::filesystem::is_directory(host("PIC.GIF")));
    run_state.batch_mode = TRUE_FLAG;
    // A read-only directory (root may write there all the same).
    if (geteuid() != 0) {
        std::filesystem::create_directories(host("RO"));
        std::filesystem::permissions(host("RO"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_NE(write_gif(result(), "RO\\PIC.GIF"), 0);
    }
}

}  // namespace
