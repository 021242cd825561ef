// Files opened for reading only, read through the block cache: every walk a
// reader makes gives the file's bytes at the places it asked for, and a file
// changed on the host is read as it is now.
#include "machine_fixture.h"

#include "platform/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct DosReadCacheTest : ::testing::Test {
    fs::path root;
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "pavo-cache-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        root = pattern;
        MachineConfig config;
        config.start_directory = root.string();
        fresh_machine(config);
    }
    void TearDown() override { fs::remove_all(root); }
    void write(const char* name, const std::string& content) { std::ofstream(root / name, std::ios::binary) << content; }
};

// Bytes that tell their place, `size` of them.
std::string placed_bytes(size_t size, unsigned salt = 0)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = char(i * 7 + i / 251 + salt);
    return s;
}

std::string read_at(int h, long at, unsigned count)
{
    if (dos_seek(h, at, DOS_SEEK_SET) != at) return "<seek failed>";
    std::string got(count, '\0');
    const int n = dos_read(h, got.data(), count);
    got.resize(n < 0 ? 0 : size_t(n));
    return got;
}

}  // namespace

TEST_F(DosReadCacheTest, EveryWalkOfAPictureGetsTheBytesOfItsRows)
{
    // A 24-bit picture 1000 dots wide: rows of 3000 bytes after an 18-byte
    // header, across several 64 KB blocks, the last row short of a block's end.
    const long header = 18, row = 3000, rows = 70;
    const std::string content = placed_bytes(size_t(header + row * rows));
    write("PIC.TGA", content);
    struct Walk {
        const char* what;
        std::vector<long> rows;
    };
    // Rows a few apart are read with the rows between; rows far apart
    // (a large picture drawn small) each on their own.
    std::vector<Walk> walks{{"forward", {}}, {"backward from the end", {}}, {"every third row, then back", {}},
                            {"every tenth row, then back", {}}, {"pairs far apart from the end", {}}};
    for (long r = 0; r < rows; ++r) walks[0].rows.push_back(r);
    for (long r = rows - 1; r >= 0; --r) walks[1].rows.push_back(r);
    for (long r = 0; r < rows; r += 3) walks[2].rows.push_back(r);
    for (long r = rows - 2; r >= 0; r -= 5) walks[2].rows.push_back(r);
    for (long r = 1; r < rows; r += 10) walks[3].rows.push_back(r);
    for (long r = rows - 3; r >= 0; r -= 10) walks[3].rows.push_back(r);
    for (long r = rows - 2; r >= 0; r -= 9) walks[4].rows.insert(walks[4].rows.end(), {r, r + 1});
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.what);
        // Two passes, each on a new handle after a look at the header, as a
        // reader checks a picture and then reads it.
        for (int pass = 0; pass < 2; ++pass) {
            const int h = dos_open("PIC.TGA", DOS_READ);
            ASSERT_GE(h, 5);
            EXPECT_EQ(read_at(h, 0, unsigned(header)), content.substr(0, size_t(header)));
            for (long r : walk.rows) {
                const long at = header + r * row;
                ASSERT_EQ(read_at(h, at, unsigned(row)), content.substr(size_t(at), size_t(row))) << "row " << r;
                EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_CUR), at + row);
            }
            EXPECT_EQ(dos_seek(h, -1, DOS_SEEK_END), long(content.size()) - 1);
            char last[4];
            EXPECT_EQ(dos_read(h, last, sizeof last), 1) << "one byte left before the end";
            EXPECT_EQ(dos_read(h, last, sizeof last), 0) << "nothing past the end";
            EXPECT_EQ(dos_seek(h, 10, DOS_SEEK_END), long(content.size()) + 10) << "a seek past the end is allowed";
            EXPECT_EQ(dos_read(h, last, sizeof last), 0);
            EXPECT_EQ(dos_seek(h, -long(content.size()) - 11, DOS_SEEK_CUR), -1) << "before the start";
            EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_CUR), long(content.size()) + 10) << "a refused seek moves nothing";
            dos_close(h);
        }
    }
}

