// The real pavo binary on input at its limits, headless on the virtual clock
// with drive C: in a temporary directory: picture names of 67, 68, 69 and
// 4,096 characters, extreme EV680 and TSTAMP values, bad pictures on the
// command line; and, under valgrind, a batch conversion in every display
// mode with every writer, which must report no error.
#include "pavo_process.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PavoRun = pavo_test::PavoProcess;

// Replaces what the file held. The stream closes on return, so the bytes are on disk before a run
// starts.
void write_all(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// TARGA pictures: 24-bit uncompressed, 24-bit run-length (expanded into
// pavo.bak), 16-bit, and colour-mapped with a 24-bit map.
std::string header(int type, int width, int height, int depth, int map_length = 0)
{
    std::string h(18, '\0');
    h[1] = char(map_length ? 1 : 0);
    h[2] = char(type);
    // Two-byte fields go low byte first: a map of 256 entries gives 0 then 1, a width of 6201
    // (0x1839) gives 0x39 then 0x18.
    h[5] = char(map_length & 0xFF);
    h[6] = char(map_length >> 8);
    h[7] = char(map_length ? 24 : 0);
    h[12] = char(width & 0xFF);
    h[13] = char(width >> 8);
    h[14] = char(height & 0xFF);
    h[15] = char(height >> 8);
    h[16] = char(depth);
    return h;
}

// A kind other than "rgb", "rle" or "word" gives the colour-mapped picture, so a misspelt kind
// raises no error.
std::string picture(const std::string& kind, int width = 40, int height = 30)
{
    std::string t;
    if (kind == "rgb" || kind == "rle") {
        t = header(kind == "rle" ? 10 : 2, width, height, 24);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width;) {
                // Runs of four in the run-length picture.
                char b = char(x * 255 / width), g = char(y * 255 / height), r = char((x + y) * 3);
                if (kind == "rle") {
                    // A run is cut at the row's end and never crosses into the next row. Four
                    // pixels give the packet byte 0x83: the run flag, and the count less one.
                    int n = std::min(4, width - x);
                    t += char(0x80 | (n - 1));
                    t += {b, g, r};
                    x += n;
                } else {
                    t += {b, g, r};
                    ++x;
                }
            }
        }
    } else if (kind == "word") {
        t = header(2, width, height, 16);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Five bits each for x, y and their sum, with the top bit left clear. For x = 1, y
                // = 2 this is 1024 + 64 + 3 = 0x0443, stored as 0x43, 0x04.
                int w = (x & 31) << 10 | (y & 31) << 5 | ((x + y) & 31);
                t += {char(w & 0xFF), char(w >> 8)};
            }
    } else {
        t = header(1, width, height, 8, 256);
        // The map has 256 entries, so every index byte is in range, even where x * 6 + y wraps: 47
        // * 6 + 35 = 317 is stored as 61.
        for (int e = 0; e < 256; ++e) t += {char(e), char(255 - e), char(e * 7)};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) t += char(x * 6 + y);
    }
    return t;
}

struct BatchRuns : ::testing::Test {
    std::filesystem::path root;

