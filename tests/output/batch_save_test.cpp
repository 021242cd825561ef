// The batch run saves: `pavo PIC.TGA switches` run headless in a fresh
// directory, for every display mode and output type, writes files that
// giflib, netpbm and ImageMagick accept; a full disk gives the writers'
// messages and the run still ends normally.
#include "output_fixture.h"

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