TEST_F(DosReadCacheTest, TwoFilesReadSideBySideKeepTheirOwnBytes)
{
    const std::string a = placed_bytes(200'000, 1), b = placed_bytes(150'000, 2);
    write("A.BIN", a);
    write("B.BIN", b);
    const int ha = dos_open("A.BIN", DOS_READ), hb = dos_open("B.BIN", DOS_READ);
    ASSERT_GE(ha, 5);
    ASSERT_GE(hb, 5);
    for (long at : {0L, 70'000L, 140'000L, 65'530L, 0L, 131'070L}) {
        EXPECT_EQ(read_at(ha, at, 100), a.substr(size_t(at), 100)) << at;
        EXPECT_EQ(read_at(hb, at, 100), b.substr(size_t(at), 100)) << at;
    }
    dos_close(ha);
    dos_close(hb);
}

TEST_F(DosReadCacheTest, AFileChangedOnTheHostIsReadAsItIsNow)
{
    const std::string before = placed_bytes(100'000, 3);
    write("PIC.TGA", before);
    int h = dos_open("PIC.TGA", DOS_READ);
    EXPECT_EQ(read_at(h, 0, 50), before.substr(0, 50));
    EXPECT_EQ(read_at(h, 70'000, 50), before.substr(70'000, 50));
    dos_close(h);

    struct Change {
        const char* what;
        std::string content;
    };
    // The same file (the same inode), written again in place: a new size,
    // or the same size with a new time.
    const std::vector<Change> changes{{"shorter", placed_bytes(80'000, 4)}, {"same size", placed_bytes(80'000, 5)}};
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        write("PIC.TGA", change.content);
        struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000 + long(change.content[7]), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (root / "PIC.TGA").c_str(), times, 0), 0);
        h = dos_open("PIC.TGA", DOS_READ);
        EXPECT_EQ(read_at(h, 0, 50), change.content.substr(0, 50));
        EXPECT_EQ(read_at(h, 70'000, 50), change.content.substr(70'000, 50));
        dos_close(h);
    }

    // A file that grows while it is open is read on past its old end.
    h = dos_open("PIC.TGA", DOS_READ);
    EXPECT_EQ(read_at(h, 79'990, 100), changes[1].content.substr(79'990)) << "to the end as it was";
    std::ofstream(root / "PIC.TGA", std::ios::binary | std::ios::app) << "MORE";
    EXPECT_EQ(read_at(h, 79'998, 100), changes[1].content.substr(79'998) + "MORE");
    dos_close(h);
}

TEST_F(DosReadCacheTest, AFileThatIsWrittenTooReadsWhatItsWritesLeft)
{
    // The work file and a created file: writes, seeks and reads in turn,
    // against a model of the bytes and the position, across block ends.
    for (const bool work_file : {true, false}) {
        SCOPED_TRACE(work_file ? "work file" : "created file");
        const int h = work_file ? dos_create_work_file() : dos_create("OUT.BIN");
        ASSERT_GE(h, 5);
        std::string model;
        long at = 0;
        const auto write = [&](const std::string& bytes) {
            ASSERT_EQ(dos_write(h, bytes.data(), unsigned(bytes.size())), int(bytes.size()));
            if (model.size() < size_t(at) + bytes.size()) model.resize(size_t(at) + bytes.size(), '\0');
            model.replace(size_t(at), bytes.size(), bytes);
            at += long(bytes.size());
        };
        const auto seek = [&](long to) { ASSERT_EQ(dos_seek(h, to, DOS_SEEK_SET), to); at = to; };
        const auto read = [&](unsigned count) {
            std::string got(count, '\0');
            const int n = dos_read(h, got.data(), count);
            const size_t expected = std::min<size_t>(count, model.size() - std::min<size_t>(model.size(), size_t(at)));
            ASSERT_EQ(n, int(expected)) << "at " << at;
            EXPECT_EQ(got.substr(0, expected), model.substr(size_t(at), expected)) << "at " << at;
            at += n;
            EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_CUR), at);
        };
        write(placed_bytes(140'000, 6));
        seek(65'000);
        read(2'000);                       // across the first block's end
        write("INSIDE");                   // where the read left off
        seek(66'990);
        read(30);                          // the write seen, through the blocks again
        seek(139'990);
        read(50);                          // to the end
        write(placed_bytes(70'000, 7));    // past the old end
        seek(130'000);
        read(20'000);
        seek(100);
        EXPECT_EQ(dos_write(h, "", 0), 0) << "a write of no bytes sets the end";
        model.resize(100);
        EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_END), 100);
        at = 100;
        seek(40);
        read(100);
        EXPECT_EQ(dos_close(h), 0);
        if (!work_file) {
            std::ifstream in(root / "OUT.BIN", std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), model);
        }
    }
}