    void SetUp() override
    {
        // A writable array, because mkdtemp puts the real name in place of the X's.
        char pattern[] = "/tmp/pavo-e2e-reliability-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // One level below root, so that stderr.txt, kept in root, does not appear on the drive.
        std::filesystem::create_directory(root / "C");
    }
    void TearDown() override
    {
        // Taking the error code keeps a failed removal from throwing.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::filesystem::path drive_c(const std::string& name = "") const { return root / "C" / name; }

    // pavo with `arguments` (behind `wrapper`, when given), C: at root/C,
    // without the EV680 and TSTAMP the test's own environment may have.
    PavoRun run(const std::vector<std::string>& arguments, std::vector<std::string> environment = {},
                const std::vector<std::string>& wrapper = {})
    {
        environment.insert(environment.begin(), {"EV680", "TSTAMP"});
        return pavo_test::run_pavo(drive_c(), arguments, environment, wrapper);
    }
};

constexpr const char* CANNOT_OPEN = "Can't locate and open picture.......quitting";

// "C:\DIR\...\PIC.TGA" of exactly `length` characters: directories of eight
// letters, a last one to make up the length, the picture in it.
std::string picture_path_of_length(size_t length, std::filesystem::path& host_dir, const std::filesystem::path& c)
{
    std::string dos = "C:";
    host_dir = c;
    const std::string leaf = "\\PIC.TGA";
    // The 9 is a backslash and eight letters; the 2 keeps room for a last directory of at least
    // one letter. For 67 characters, six directories bring "C:" to 56.
    while (dos.size() + leaf.size() + 9 + 2 <= length) {
        dos += "\\DDDDDDDD";
        host_dir /= "DDDDDDDD";
    }
    // For 67 this is 67 - 8 - 56 - 1 = 2, so the last directory is "EE". The subtraction is
    // unsigned: length must be at least 11.
    size_t rest = length - leaf.size() - dos.size() - 1;
    if (rest > 0) {
        std::string last(rest, 'E');
        dos += "\\" + last;
        host_dir /= last;
    }
    return dos + leaf;
}

TEST_F(BatchRuns, PictureNamesUpToTheNameBufferAreConvertedLongerOnesRefused)
{
    struct Case {
        size_t length;
        bool converts;
    } cases[] = {{67, true}, {68, false}, {69, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::filesystem::path host_dir;
        std::string name = picture_path_of_length(c.length, host_dir, drive_c());
        ASSERT_EQ(name.size(), c.length);
        std::filesystem::create_directories(host_dir);
        write_all(host_dir / "PIC.TGA", picture("rgb"));
        PavoRun r = run({name, "M6", "F3"});
        EXPECT_EQ(r.status, c.converts ? 0 : 4) << r.errors;
        EXPECT_EQ(r.output.find(CANNOT_OPEN) == std::string::npos, c.converts) << r.output;
        EXPECT_EQ(std::filesystem::exists(host_dir / "PIC.gif"), c.converts);
        // All three paths begin with this directory, so the picture and its conversion go
        // together.
        std::filesystem::remove_all(drive_c("DDDDDDDD"));
    }
    // 4,096 characters: refused before anything is opened.
    PavoRun r = run({"C:\\" + std::string(4093, 'N'), "M6"});
    EXPECT_EQ(r.status, 4) << r.errors;
    EXPECT_NE(r.output.find(CANNOT_OPEN), std::string::npos) << r.output;
}

TEST_F(BatchRuns, BadPicturesOnTheCommandLineEndWithTheirMessage)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
        // Every case here keeps this default exit status.
        int status = 4;
    } cases[] = {
        {"empty", "", CANNOT_OPEN},
        {"an image type the reader does not know", header(4, 40, 30, 24), CANNOT_OPEN},
        {"a colour-mapped picture of 16-bit indices", header(1, 4, 4, 16, 2) + std::string(70, 1), CANNOT_OPEN},
        {"wider than the row buffer", header(2, 6201, 2, 32), CANNOT_OPEN},
        // A header cut short, or one of no pixels, is refused as any bad header is.
        {"a header cut before its width", header(2, 40, 30, 24).substr(0, 9), CANNOT_OPEN},
        {"a header one byte short", header(2, 40, 30, 24).substr(0, 17), CANNOT_OPEN},
        {"width 0", header(2, 0, 30, 24) + std::string(90, 1), CANNOT_OPEN},
        {"height 0", header(2, 40, 0, 24) + std::string(120, 1), CANNOT_OPEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_all(drive_c("BAD.TGA"), c.bytes);
        PavoRun r = run({"BAD.TGA", "M5", "F2"});
        EXPECT_EQ(r.status, c.status) << r.errors;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        // A refused picture must leave neither an output file nor the work file behind.
        EXPECT_FALSE(std::filesystem::exists(drive_c("BAD.pcx")));
        EXPECT_FALSE(std::filesystem::exists(drive_c("pavo.bak")));
    }
}

TEST_F(BatchRuns, ExtremeBoardVariablesDoNotStopAConversion)
{
    write_all(drive_c("PIC.TGA"), picture("rgb"));
    const std::vector<std::vector<std::string>> environments = {
        {"EV680=" + std::string(100000, 'H'), "TSTAMP=1e-300"},
        {"EV680=X", "TSTAMP=" + std::string(10000, '9')},
        {"EV680=AFFFF PFFFF", "TSTAMP=nan"},
    };
    for (const auto& environment : environments) {
        SCOPED_TRACE(environment[1].substr(0, 20));
        // Without this, the file from the round before would satisfy the check below.
        std::filesystem::remove(drive_c("PIC.gif"));
        // C: the card is used, so the probe reads EV680; Z3: the postage stamp uses TSTAMP.
        PavoRun r = run({"PIC.TGA", "C", "Z3", "M6", "F3"}, environment);
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_TRUE(std::filesystem::exists(drive_c("PIC.gif"))) << r.output << r.errors;
    }
}

// --- valgrind ------------------------------------------------------------------------

bool valgrind_usable()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;   // the sanitizers' own run-time cannot run under valgrind
#else
    return std::system("valgrind --version >/dev/null 2>&1") == 0;
#endif
}

struct ValgrindBatch : BatchRuns, ::testing::WithParamInterface<int> {};

// Every display mode (switch M1..M11), each with the three writers, the
// three chips for the Super VGA modes, and pictures of every kind the reader
// takes: plain and run-length 24-bit, 16-bit, colour-mapped.
TEST_P(ValgrindBatch, ConversionInEveryModeIsClean)
{
    if (!valgrind_usable()) GTEST_SKIP() << "valgrind is not installed (tools/setup.sh installs it), or this is a sanitizer build";
    const int mode = GetParam();
    struct Job {
        const char* kind;
        std::vector<std::string> switches;
        const char* output;
    };
    const Job jobs[] = {
        {"rle", {"F1", "o1", "E1"}, ".pik"},
        {"map", {"F2", "o6", "D5", "E2"}, ".pcx"},
        {"word", {"F3", "p2", "Z3", "E3", "B-2.5"}, ".gif"},
        {"rgb", {"F3", "o4", "Z2", "D10"}, ".gif"},
    };
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.kind);
        const std::string name = std::string("V") + job.kind + ".TGA";
        write_all(drive_c(name), picture(job.kind, 48, 36));
        std::vector<std::string> arguments = {name, "M" + std::to_string(mode)};
        arguments.insert(arguments.end(), job.switches.begin(), job.switches.end());
        PavoRun r = run(arguments, {}, {"valgrind", "-q", "--error-exitcode=99", "--leak-check=no"});
        EXPECT_EQ(r.status, 0) << "valgrind: " << r.errors;
        EXPECT_EQ(r.output.find(CANNOT_OPEN), std::string::npos) << r.output;
        if (job.output) {
            EXPECT_TRUE(std::filesystem::exists(drive_c(std::string("V") + job.kind + job.output)));
        }
        EXPECT_FALSE(std::filesystem::exists(drive_c("pavo.bak")));
    }
}

// The upper bound is excluded, giving modes 1 to 11. Each is a test with its own drive and four
// conversions, 44 in all.
INSTANTIATE_TEST_SUITE_P(Modes, ValgrindBatch, ::testing::Range(1, 12),
                         [](const ::testing::TestParamInfo<int>& info) { return "M" + std::to_string(info.param); });

}  // namespace
