// The TARGA reader at the limits of its input: every image type and every
// pixel depth, sizes at the edges of the row buffer and the colour-map
// buffer, identification fields and colour maps the file does not hold, and
// run-length pictures whose work file would outgrow any sensible disk. Each
// refusal is the reader's own status; nothing is read or written outside
// its buffers (the sanitizer build and the fuzzers watch that).
#include "input_fixture.h"

#include "input/packets.h"
#include "input/picture_reader.h"
#include "platform/drives.h"
#include "screen/picture_list.h"

#include <fstream>
#include <sstream>

namespace {

using LimitsTest = InputTest;

// The header read knows these types; validation keeps 1, 2, 3, 9, 10, 11
// (1 and 9 only with 8-bit indices).
int16_t expected_status(int type, int depth)
{
    switch (type) {
    case 1: return depth == 8 ? 0 : -2;
    case 9: return depth == 8 ? 0 : -2;
    // Pixels of 8, 15, 16, 24 or 32 bits have a layout; any other depth is refused.
    case 2:
    case 3:
    case 10:
    case 11: return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32 ? 0 : -2;
    case 32:
    case 33: return -2;
    default: return -1;
    }
}

// What pixel (0, 0) of an accepted 3 x 2 picture carries: a colour-mapped
// index looked up in its 24-bit map, 8-bit grey (also the grey byte of a
// grey picture with alpha), a colour word (depth 15 is read as 16), 24-bit
// colour, or 0 for a depth the reader cannot serve.
uint32_t expected_tag(int type, int depth)
{
    switch (depth) {
    case 8: return type == 1 || type == 9 ? SOURCE_RGB : SOURCE_GREY;
    case 15:
    case 16: return type == 3 || type == 11 ? SOURCE_GREY : SOURCE_WORD;
    case 24:
    case 32: return SOURCE_RGB;
    default: return 0;
    }
}

Bytes sweep_file(int type, int depth)
{
    TargaHeader h{};
    h.image_type = uint8_t(type);
    h.pixel_depth = uint8_t(depth);
    h.width = 3;
    h.height = 2;
    Bytes map;
    if (type == 1 || type == 9 || type == 32 || type == 33) {
        h.colour_map_type = 1;
        h.colour_map_length = 4;
        h.colour_map_entry_size = 24;
        map = Bytes(12, 0x40);
    }
    const int bytes = (depth + 7) / 8;
    Bytes rows(size_t(6 * std::max(bytes, 1)), 0x01);
    // Run-length types get one run packet for the whole picture.
    Bytes data = type > 8 && bytes >= 1 && bytes <= 4 ? Bytes{0x85} : Bytes{};
    if (!data.empty()) data.insert(data.end(), size_t(bytes), 0x01);
    else data = rows;
    return targa_file(h, {}, map, data);
}

TEST_F(LimitsTest, EveryImageTypeAndEveryPixelDepthIsOpenedOrRefusedByItsRule)
{
    auto check = [&](int type, int depth) {
        write_file("SWEEP.TGA", sweep_file(type, depth));
        const int16_t status = open_picture("SWEEP.TGA");
        ASSERT_EQ(status, expected_status(type, depth)) << "type " << type << ", depth " << depth;
        const SourcePixel p = picture_pixel(0, 0);
        if (status == 0) {
            EXPECT_EQ(source_pixel_tag(p), expected_tag(type, depth)) << "type " << type << ", depth " << depth;
        } else {
            EXPECT_EQ(p, SOURCE_WORD << 24) << "a refused picture serves black: type " << type << ", depth " << depth;
        }
        // Outside the picture every pixel is black, whatever was refused or not.
        EXPECT_EQ(picture_pixel(3, 0), SOURCE_WORD << 24);
        EXPECT_EQ(picture_pixel(0, 2), SOURCE_WORD << 24);
    };
    for (int type = 0; type <= 255; ++type)
        for (int depth : {0, 1, 8, 15, 16, 24, 32, 33, 255}) check(type, depth);
    for (int type : {1, 2, 3, 9, 10, 11})
        for (int depth = 0; depth <= 255; ++depth) check(type, depth);
    picture_close();
    EXPECT_FALSE(exists("pavo.bak"));
}

TEST_F(LimitsTest, WidthsAndHeightsAtTheEdgesOfTheRowBuffer)
{
    struct Depth {
        int depth, widest;   // the widest row the 49,600-byte buffer holds twice
    };
    for (Depth d : {Depth{8, 24800}, Depth{16, 12400}, Depth{24, 6200}, Depth{32, 6200}}) {
        for (int type : {d.depth == 8 ? 3 : 2, d.depth == 8 ? 11 : 10}) {
            for (int width : {0, 1, d.widest - 1, d.widest, d.widest + 1, 65535}) {
                for (int height : {0, 1, 2, 3, 65535}) {
                    // A run-length picture this tall expands to gigabytes: the
                    // work-file test below is about that.
                    if (type > 8 && height == 65535 && width > 1) continue;
                    SCOPED_TRACE(testing::Message() << "type " << type << ", depth " << d.depth << ", "
                                                    << width << " x " << height);
                    TargaHeader h{};
                    h.image_type = uint8_t(type);
                    h.pixel_depth = uint8_t(d.depth);
                    h.width = uint16_t(width);
                    h.height = uint16_t(height);
                    // Two rows of pixel data at most: the rest of a tall picture is missing.
                    const size_t pixel_bytes = size_t(d.depth / 8);
                    // (At least one whole row: a header without pixels is no picture.)
                    Bytes data = type > 8 ? Bytes{0xFF}
                                          : Bytes(std::min<size_t>(size_t(width) * 2, std::max<size_t>(width, 4096)) * pixel_bytes, 0x21);
                    if (type > 8) data.insert(data.end(), pixel_bytes, 0x21);
                    write_file("EDGE.TGA", targa_file(h, {}, {}, data));
                    const int16_t status = open_picture("EDGE.TGA");
                    // Without a width or a height there is no picture.
                    ASSERT_EQ(status, width <= d.widest && width > 0 && height > 0 ? 0 : -2);
                    if (status != 0) continue;
                    if (width > 0 && height > 0) {
                        EXPECT_EQ(source_pixel_tag(picture_pixel(0, 0)), expected_tag(type, d.depth));
                        EXPECT_EQ(source_pixel_tag(picture_pixel(width - 1, height - 1)), expected_tag(type, d.depth));
                    }
                    EXPECT_EQ(picture_pixel(width, 0), SOURCE_WORD << 24);
                    EXPECT_EQ(picture_pixel(0, height), SOURCE_WORD << 24);
                }
            }
        }
    }
    picture_close();
}

TEST_F(LimitsTest, ColourMapsBeyondTheBufferAreSkippedAndTheirPixelsStillFound)
{
    struct Map {
        const char* what;
        uint16_t entries;
        uint8_t entry_bits;
    };
    // 4,096, 4,098 and 4,098 bytes: more than the 4,096-byte buffer holds.
    for (Map m : {Map{"2,048 16-bit entries", 2048, 16}, Map{"2,049 16-bit entries", 2049, 16},
                  Map{"1,366 24-bit entries", 1366, 24}}) {
        for (uint8_t type : {uint8_t(1), uint8_t(9)}) {
            SCOPED_TRACE(testing::Message() << m.what << ", type " << int(type));
            TargaHeader h{};
            h.colour_map_type = 1;
            h.image_type = type;
            h.colour_map_length = m.entries;
            h.colour_map_entry_size = m.entry_bits;
            h.pixel_depth = 8;
            h.width = 2;
            h.height = 1;
            const Bytes map(size_t(m.entries) * (m.entry_bits / 8), 0xEE);
            const Bytes indices = {7, 200};
            write_file("BIGMAP.TGA", targa_file(h, {}, map, type == 9 ? Bytes{0x01, 7, 200} : indices));
            ASSERT_EQ(open_picture("BIGMAP.TGA"), 0);
            if (type == 1) {
                // Too big to be looked up: the indices are served as they are.
                EXPECT_EQ(picture_pixel(0, 0), SOURCE_GREY << 24 | 7u);
                EXPECT_EQ(picture_pixel(1, 0), SOURCE_GREY << 24 | 200u);
            } else if (m.entry_bits == 24) {
                // The grey ramp stands in for the map.
                EXPECT_EQ(picture_pixel(1, 0), SOURCE_RGB << 24 | 200u << 16 | 200u << 8 | 200u);
            } else {
                // ... read as 16-bit words, as a 16-bit map would be.
                EXPECT_EQ(source_pixel_tag(picture_pixel(1, 0)), SOURCE_WORD);
                EXPECT_NE(picture_pixel(1, 0), SOURCE_WORD << 24 | 0xEEEEu) << "not the skipped map";
            }
        }
    }
    picture_close();
}

TEST_F(LimitsTest, AMapWhoseFirstEntryLiesBeyondTheBufferIsRefused)
{
    struct First {
        uint16_t first, entries;
        uint8_t bits;
        int16_t expected;
    };
    for (First f : {First{1364, 1, 24, 0}, First{1365, 1, 24, -2}, First{1366, 1, 24, -2}, First{2047, 1, 16, 0},
                    First{2048, 1, 16, -2}, First{1200, 200, 24, -2}, First{65535, 1, 24, -2},
                    First{65535, 65535, 16, 0}}) {
        SCOPED_TRACE(testing::Message() << "first " << f.first << ", " << f.entries << " entries of " << int(f.bits));
        TargaHeader h{};
        h.colour_map_type = 1;
        h.image_type = 1;
        h.colour_map_first = f.first;
        h.colour_map_length = f.entries;
        h.colour_map_entry_size = f.bits;
        h.pixel_depth = 8;
        h.width = 1;
        h.height = 1;
        // The last case is a map of 131,070 bytes: replaced by the grey ramp, never placed.
        const size_t map_bytes = size_t(f.entries) * (f.bits / 8);
        write_file("FIRST.TGA", targa_file(h, {}, Bytes(map_bytes, 0x33), {0}));
        EXPECT_EQ(open_picture("FIRST.TGA"), f.expected);
    }
    picture_close();
}

TEST_F(LimitsTest, AnIdentificationFieldCutShortLeavesAHeaderWithoutPixels)
{
    for (uint8_t type : {uint8_t(2), uint8_t(10)}) {
        for (size_t present : {size_t(0), size_t(1), size_t(199)}) {
            SCOPED_TRACE(testing::Message() << "type " << int(type) << ", " << present << " of 200 id bytes");
            TargaHeader h{};
            h.id_length = 200;
            h.image_type = type;
            h.pixel_depth = 16;
            h.width = 4;
            h.height = 3;
            write_file("SHORTID.TGA", targa_file(h, Bytes(present, 0x5C), {}, {}));
            // The file ends before its pixels begin: uncompressed, there is
            // nothing to convert; run-length, the expansion makes what is there.
            ASSERT_EQ(open_picture("SHORTID.TGA"), type == 2 ? -2 : 0);
            EXPECT_EQ(picture_pixel(4, 2), SOURCE_WORD << 24);
        }
    }
    picture_close();
    EXPECT_FALSE(exists("pavo.bak"));
}

// The limit of the run-length expansion's work file (docs/limits.md): 256 MiB.
// WORK_FILE_LIMIT_BYTES (input/packets.h): 256 MiB.

// A run-length picture of one run packet repeated: a few bytes of file.
Bytes run_length_picture(uint16_t width, uint16_t height, uint8_t depth)
{
    TargaHeader h{};
    h.image_type = 10;
    h.pixel_depth = depth;
    h.width = width;
    h.height = height;
    Bytes data;
    for (int i = 0; i < 4; ++i) {
        data.push_back(0xFF);
        data.insert(data.end(), size_t(depth / 8), 0x42);
    }
    return targa_file(h, {}, {}, data);
}

std::string text_of(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct WorkFileLimitTest : LimitsTest {
    // The expansion's message stays in its window until a key: the script
    // takes a look at the screen while it waits.
    void boot_watching_the_screen()
    {
        std::ofstream(dir / "watch.scr") << "wait 20\ndump text " << (dir / "SCREEN.TXT").string() << "\nkey Enter\n";
        MachineConfig config;
        config.start_directory = dir.string();
        config.script = (dir / "watch.scr").string();
        fresh_machine(config);
        picture_list.dir_selected = 0;
    }
};

TEST_F(WorkFileLimitTest, APictureThatWouldExpandToGigabytesStopsWithTheDiskFullPath)
{
    // 6,200 x 65,535 pixels of 32 bits: 1.6 GB of work file from 24 bytes.
    write_file("HUGE.TGA", run_length_picture(6200, 65535, 32));
    boot_watching_the_screen();
    // Should the limit be missing, the disk stops the expansion soon after it.
    dos_set_disk_free(2, WORK_FILE_LIMIT_BYTES + (1 << 20));
    EXPECT_EQ(open_picture("HUGE.TGA"), -2);
    EXPECT_FALSE(exists("pavo.bak"));
    EXPECT_EQ(picture_reader.picture_handle, -1);
    EXPECT_NE(text_of(dir / "SCREEN.TXT").find("Error on write!......Check Disk Space Remaining"), std::string::npos);
    EXPECT_EQ(picture_pixel(0, 0), SOURCE_WORD << 24);
}

TEST_F(WorkFileLimitTest, AWorkFileOnePairBeyondTheLimitIsRefusedBeforeItIsWritten)
{
    // 6,200 pixels of 32 bits: 49,600 bytes a row pair. Pairs that pass the
    // limit by one: the expansion must not even begin.
    const int64_t pair = 6200 * 8;
    const int64_t pairs = WORK_FILE_LIMIT_BYTES / pair + 1;
    write_file("OVER.TGA", run_length_picture(6200, uint16_t(2 * pairs), 32));
    boot_watching_the_screen();
    EXPECT_EQ(open_picture("OVER.TGA"), -2);
    EXPECT_FALSE(exists("pavo.bak"));
    EXPECT_NE(text_of(dir / "SCREEN.TXT").find("Error on write!......Check Disk Space Remaining"), std::string::npos);
}

}  // namespace
