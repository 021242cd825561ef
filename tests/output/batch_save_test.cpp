// The batch run saves: `pavo PIC.TGA switches` run headless in a fresh
// directory, for every display mode and output type, writes files that
// giflib, netpbm and ImageMagick accept; a full disk gives the writers'
// messages and the run still ends normally.
#include "output_fixture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// A TARGA file from its header fields, colour map and stored pixel bytes.
Bytes targa(uint8_t type, uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor, const Bytes& map = {},
            uint8_t map_entry_size = 0, const Bytes& pixels = {})
{
    Bytes b(18, 0);
    b[1] = map.empty() ? 0 : 1;
    b[2] = type;
    const size_t entries = map.empty() ? 0 : map.size() / ((map_entry_size + 7) / 8);
    b[5] = uint8_t(entries);
    b[6] = uint8_t(entries >> 8);
    b[7] = map_entry_size;
    b[12] = uint8_t(width);
    b[13] = uint8_t(width >> 8);
    b[14] = uint8_t(height);
    b[15] = uint8_t(height >> 8);
    b[16] = depth;
    b[17] = descriptor;
    b.insert(b.end(), map.begin(), map.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

void write_all(const std::filesystem::path& file, const Bytes& b)
{
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A true-colour TARGA (24 bits, bottom row first) of `colour` (x, y, row 0 at the bottom).
template <typename Colour>
void write_targa_of(const std::filesystem::path& file, int width, int height, Colour colour)
{
    Bytes pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::array<uint8_t, 3> c = colour(x, y);   // blue, green, red
            pixels.insert(pixels.end(), c.begin(), c.end());
        }
    write_all(file, targa(2, uint16_t(width), uint16_t(height), 24, 0, {}, 0, pixels));
}

// A small one with gradients.
void write_targa(const std::filesystem::path& file, int width, int height)
{
    write_targa_of(file, width, height, [&](int x, int y) {
        return std::array<uint8_t, 3>{uint8_t(255 * y / height), uint8_t((x * 7 + y * 3) & 0xFF), uint8_t(255 * x / width)};
    });
}

// 512 x 486, its top 60 rows black: whatever the mode draws of them is
// black, so a first row that is not black was never drawn.
void write_targa_black_top(const std::filesystem::path& file)
{
    write_targa_of(file, 512, 486, [](int x, int y) {
        if (y >= 486 - 60) return std::array<uint8_t, 3>{0, 0, 0};
        return std::array<uint8_t, 3>{uint8_t(255 - x / 2), uint8_t(128 + (x * 7 + y * 3) % 128), uint8_t(255 - y / 2)};
    });
}

struct BatchSaveTest : ::testing::Test {
    std::filesystem::path dir;
    std::string output;
    void SetUp() override
    {
        char pattern[] = "/tmp/pavo_batch_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        write_targa(dir / "PIC.TGA", 160, 120);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string errors;   // standard error, when asked for apart
    // Runs the program in `dir`; its exit status. Standard error joins the
    // output unless `apart`, when it goes to `errors`.
    int pavo(const std::string& switches, const std::string& environment = "", bool apart = false)
    {
        const std::filesystem::path errors_file = dir / "stderr.txt";
        const std::string command = "cd " + quoted(dir) + " && PAVO_DISPLAY=none PAVO_BOARD=absent " + environment + " " +
                                    quoted(PAVO_BINARY) + " PIC.TGA " + switches + " </dev/null " +
                                    (apart ? std::string("2>") + quoted(errors_file) : std::string("2>&1"));
        FILE* pipe = popen(command.c_str(), "r");
        output.clear();
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        const int status = pclose(pipe);
        if (apart) {
            std::ifstream in(errors_file);
            errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    Bytes read(const std::string& name) const
    {
        std::ifstream in(dir / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

struct ModeSwitch {
    const char* switches;
    uintmax_t pik_size;
};

constexpr ModeSwitch MODES[] = {
    {"M1", 16393},        {"M2", 16393},         {"M3", 40815},         {"M4", 80815},
    {"M5", 132815},       {"M6", 256815},        {"M7", 224815},        {"M8 E1", 256787},
    {"M9 E1", 307987},    {"M10 E1", 480787},    {"M8 E3", 256787},     {"M9 E2", 307987},
    {"M10 E2", 480787},   {"M11", 32777},
};

TEST_F(BatchSaveTest, EveryModeAndOutputTypeWritesFilesTheCheckersAccept)
{
    if (!have_tool("pcxtoppm")) GTEST_SKIP() << "netpbm is not installed";
    for (const ModeSwitch& m : MODES) {
        SCOPED_TRACE(m.switches);
        ASSERT_EQ(pavo(std::string(m.switches) + " F1"), 0) << output;
        EXPECT_EQ(std::filesystem::file_size(dir / "PIC.pik"), m.pik_size);

        ASSERT_EQ(pavo(std::string(m.switches) + " F2"), 0) << output;
        const Bytes pcx = read("PIC.pcx");
        ASSERT_GE(pcx.size(), 128u);
        const int width = read_word(pcx, 8) - read_word(pcx, 4) + 1;
        const int height = read_word(pcx, 10) - read_word(pcx, 6) + 1;
        for (const std::string& command : {"pcxtoppm " + quoted(dir / "PIC.pcx"),
                                           imagemagick() + " " + quoted(dir / "PIC.pcx") + " -depth 8 ppm:-"}) {
            Ppm p;
            ASSERT_TRUE(decode_with(command, p)) << command;
            EXPECT_EQ(p.width, width);
            EXPECT_EQ(p.height, height);
        }

        ASSERT_EQ(pavo(std::string(m.switches) + " F3"), 0) << output;
        const GiflibImage g = giflib_read(dir / "PIC.gif");
        ASSERT_TRUE(g.ok) << g.error;
        EXPECT_EQ(g.image_width, g.width);
        EXPECT_EQ(g.image_height, g.height);
        for (uint8_t index : g.raster) ASSERT_LT(size_t(index) * 3, g.colour_map.size());
        Ppm p;
        ASSERT_TRUE(decode_with(imagemagick() + " " + quoted(dir / "PIC.gif") + " -depth 8 ppm:-", p));
        EXPECT_EQ(p.width, g.width);
        EXPECT_EQ(p.height, g.height);
    }
    // The picture itself was never written over.
    EXPECT_EQ(std::filesystem::file_size(dir / "PIC.TGA"), 18u + 160u * 120u * 3u);
}

// Whether each pixel of screen row 0 is black as a PIK file stores it: CGA
// and Hercules memory from offset 0 (value 0 is the black background), the
// four planes' first row through the stored palette registers (and colour
// table in mode 12h), the 256-colour pixels through the colour table.
std::vector<bool> pik_first_row_black(const Bytes& pik)
{
    const int mode = pik[0];
    const uint8_t* dac = &pik[19];
    auto dac_black = [&](int v) { return (dac[3 * v] | dac[3 * v + 1] | dac[3 * v + 2]) == 0; };
    std::vector<bool> black;
    auto bits = [&](size_t at, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i)
            for (int b = 7; b >= 0; --b) black.push_back(((pik[at + i] >> b) & 1) == 0);
    };
    switch (mode) {
    case 0x04:
        for (size_t i = 0; i < 80; ++i)
            for (int b = 6; b >= 0; b -= 2) black.push_back(((pik[9 + i] >> b) & 3) == 0);
        break;
    case 0x06: bits(9, 80); break;
    case 'H': bits(9, 90); break;
    case 0x0D: case 0x0E: case 0x10: case 0x12: {
        const size_t n = size_t(read_word(pik, 787 + 5)), row = mode == 0x0D ? 40 : 80;
        for (size_t i = 0; i < row; ++i)
            for (int b = 7; b >= 0; --b) {
                int value = 0;
                for (size_t p = 0; p < 4; ++p) value |= ((pik[787 + p * (7 + n) + 7 + i] >> b) & 1) << p;
                const uint8_t reg = pik[2 + size_t(value)];
                black.push_back(mode == 0x12 ? dac_black(reg) : reg == 0);
            }
        break;
    }
    case 0x13:
        for (size_t x = 0; x < 320; ++x) black.push_back(dac_black(pik[787 + 7 + x]));
        break;
    default:   // Super VGA (mode OR the chip's tag): the pixels follow the colour table
        for (size_t x = 0; x < (pik.size() - 787 >= 800 * 600 ? 800u : 640u); ++x) black.push_back(dac_black(pik[787 + x]));
        break;
    }
    return black;
}

TEST_F(BatchSaveTest, TheFirstSavedRowIsBlackWhereNothingWasDrawn)
{
    if (!have_tool("pcxtoppm")) GTEST_SKIP() << "netpbm is not installed";
    write_targa_black_top(dir / "PIC.TGA");
    for (const ModeSwitch& m : MODES) {
        for (const char* palette : {"o1", "o2"}) {   // optimised, and the standard colours
            const std::string switches = std::string(m.switches) + " " + palette;
            SCOPED_TRACE(switches);
            ASSERT_EQ(pavo(switches + " F1"), 0) << output;
            const std::vector<bool> black = pik_first_row_black(read("PIC.pik"));
            const auto lit = std::find(black.begin(), black.end(), false);
            EXPECT_EQ(lit, black.end()) << "PIK, x = " << (lit - black.begin());

            ASSERT_EQ(pavo(switches + " F2"), 0) << output;
            Ppm pcx;
            ASSERT_TRUE(decode_with("pcxtoppm " + quoted(dir / "PIC.pcx"), pcx));
            for (int x = 0; x < pcx.width; ++x) {
                const uint8_t* c = pcx.at(x, 0);
                ASSERT_EQ(c[0] | c[1] | c[2], 0) << "PCX, x = " << x;
            }

            ASSERT_EQ(pavo(switches + " F3"), 0) << output;
            const GiflibImage g = giflib_read(dir / "PIC.gif");
            ASSERT_TRUE(g.ok) << g.error;
            for (int x = 0; x < g.width; ++x) {
                const uint8_t* c = &g.colour_map[size_t(g.raster[size_t(x)]) * 3];
                ASSERT_EQ(c[0] | c[1] | c[2], 0) << "GIF, x = " << x;
            }
        }
    }
}

// 800x600 on a Paradise chip would be entered as its 640x480 mode with
// 800-wide rows. The second switch of the pair is refused, and the picture
// saved is the one of the switches that stand.
TEST_F(BatchSaveTest, ParadiseAt800x600IsRefusedAndThePictureIsThatOfTheSwitchesThatStand)
{
    const std::string refused = "PARADISE Extended VGA does not support display selection...ignoring";
    struct PairCase {
        const char* pair;
        const char* standing;
    };
    for (const PairCase& c : {PairCase{"M10 E3", "M10 E1"}, PairCase{"E3 M10", "E3"}}) {
        SCOPED_TRACE(c.pair);
        for (const char* type : {"F1", "F3"}) {
            const char* file = type == std::string("F1") ? "PIC.pik" : "PIC.gif";
            ASSERT_EQ(pavo(std::string(c.pair) + " " + type), 0) << output;
            EXPECT_NE(output.find(refused), std::string::npos) << output;
            const Bytes saved = read(file);
            ASSERT_EQ(pavo(std::string(c.standing) + " " + type), 0) << output;
            EXPECT_EQ(output.find(refused), std::string::npos) << output;
            EXPECT_EQ(saved, read(file)) << type;
        }
    }
    // PAVO.PRM goes through the same switches in an interactive run.
    std::ofstream(dir / "PAVO.PRM") << "Default Parameters B0.0 D0 E3 F3 M10 OC:\\ o1 PC:\\ p1 Z1";
    const std::string command = "cd " + quoted(dir) + " && PAVO_DISPLAY=none PAVO_BOARD=absent " + quoted(PAVO_BINARY) +
                                " </dev/null 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string interactive;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) interactive.append(buffer, n);
    pclose(pipe);
    EXPECT_NE(interactive.find(refused), std::string::npos) << interactive;
}

// The variants of one picture that standard TARGA writers produce: each
// must save the GIF its plain form (24-bit, bottom row first, left pixel
// first) saves. The picture has 200 colours whose components are multiples
// of 8, so that 5-bit words and map entries hold them exactly.
TEST_F(BatchSaveTest, EveryStoredFormOfAPictureSavesTheGifOfItsPlainForm)
{
    constexpr int W = 90, H = 70, COLOURS = 200;
    auto colour_index = [](int x, int y) { return (x / 3 * 7 + y / 2 * 13 + (x * y) % 5) % COLOURS; };
    auto rgb = [](int i) { return std::array<uint8_t, 3>{uint8_t(i * 8 % 256), uint8_t(i * 24 % 256), uint8_t((255 - i * 40 % 256) & 0xF8)}; };
    auto grey = [&](int x, int y) { return uint8_t(colour_index(x, y) * 8 % 256); };
    // Pixel bytes of every row, in the order the descriptor's bits say.
    auto rows = [&](uint8_t descriptor, auto&& put) {
        Bytes b;
        for (int i = 0; i < H; ++i) {
            const int y = descriptor & 0x20 ? H - 1 - i : i;
            for (int j = 0; j < W; ++j) put(b, descriptor & 0x10 ? W - 1 - j : j, y);
        }
        return b;
    };
    auto bgr = [&](Bytes& b, int x, int y) { const auto c = rgb(colour_index(x, y)); b.insert(b.end(), {c[2], c[1], c[0]}); };
    auto grey_bgr = [&](Bytes& b, int x, int y) { b.insert(b.end(), {grey(x, y), grey(x, y), grey(x, y)}); };
    auto word = [&](Bytes& b, int x, int y) {
        const auto c = rgb(colour_index(x, y));
        const uint16_t w = uint16_t((c[0] >> 3) << 10 | (c[1] >> 3) << 5 | c[2] >> 3);
        b.insert(b.end(), {uint8_t(w), uint8_t(w >> 8)});
    };
    auto index = [&](Bytes& b, int x, int y) { b.push_back(uint8_t(colour_index(x, y))); };
    Bytes map32, map15;
    for (int i = 0; i < COLOURS; ++i) {
        const auto c = rgb(i);
        map32.insert(map32.end(), {c[2], c[1], c[0], 0xFF});
        const uint16_t w = uint16_t((c[0] >> 3) << 10 | (c[1] >> 3) << 5 | c[2] >> 3);
        map15.insert(map15.end(), {uint8_t(w), uint8_t(w >> 8)});
    }
    const Bytes plain = targa(2, W, H, 24, 0, {}, 0, rows(0, bgr));
    const Bytes plain_grey = targa(2, W, H, 24, 0, {}, 0, rows(0, grey_bgr));
    struct Variant {
        const char* what;
        Bytes file;
        const Bytes* plain;
        const char* extra;   // further switches
    };
    const Variant variants[] = {
        {"rows right to left", targa(2, W, H, 24, 0x10, {}, 0, rows(0x10, bgr)), &plain, ""},
        {"rows top first and right to left", targa(2, W, H, 24, 0x30, {}, 0, rows(0x30, bgr)), &plain, ""},
        {"32-bit pixels right to left", targa(2, W, H, 32, 0x18, {}, 0, rows(0x10, [&](Bytes& b, int x, int y) {
             bgr(b, x, y);
             b.push_back(0xFF);
         })), &plain, ""},
        {"depth 15", targa(2, W, H, 15, 0, {}, 0, rows(0, word)), &plain, ""},
        {"depth 15, top first", targa(2, W, H, 15, 0x20, {}, 0, rows(0x20, word)), &plain, ""},
        {"32-bit map entries", targa(1, W, H, 8, 0, map32, 32, rows(0, index)), &plain, ""},
        {"15-bit map entries", targa(1, W, H, 8, 0, map15, 15, rows(0, index)), &plain, ""},
        {"16-bit grey with alpha", targa(3, W, H, 16, 0x08, {}, 0, rows(0, [&](Bytes& b, int x, int y) {
             b.insert(b.end(), {grey(x, y), 0x80});
         })), &plain_grey, ""},
        {"8-bit map entries of grey", targa(1, W, H, 8, 0, [&] {
             Bytes m;
             for (int i = 0; i < COLOURS; ++i) m.push_back(uint8_t(i * 8 % 256));
             return m;
         }(), 8, rows(0, index)), &plain_grey, ""},
        // With a card the picture is put into the board through the reader.
        {"24-bit through the board", plain, &plain, " C"},
    };
    for (const char* mode : {"M9", "M5"}) {
        for (const Variant& v : variants) {
            SCOPED_TRACE(std::string(mode) + ", " + v.what);
            write_all(dir / "PIC.TGA", *v.plain);
            ASSERT_EQ(pavo(std::string(mode) + " F3"), 0) << output;
            const Bytes expected = read("PIC.gif");
            write_all(dir / "PIC.TGA", v.file);
            ASSERT_EQ(pavo(std::string(mode) + " F3" + v.extra, "PAVO_BOARD=present"), 0) << output;
            EXPECT_EQ(read("PIC.gif"), expected);
        }
    }
}

// Headers that describe no picture are refused with the batch run's message;
// a picture whose rows end early converts what it holds and says how many
// rows are missing on standard error.
TEST_F(BatchSaveTest, RefusedHeadersAndPicturesCutShort)
{
    const std::string cannot = "Can't locate and open picture.......quitting";
    const Bytes whole = targa(2, 40, 30, 24, 0, {}, 0, Bytes(40 * 30 * 3, 0x80));
    struct Refused {
        const char* what;
        Bytes file;
    };
    const Refused refused[] = {
        {"width 0", targa(2, 0, 30, 24, 0, {}, 0, Bytes(300, 0x80))},
        {"height 0", targa(2, 40, 0, 24, 0, {}, 0, Bytes(300, 0x80))},
        {"ends inside the header", Bytes(whole.begin(), whole.begin() + 17)},
        {"ends after the type byte", Bytes(whole.begin(), whole.begin() + 3)},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        write_all(dir / "PIC.TGA", r.file);
        pavo("M6 F3");
        EXPECT_NE(output.find(cannot), std::string::npos) << output;
        EXPECT_FALSE(std::filesystem::exists(dir / "PIC.gif"));
    }
    // 30 rows of 120 bytes, 10 rows and a half of them stored.
    write_all(dir / "PIC.TGA", Bytes(whole.begin(), whole.begin() + 18 + 120 * 10 + 60));
    ASSERT_EQ(pavo("M6 F3", "", true), 0) << output << errors;
    EXPECT_EQ(errors, "pavo: the picture file ends early: 20 of its rows are missing\n");
    EXPECT_EQ(output.find("missing"), std::string::npos) << "said on standard error only";
    EXPECT_TRUE(giflib_read(dir / "PIC.gif").ok);
    write_all(dir / "PIC.TGA", whole);
    ASSERT_EQ(pavo("M6 F3", "", true), 0);
    EXPECT_EQ(errors, "");
    // A 16-bit picture cut short goes into the board with a card: the same report.
    const Bytes words = targa(2, 40, 30, 16, 0, {}, 0, Bytes(40 * 30 * 2, 0x21));
    write_all(dir / "PIC.TGA", Bytes(words.begin(), words.begin() + 18 + 80 * 27));
    ASSERT_EQ(pavo("C M6 F3", "PAVO_BOARD=present", true), 0) << output << errors;
    EXPECT_EQ(errors, "pavo: the picture file ends early: 3 of its rows are missing\n");
}

// A picture too small for any cell to be drawn still saves a GIF decoders read.
TEST_F(BatchSaveTest, TheSmallestPicturesSaveAGifOfAtLeastOnePixel)
{
    struct Small {
        const char* mode;
        uint16_t side;
    };
    for (Small c : {Small{"M1", 1}, Small{"M3", 1}, Small{"M5", 1}, Small{"M6", 1}, Small{"M1", 2}, Small{"M3", 2}}) {
        SCOPED_TRACE(std::string(c.mode) + ", side " + std::to_string(c.side));
        write_all(dir / "PIC.TGA", targa(2, c.side, c.side, 24, 0, {}, 0, Bytes(size_t(c.side) * c.side * 3, 0xC0)));
        ASSERT_EQ(pavo(std::string(c.mode) + " F3"), 0) << output;
        const GiflibImage g = giflib_read(dir / "PIC.gif");
        ASSERT_TRUE(g.ok) << g.error;
        EXPECT_GE(g.width, 1);
        EXPECT_GE(g.height, 1);
    }
}

TEST_F(BatchSaveTest, FullDiskGivesTheMessagesAndTheRunEnds)
{
    const std::string full = "PAVO_DISK_FREE=C=100";
    EXPECT_EQ(pavo("M4 F1", full), 5);
    EXPECT_NE(output.find("Disk Full..............."), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(dir / "PIC.pik")) << "no part of the file is left";

    EXPECT_EQ(pavo("M4 F2", full), 5);
    EXPECT_NE(output.find("problem saving PCX file"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(dir / "PIC.pcx"));

    EXPECT_EQ(pavo("M4 F3", full), 5);
    EXPECT_FALSE(std::filesystem::exists(dir / "PIC.gif"));
    EXPECT_EQ(std::filesystem::file_size(dir / "PIC.TGA"), 18u + 160u * 120u * 3u);
}

}  // namespace
