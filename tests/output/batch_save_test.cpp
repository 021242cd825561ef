// The batch run saves: `pavo PIC.TGA switches` run headless in a fresh
// directory, for every display mode and output type, writes files that
// giflib, netpbm and ImageMagick accept; a full disk gives the writers'
// messages and the run still ends normally.
#include "output_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// A small true-colour TARGA (24 bits, bottom row first) with gradients.
void write_targa(const std::filesystem::path& file, int width, int height)
{
    Bytes b(18, 0);
    b[2] = 2;
    b[12] = uint8_t(width);
    b[13] = uint8_t(width >> 8);
    b[14] = uint8_t(height);
    b[15] = uint8_t(height >> 8);
    b[16] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b.insert(b.end(), {uint8_t(255 * y / height), uint8_t((x * 7 + y * 3) & 0xFF), uint8_t(255 * x / width)});
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// The same, 512 x 486, its top 60 rows black: whatever the mode draws of
// them is black, so a first row that is not black was never drawn.
void write_targa_black_top(const std::filesystem::path& file)
{
    const int width = 512, height = 486;
    Bytes b(18, 0);
    b[2] = 2;
    b[12] = uint8_t(width);
    b[13] = uint8_t(width >> 8);
    b[14] = uint8_t(height);
    b[15] = uint8_t(height >> 8);
    b[16] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (y >= height - 60) b.insert(b.end(), {0, 0, 0});
            else b.insert(b.end(), {uint8_t(255 - x / 2), uint8_t(128 + (x * 7 + y * 3) % 128), uint8_t(255 - y / 2)});
        }
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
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

    // Runs the program in `dir`; its exit status.
    int pavo(const std::string& switches, const std::string& environment = "")
    {
        const std::string command = "cd " + quoted(dir) + " && PAVO_DISPLAY=none PAVO_BOARD=absent " + environment + " " +
                                    quoted(PAVO_BINARY) + " PIC.TGA " + switches + " </dev/null 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        output.clear();
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        const int status = pclose(pipe);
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

TEST_F(BatchSaveTest, FullDiskGivesTheMessagesAndTheRunEnds)
{
    const std::string full = "PAVO_DISK_FREE=C=100";
    EXPECT_EQ(pavo("M4 F1", full), 0);
    EXPECT_NE(output.find("Disk Full..............."), std::string::npos) << output;
    EXPECT_EQ(std::filesystem::file_size(dir / "PIC.pik"), 100u);   // the part written stays

    EXPECT_EQ(pavo("M4 F2", full), 0);
    EXPECT_NE(output.find("problem saving PCX file"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(dir / "PIC.pcx"));

    EXPECT_EQ(pavo("M4 F3", full), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "PIC.gif"));
    EXPECT_EQ(std::filesystem::file_size(dir / "PIC.TGA"), 18u + 160u * 120u * 3u);
}

}  // namespace
