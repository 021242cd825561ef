// DOS files, names and find first/next on drives mapped to temporary host
// directories.
#include "machine_fixture.h"
#include "photo_fixtures.h"

#include "platform/dos.h"
#include "platform/cleanup.h"
#include "platform/drives.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives a new empty directory under the host's temporary directory. The caller owns it and has to
// remove it.
std::string make_temp_dir()
{
    std::string pattern = (fs::temp_directory_path() / "pavo-dos-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's in the string itself, so the string returned
    // below is the real path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// Writes straight to the host, past the DOS layer, and replaces what the file held. The stream is
// a temporary that closes at the end of the statement, so the bytes are there for the next DOS
// call.
void write_host_file(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// A file that cannot be opened gives an empty string here, so a test that must tell a missing file
// from an empty one checks for existence as well.
std::string read_host_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads through the DOS layer and gives the marker text "<cannot open>" when the open fails, so
// that a table of cases can expect a refusal as it expects contents.
std::string read_dos_file(const char* path)
{
    int h = dos_open(path, DOS_READ);
    if (h < 0) return "<cannot open>";
    std::string text;
    char buffer[64];
    // The small buffer makes longer files take several reads. A failed read ends the loop as the
    // end of the file does, and the text is then simply shorter.
    for (int n; (n = dos_read(h, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    dos_close(h);
    return text;
}

// Collects names in the order the search gives them, so the comparisons also test the sorting. A
// search that finds nothing gives an empty list.
std::vector<std::string> find_all(const char* pattern, uint8_t attributes = 0)
{
    std::vector<std::string> names;
    DosFindData found;
    for (int r = dos_find_first(pattern, attributes, found); r == 0; r = dos_find_next(found)) names.push_back(found.name);
    return names;
}

MachineConfig drive_c_at(const std::string& root)
{
    MachineConfig config;
    config.start_directory = root;
    return config;
}

// Drive C: on a fresh temporary directory with a few host files in it.
struct DosDriveTest : ::testing::Test {
    fs::path root;
    void SetUp() override
    {
        // The directory has to exist before the machine starts, because the boot takes it as the
        // start directory.
        root = make_temp_dir();
        fresh_machine(drive_c_at(root));
    }
    void TearDown() override { fs::remove_all(root); }
    void host_files(std::initializer_list<const char*> names)
    {
        // Each file contains its own host name. Reading through an alias therefore shows which
        // host file the alias stands for.
        for (const char* n : names) write_host_file(root / n, n);
    }
};

}  // namespace

TEST_F(DosDriveTest, HostNamesAreShownAsCapitalEightThreeNamesOrAliases)
{
    // The names cover the ways a host name fails to fit. "a.b.c" keeps its last dot alone and
    // becomes AB~1.C, "x.tiff" has its extension cut to three letters, and the two UTF-8 bytes of
    // the accented letter turn into two underscores. A space sorts before an underscore, so
    // "holiday photo 2.tga" gets HOLIDA~1 and "holiday_photo.tga" gets HOLIDA~2.
    host_files({"photo.tga", "README", "Mixed.Pcx", "holiday_photo.tga", "holiday photo 2.tga", "a.b.c",
                "verylongname.gif", "x.tiff", "caf\xc3\xa9.tga", ".hidden"});
    fs::create_directory(root / "My Pictures");
    fs::create_directory(root / "Scans");
    EXPECT_EQ(find_all("*.*"), (std::vector<std::string>{"AB~1.C", "CAF__~1.TGA", "HOLIDA~1.TGA", "HOLIDA~2.TGA",
                                                          "MIXED.PCX", "PHOTO.TGA", "README", "VERYLO~1.GIF", "X~1.TIF"}))
        << "plain files only, sorted, no hidden host files";
    // A pattern that ends in a dot asks for an empty extension, which here fits README and both
    // directories. The space in "My Pictures" is dropped before the stem is cut to six characters.
    EXPECT_EQ(find_all("*.", DOS_ATTR_DIRECTORY), (std::vector<std::string>{"MYPICT~1", "README", "SCANS"}));
}

TEST_F(DosDriveTest, AliasesAndAnyCaseOpenTheHostFile)
{
    host_files({"photo.tga", "holiday_photo.tga", "holiday photo 2.tga", "verylongname.gif"});
    fs::create_directory(root / "Pics");
    write_host_file(root / "Pics" / "Inner.tga", "inner");
    // The content names the host file expected, so the two HOLIDA aliases prove their numbering
    // and not just that something opens.
    struct Case {
        const char* dos_path;
        const char* content;
    } cases[] = {
        {"PHOTO.TGA", "photo.tga"},
        {"photo.tga", "photo.tga"},
        {"Photo.Tga", "photo.tga"},
        {"C:\\PHOTO.TGA", "photo.tga"},
        {"c:/photo.tga", "photo.tga"},
        {"\\PHOTO.TGA", "photo.tga"},
        {"HOLIDA~1.TGA", "holiday photo 2.tga"},
        {"holida~2.tga", "holiday_photo.tga"},
        {"VERYLO~1.GIF", "verylongname.gif"},
        {"verylongname.GIF", "verylongname.gif"},   // the whole host name, in any case
        {"C:\\PICS\\INNER.TGA", "inner"},
        {"pics/inner.TGA", "inner"},
        {"PICS\\.\\..\\PICS\\INNER.TGA", "inner"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_dos_file(c.dos_path), c.content) << c.dos_path;
    EXPECT_EQ(dos_open("PHOTO2.TGA", DOS_READ), -1);
    EXPECT_EQ(dos_open("PICS", DOS_READ), -1) << "a directory is not a file";
    // A plain file in the place of a directory has to fail the path.
    EXPECT_EQ(dos_open("PHOTO.TGA\\X", DOS_READ), -1);
}

// Only a picture's open makes a TARGA of a photo: a data file that happens to
// start like a PNG or a JPEG (a damaged parameter file, a help page) reads as
// the bytes it holds, so its own reader can refuse it.
TEST_F(DosDriveTest, APhotoReadsAsATargaOnlyWhereAPictureIsOpened)
{
    // The picture is 4 pixels wide and 3 high, the two numbers looked for in the TARGA header
    // below.
    const std::string png = encode_png(PngPicture{4, 3, 2, 8, false, std::vector<uint32_t>(4 * 3 * 3, 200), {}, {}, {}, {}});
    write_host_file(root / "PAVO.PRM", png);
    write_host_file(root / "SNAP.PNG", png);
    EXPECT_EQ(read_dos_file("PAVO.PRM"), png);
    EXPECT_EQ(read_dos_file("SNAP.PNG"), png);

    const int h = dos_open_picture("SNAP.PNG");
    ASSERT_GE(h, 0);
    uint8_t header[18] = {};
    ASSERT_EQ(dos_read(h, header, sizeof header), 18);
    EXPECT_EQ(header[2], 2) << "an uncompressed true-colour TARGA";
    // A TARGA header holds width and height as words, low byte first, at offsets 12 and 14, and
    // the bits a pixel at offset 16.
    EXPECT_EQ(header[12] | header[13] << 8, 4);
    EXPECT_EQ(header[14] | header[15] << 8, 3);
    EXPECT_EQ(header[16], 24);
    dos_close(h);

    write_host_file(root / "PLAIN.TGA", "not a photo");
    const int plain = dos_open_picture("PLAIN.TGA");
    ASSERT_GE(plain, 0);
    char text[16] = {};
    // The buffer has 16 bytes and the text 11, so a count of 11 shows that nothing was put before
    // or after the file's own bytes.
    EXPECT_EQ(dos_read(plain, text, sizeof text), 11) << "any other file reads as it is";
    dos_close(plain);
}

TEST_F(DosDriveTest, AliasesStayWithTheirFilesWhenTheDirectoryChanges)
{
    host_files({"holiday_photo.tga"});
    // This search hands out the first alias before the second file exists. Without it both files
    // would be numbered together, in name order.
    EXPECT_EQ(find_all("*.TGA"), (std::vector<std::string>{"HOLIDA~1.TGA"}));
    host_files({"holiday aaa.tga"});   // sorts first, but the old alias is kept
    EXPECT_EQ(find_all("*.TGA"), (std::vector<std::string>{"HOLIDA~1.TGA", "HOLIDA~2.TGA"}));
    EXPECT_EQ(read_dos_file("HOLIDA~1.TGA"), "holiday_photo.tga");
    EXPECT_EQ(read_dos_file("HOLIDA~2.TGA"), "holiday aaa.tga");
}

TEST_F(DosDriveTest, HostNamesDifferingOnlyInCaseGetDistinctNames)
{
    // This needs a host file system that tells capitals from small letters. The name already in
    // capitals keeps its form, and the other gets an alias although it would fit in eight and
    // three.
    host_files({"photo.tga", "PHOTO.TGA"});
    EXPECT_EQ(find_all("*.*"), (std::vector<std::string>{"PHOTO.TGA", "PHOTO~1.TGA"}));
    EXPECT_EQ(read_dos_file("PHOTO.TGA"), "PHOTO.TGA");
    EXPECT_EQ(read_dos_file("PHOTO~1.TGA"), "photo.tga");
}

TEST_F(DosDriveTest, WildcardsMatchTheEightThreeFieldsAsDosDoes)
{
    host_files({"A.TGA", "B.tga", "PIC1.WIN", "PIC22.WIN", "NOEXT", "PIC.TG", "SHOT.PIX"});
    fs::create_directory(root / "SUB");
    fs::create_directory(root / "SUB" / "DEEP.DIR");
    write_host_file(root / "SUB" / "IN.TGA", "");
    struct Case {
        const char* pattern;
        uint8_t attributes;
        std::vector<std::string> names;
    } cases[] = {
        {"*.TGA", 0, {"A.TGA", "B.TGA"}},
        {"*.tga", 0, {"A.TGA", "B.TGA"}},
        {"*.*", 0, {"A.TGA", "B.TGA", "NOEXT", "PIC.TG", "PIC1.WIN", "PIC22.WIN", "SHOT.PIX"}},
        {"*", 0, {"NOEXT"}},
        {"PIC?.WIN", 0, {"PIC1.WIN"}},
        {"PIC??.*", 0, {"PIC.TG", "PIC1.WIN", "PIC22.WIN"}},
        {"*.TG?", 0, {"A.TGA", "B.TGA", "PIC.TG"}},
        {"*.PIX", 0, {"SHOT.PIX"}},
        {"*.VST", 0, {}},
        {"*.*", DOS_ATTR_DIRECTORY, {"A.TGA", "B.TGA", "NOEXT", "PIC.TG", "PIC1.WIN", "PIC22.WIN", "SHOT.PIX", "SUB"}},
        {"SUB\\*.*", 0, {"IN.TGA"}},
        {"c:\\sub\\*.*", DOS_ATTR_DIRECTORY, {".", "..", "DEEP.DIR", "IN.TGA"}},
        {"SUB/*.DIR", DOS_ATTR_DIRECTORY, {"DEEP.DIR"}},
        {"SUB\\", DOS_ATTR_DIRECTORY, {}},
        {"MISSING\\*.*", DOS_ATTR_DIRECTORY, {}},
        {"*.*", DOS_ATTR_VOLUME, {"A.TGA", "B.TGA", "NOEXT", "PIC.TG", "PIC1.WIN", "PIC22.WIN", "SHOT.PIX"}},
    };
    for (const Case& c : cases) EXPECT_EQ(find_all(c.pattern, c.attributes), c.names) << c.pattern;
}

TEST_F(DosDriveTest, FindReportsAttributesSizeAndDate)
{
    write_host_file(root / "SIX.TGA", "123456");
    fs::create_directory(root / "DIR");
    DosFindData found;
    ASSERT_EQ(dos_find_first("*.*", DOS_ATTR_DIRECTORY, found), 0);
    EXPECT_STREQ(found.name, "DIR");
    // A directory must have exactly this attribute. For the file below just the directory bit is
    // tested, so other bits may be set.
    EXPECT_EQ(found.attributes, DOS_ATTR_DIRECTORY);
    ASSERT_EQ(dos_find_next(found), 0);
    EXPECT_STREQ(found.name, "SIX.TGA");
    EXPECT_EQ(found.attributes & DOS_ATTR_DIRECTORY, 0);
    EXPECT_EQ(found.size, 6u);
    // The year sits above the low nine bits, which hold month and day. A file made in 2024 gives
    // 44, and the bound here is 40.
    EXPECT_GE(found.date >> 9, 2020 - 1980) << "years since 1980";
    EXPECT_EQ(dos_find_next(found), -1);
    // Asking again after the end must give the end again, not restart the search.
    EXPECT_EQ(dos_find_next(found), -1);
}

TEST_F(DosDriveTest, TwoSearchesRunSideBySide)
{
    host_files({"A.TGA", "B.TGA", "C.WIN", "D.WIN"});
    DosFindData tga, win;
    ASSERT_EQ(dos_find_first("*.TGA", 0, tga), 0);
    ASSERT_EQ(dos_find_first("*.WIN", 0, win), 0);
    // The second search has started by now. If the two shared one position, this call would go on
    // among the .WIN files.
    ASSERT_EQ(dos_find_next(tga), 0);
    EXPECT_STREQ(tga.name, "B.TGA");
    ASSERT_EQ(dos_find_next(win), 0);
    EXPECT_STREQ(win.name, "D.WIN");
}

TEST_F(DosDriveTest, ProbeFileIsCreatedWrittenReadAndDeleted)
{
    int h = dos_create("C:\\pavotest.xxx");
    ASSERT_GE(h, 5) << "handles 0..4 are the standard devices";
    EXPECT_LT(h, 20);
    EXPECT_EQ(dos_write(h, "probe", 5), 5);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(dos_close(h), -1) << "closing a closed handle is harmless";
    EXPECT_TRUE(fs::exists(root / "pavotest.xxx")) << "the program's own case is kept";
    EXPECT_EQ(read_dos_file("PAVOTEST.XXX"), "probe");
    EXPECT_EQ(dos_delete("PAVOTEST.XXX"), 0);
    EXPECT_FALSE(fs::exists(root / "pavotest.xxx"));
    EXPECT_EQ(dos_delete("pavotest.xxx"), -1);
    EXPECT_EQ(dos_open("pavotest.xxx", DOS_READ), -1);

    int mixed = dos_create("Out.Gif");
    dos_close(mixed);
    EXPECT_TRUE(fs::exists(root / "Out.Gif"));
    // The case of the extension does not count when looking for the file to replace, so the host
    // file keeps the spelling of its first creation.
    int again = dos_create("Out.GIF");   // the same stem: truncates the same host file
    dos_close(again);
    EXPECT_TRUE(fs::exists(root / "Out.Gif"));
    EXPECT_FALSE(fs::exists(root / "Out.GIF"));
    // A stem in another case is another file: the output of another picture,
    // or a file that only looks alike. It is left, and the create makes its own.
    EXPECT_TRUE(dos_create_replaces("Out.gif"));
    // Capitals in the stem make this a different file for a create, although an open would accept
    // either case.
    EXPECT_FALSE(dos_create_replaces("OUT.GIF"));
    int other = dos_create("OUT.GIF");
    ASSERT_GE(other, 0);
    EXPECT_EQ(dos_write(other, "x", 1), 1);
    dos_close(other);
    // One byte went to the new file and none to the old one, so the sizes tell which of the two
    // was written.
    EXPECT_EQ(fs::file_size(root / "Out.Gif"), 0u);
    EXPECT_EQ(fs::file_size(root / "OUT.GIF"), 1u);
    EXPECT_TRUE(dos_create_replaces("OUT.GIF"));
}

TEST_F(DosDriveTest, ReadingSeekingAndWritingAFileKeepTheirBytesAndPositions)
{
    // Longer than two of the read cache's blocks, every byte telling its place.
    std::string content(150'000, '\0');
    // The factor 7 gives 256 different bytes in a run of 256, and i / 256 shifts each following
    // run by one: position 0 holds 0 and position 256 holds 1. Data taken from a neighbouring
    // place or block would show.
    for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7 + i / 256);
    write_host_file(root / "BIG.BIN", content);
    const int h = dos_open("BIG.BIN", DOS_READ);
    ASSERT_GE(h, 5);
    std::vector<char> buffer(80'000);
    long at = 0;
    // `ask_position` false reads on without a seek between.
    auto read_and_check = [&](unsigned count, const char* what, bool ask_position = true) {
        SCOPED_TRACE(what);
        const int n = dos_read(h, buffer.data(), count);
        // A read near the end gives the bytes that are left, so the expected count is cut to them.
        const size_t expected = std::min<size_t>(count, content.size() - size_t(at));
        ASSERT_EQ(n, int(expected));
        EXPECT_EQ(std::string(buffer.data(), expected), content.substr(size_t(at), expected));
        at += n;
        if (ask_position) {
            EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_CUR), at) << "the handle's position is the bytes given out";
        }
    };
    read_and_check(1, "one byte", false);
    read_and_check(3072, "a row pair", false);
    read_and_check(70'000, "more than a block, across its end");
    read_and_check(5, "a few");
    // The reads so far took 1 + 3072 + 70000 + 5 = 73078 bytes, so ten back is 73068. A position
    // that counted bytes read ahead would land elsewhere.
    at = dos_seek(h, -10, DOS_SEEK_CUR);
    EXPECT_EQ(at, 1 + 3072 + 70'000 + 5 - 10);
    read_and_check(20, "after a seek back");
    at = dos_seek(h, 100, DOS_SEEK_SET);
    read_and_check(3, "after a seek from the start");
    EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_END), long(content.size()));
    at = long(content.size());
    // At the end a read gives 0, which is no error; -1 is kept for failures.
    EXPECT_EQ(dos_read(h, buffer.data(), 10), 0) << "nothing past the end";

    // A file changed through another handle is changed whole: this handle
    // goes on reading the file it opened, a new open sees the changed one.
    at = dos_seek(h, 1000, DOS_SEEK_SET);
    // This leaves the handle at 1010, exactly where the other handle writes next.
    read_and_check(10, "before the write", false);
    const int w = dos_open("BIG.BIN", DOS_READ_WRITE);
    ASSERT_GE(w, 5);
    EXPECT_EQ(dos_seek(w, 1010, DOS_SEEK_SET), 1010);
    EXPECT_EQ(dos_write(w, "NEW", 3), 3);
    EXPECT_EQ(read_host_file(root / "BIG.BIN"), content) << "nothing changes before the close";
    EXPECT_EQ(dos_close(w), 0);
    // Reads bytes 1010 to 1019, which the close has just changed on the host. The expected text is
    // still the old one, because the content string is not updated until the end of the test.
    read_and_check(10, "after the write", false);
    EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_CUR), at);
    dos_close(h);
    content.replace(1010, 3, "NEW");
    EXPECT_EQ(read_host_file(root / "BIG.BIN"), content);
}

TEST_F(DosDriveTest, HandleRulesFollowDos)
{
    host_files({"DATA.BIN"});
    fs::create_directory(root / "DIR");
    EXPECT_EQ(dos_create_new("DATA.BIN"), -1) << "create-new refuses an existing file";
    int n = dos_create_new("NEW.BIN");
    ASSERT_GE(n, 0);
    EXPECT_EQ(dos_write(n, "0123456789", 10), 10);
    EXPECT_EQ(dos_seek(n, 2, DOS_SEEK_SET), 2);
    char two[2];
    EXPECT_EQ(dos_read(n, two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "23");
    // The file has ten bytes, so one back from the end is 9, and three back from there is 6.
    EXPECT_EQ(dos_seek(n, -1, DOS_SEEK_END), 9);
    EXPECT_EQ(dos_seek(n, -3, DOS_SEEK_CUR), 6);
    // Twenty back from 6 would lie before the start. The seek is refused, and the next one counts
    // from the start so as not to depend on where this left the position.
    EXPECT_EQ(dos_seek(n, -20, DOS_SEEK_CUR), -1);
    EXPECT_EQ(dos_seek(n, 4, DOS_SEEK_SET), 4);
    EXPECT_EQ(dos_write(n, "", 0), 0) << "a write of no bytes sets the end of the file";
    // The empty write at position 4 cut the ten bytes down to four.
    EXPECT_EQ(dos_seek(n, 0, DOS_SEEK_END), 4);
    dos_close(n);

    int r = dos_open("DATA.BIN", DOS_READ);
    // A handle opened for reading refuses writes, and the one opened for writing below refuses
    // reads.
    EXPECT_EQ(dos_write(r, "x", 1), -1);
    dos_close(r);
    int w = dos_open("DATA.BIN", DOS_WRITE);
    char c;
    EXPECT_EQ(dos_read(w, &c, 1), -1);
    dos_close(w);
    // 42 lies outside the table of 20 handles and -1 is what a failed open gives, so both must be
    // refused without a look into the table.
    EXPECT_EQ(dos_read(42, &c, 1), -1);
    EXPECT_EQ(dos_close(-1), -1);

    // The names fail for different reasons: wildcards, characters DOS forbids, a leading dot, an
    // existing directory, a missing directory, a path above the root and a drive that is not
    // there.
    for (const char* bad : {"PI*C.TGA", "A?.TGA", "A<B.TGA", "A|B.TGA", ".HIDDEN", "DIR", "NOPE\\X.TGA", "..\\ABOVE.TGA", "Q:\\X.TGA", ""})
        EXPECT_EQ(dos_create(bad), -1) << bad;
}

TEST_F(DosDriveTest, HandlesRunOutAtTheTableSizeAndComeBack)
{
    host_files({"F"});
    std::vector<int> open;
    // Opens the same file until the table refuses, so the count is the number of handles a program
    // can have.
    for (int h; (h = dos_open("F", DOS_READ)) >= 0;) open.push_back(h);
    EXPECT_EQ(open.size(), 15u) << "20 handles less the five standard ones";
    dos_close(open[3]);
    EXPECT_EQ(dos_open("F", DOS_READ), open[3]) << "the lowest free handle is reused";
    // The handles are still open here. The new machine has to hand out 5 again, the first one
    // after the standard devices.
    fresh_machine(drive_c_at(root));
    EXPECT_EQ(dos_open("F", DOS_READ), 5) << "a boot closes every file";
}

TEST_F(DosDriveTest, RenameStaysOnItsDrive)
{
    host_files({"OLD.TGA", "TAKEN.TGA"});
    fs::create_directory(root / "SUB");
    // A rename onto an existing name is refused. The next line then needs OLD.TGA still in its
    // place.
    EXPECT_EQ(dos_rename("old.tga", "TAKEN.TGA"), -1);
    EXPECT_EQ(dos_rename("OLD.TGA", "SUB\\New.tga"), 0);
    // The content was the old name, so this shows that the file itself moved. The host file takes
    // the capitals and small letters given in the rename.
    EXPECT_EQ(read_dos_file("SUB\\NEW.TGA"), "OLD.TGA");
    EXPECT_TRUE(fs::exists(root / "SUB" / "New.tga"));
    EXPECT_EQ(dos_rename("MISSING.TGA", "X.TGA"), -1);
}

TEST_F(DosDriveTest, DotDotNeverLeavesTheDrive)
{
    fs::create_directory(root / "PICS");
    write_host_file(root / "TOP.TGA", "top");
    // The file really exists beside the root, so a path that got out would read it. A refusal can
    // then not come from a file that is merely missing.
    write_host_file(root.parent_path() / "outside.tga", "outside");
    struct Case {
        const char* path;
        bool opens;
    } cases[] = {
        {"..\\outside.tga", false},
        {"C:\\..\\outside.tga", false},
        {"PICS\\..\\..\\outside.tga", false},
        {"/../outside.tga", false},
        {"PICS\\..\\TOP.TGA", true},
        {"C:\\PICS\\..\\TOP.TGA", true},
    };
    for (const Case& c : cases) EXPECT_EQ(read_dos_file(c.path) == "<cannot open>", !c.opens) << c.path;
    // From inside PICS one step up is still on the drive and a second one is not, so the limit is
    // the root and not the current directory.
    EXPECT_EQ(dos_change_directory("PICS"), 0);
    EXPECT_EQ(read_dos_file("..\\TOP.TGA"), "top");
    EXPECT_EQ(read_dos_file("..\\..\\outside.tga"), "<cannot open>");
    EXPECT_EQ(dos_host_path("..\\..\\x"), "");
    // TearDown removes the root alone, and this file lies outside it.
    fs::remove(root.parent_path() / "outside.tga");
}

TEST_F(DosDriveTest, FullDiskCutsWritesShortAndFreedBytesComeBack)
{
    // Drive numbers count from A: as 0, so 2 is C:. Ten bytes are less than the sixteen written
    // next.
    dos_set_disk_free(2, 10);
    int h = dos_create("BIG.DAT");
    EXPECT_EQ(dos_write(h, "0123456789abcdef", 16), 10) << "a short write, as DOS gives on a full disk";
    EXPECT_EQ(dos_write(h, "x", 1), 0);
    EXPECT_EQ(dos_disk_free(2), 0);
    EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_SET), 0);
    EXPECT_EQ(dos_write(h, "ABCDE", 5), 5) << "overwriting takes no room";
    // Once a write has come up short the close fails, even though the later overwrite succeeded. A
    // program that ignores the count of a write still learns of it here.
    EXPECT_EQ(dos_close(h), -1) << "a file that did not fit is not written";
    EXPECT_FALSE(fs::exists(root / "BIG.DAT"));
    EXPECT_EQ(dos_disk_free(2), 10) << "the bytes of the discarded file come back";
    int t = dos_create("T.DAT");
    EXPECT_EQ(dos_write(t, "123456", 6), 6);
    EXPECT_EQ(dos_close(t), 0);
    EXPECT_EQ(dos_disk_free(2), 4);
    // The old T.DAT holds 6 of the 10 bytes. With 3 in its place 7 are free, and after the delete
    // all 10.
    t = dos_create("T.DAT");
    EXPECT_EQ(dos_write(t, "abc", 3), 3);
    EXPECT_EQ(dos_close(t), 0);
    EXPECT_EQ(dos_disk_free(2), 7) << "the replaced file's bytes come back";
    EXPECT_EQ(dos_delete("T.DAT"), 0);
    EXPECT_EQ(dos_disk_free(2), 10);
}

TEST(DosDiskFree, BudgetTextIsParsedOrRefused)
{
    std::vector<std::pair<int, int64_t>> budgets;
    std::string error;
    // The drive letter becomes its number in either case, C as 2 and a as 0, and the pairs keep
    // the order of the text. A budget of 0 is allowed.
    EXPECT_TRUE(parse_disk_free("C=100000;a=0", budgets, error));
    EXPECT_EQ(budgets, (std::vector<std::pair<int, int64_t>>{{2, 100000}, {0, 0}}));
    // Refused are a missing equals sign, a missing number, a word, a negative number, a digit as
    // drive, and a drive named twice. The error names the variable, so that the user knows what to
    // correct.
    for (const char* bad : {"C", "C=", "C=lots", "C=-1", "1=5", "C=5;C=6"}) {
        EXPECT_FALSE(parse_disk_free(bad, budgets, error)) << bad;
        EXPECT_NE(error.find("PAVO_DISK_FREE"), std::string::npos) << error;
    }
}

TEST(DosDiskFree, EnvironmentBudgetAppliesAtBoot)
{
    std::string root = make_temp_dir();
    setenv("PAVO_DISK_FREE", "C=3", 1);
    fresh_machine(drive_c_at(root));
    // The variable is read at the boot, so the budget of 3 still cuts the write below. Removing it
    // at once keeps it from the next boot, which must come up without a limit.
    unsetenv("PAVO_DISK_FREE");
    int h = dos_create("F.DAT");
    EXPECT_EQ(dos_write(h, "12345", 5), 3);
    dos_close(h);
    fresh_machine(drive_c_at(root));
    EXPECT_EQ(dos_disk_free(2), DISK_FREE_UNLIMITED);
    fs::remove_all(root);
}

// --- files reach the user whole ---------------------------------------------------

namespace {

// The names in the host directory, hidden ones too.
std::vector<std::string> host_names(const fs::path& dir)
{
    // The host lists a directory in no fixed order, so the names are sorted before they are
    // compared. Since hidden names are kept, a temporary file beside the output would show.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST_F(DosDriveTest, ANewFileAppearsUnderItsNameOnlyWhenClosedComplete)
{
    // The result is what the name holds afterwards, with nullptr for no file at all. The twelve
    // bytes written do not fit in a room of 5, so that case has to keep the old file.
    struct Case {
        const char* what;
        const char* old;   // the file the name had, or nullptr
        int64_t room;
        bool discard;
        const char* result;
    } cases[] = {
        {"closed complete", "old", DISK_FREE_UNLIMITED, false, "new contents"},
        {"closed complete, a new name", nullptr, DISK_FREE_UNLIMITED, false, "new contents"},
        {"cut short by a full disk", "old", 5, false, "old"},
        {"discarded by the program", "old", DISK_FREE_UNLIMITED, true, "old"},
        {"discarded, a new name", nullptr, DISK_FREE_UNLIMITED, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(root / "OUT.GIF");
        if (c.old) write_host_file(root / "OUT.GIF", c.old);
        // Taken after the old file is in place, so an equal list below means that the create and
        // the write added no name and removed none.
        const std::vector<std::string> before = host_names(root);
        dos_set_disk_free(2, c.room);
        const int h = dos_create("OUT.GIF");
        ASSERT_GE(h, 5);
        dos_write(h, "new contents", 12);
        // The file being written has no name at all, so that no way of
        // ending the run (SIGKILL too) can leave any of it behind.
        EXPECT_EQ(host_names(root), before) << "nothing changes before the close";
        if (c.old) { EXPECT_EQ(read_host_file(root / "OUT.GIF"), c.old); }
        const int closed = c.discard ? dos_discard(h) : dos_close(h);
        // The close fails in the one case with limited room. A discard reports success, since
        // dropping the file is what was asked for.
        EXPECT_EQ(closed, c.discard || c.room == DISK_FREE_UNLIMITED ? 0 : -1);
        if (c.result) {
            EXPECT_EQ(read_host_file(root / "OUT.GIF"), c.result);
            EXPECT_EQ(host_names(root), std::vector<std::string>{"OUT.GIF"});
        } else {
            EXPECT_TRUE(host_names(root).empty());
        }
    }
}

TEST_F(DosDriveTest, AnAliasNameNeverReplacesTheLongNamedFileBehindIt)
{
    write_host_file(root / "holiday notes.gif", "notes");
    DosFindData found;
    ASSERT_EQ(dos_find_first("*.GIF", 0, found), 0);
    EXPECT_STREQ(found.name, "HOLIDA~1.GIF");
    // Creating under the alias would destroy a file whose real name the program has not given, so
    // it is refused, while the same alias opens for reading.
    EXPECT_EQ(dos_create("HOLIDA~1.GIF"), -1);
    const int r = dos_open("HOLIDA~1.GIF", DOS_READ);
    EXPECT_GE(r, 5) << "reading it through the alias is fine";
    dos_close(r);
    EXPECT_EQ(read_host_file(root / "holiday notes.gif"), "notes");
    const int h = dos_create("holiday notes.gif");   // its own name, in any case
    ASSERT_GE(h, 5);
    dos_write(h, "new", 3);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(read_host_file(root / "holiday notes.gif"), "new");
}

TEST_F(DosDriveTest, TheWorkFileHasNoNameAndItsRoomComesBackAtTheClose)
{
    const fs::path tmp = make_temp_dir();
    // Points temporary files at an empty directory for this one create, so that anything left
    // there with a name would be seen.
    setenv("TMPDIR", tmp.c_str(), 1);
    dos_set_disk_free(2, 100);
    const int h = dos_create_work_file();
    unsetenv("TMPDIR");
    ASSERT_GE(h, 5);
    EXPECT_TRUE(fs::is_empty(tmp)) << "neither the file nor its directory has a name";
    EXPECT_EQ(dos_write(h, std::string(150, 'w').data(), 150), 100) << "charged to the current drive";
    EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_SET), 0);
    char first[4] = {};
    EXPECT_EQ(dos_read(h, first, 3), 3);
    EXPECT_STREQ(first, "www");
    // The write was cut short here too, yet the close succeeds, unlike the close of a named file
    // on a full disk. There is no output to hold back, and the room is given back at the same
    // time.
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(dos_disk_free(2), 100);
    EXPECT_TRUE(host_names(root).empty());
    fs::remove_all(tmp);
}

TEST_F(DosDriveTest, EverySignalThatEndsARunWhileAFileIsWrittenLeavesTheOldFileAlone)
{
    // Each signal whose default ends the process, SIGKILL (which no handler
    // sees) and the signals of a crash, raised at two points: while the file
    // is written, and in the middle of a file opened to be changed.
    const int ending[] = {SIGINT,  SIGTERM, SIGHUP,   SIGUSR1, SIGUSR2,  SIGPIPE,  SIGALRM,
                          SIGVTALRM, SIGPROF, SIGIO, SIGPWR,  SIGSTKFLT, SIGRTMIN, SIGRTMAX};
    const int crashing[] = {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ};
    // The flag chooses what the parent expects: an exit with 128 + the signal's number, such as
    // 143 for SIGTERM (15), or death by the signal itself.
    std::vector<std::pair<int, bool>> cases;   // signal, a crash (ends by the signal itself)
    for (int n : ending) cases.push_back({n, false});
    for (int n : crashing) cases.push_back({n, true});
    // SIGKILL cannot be caught, so it goes with the signals that end the process themselves.
    cases.push_back({SIGKILL, true});
    for (const auto& [number, crash] : cases) {
        for (bool change_in_place : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(number)) + (change_in_place ? ", a file changed in place" : ", a new file"));
            // Every round starts from an empty root with the old file alone, so leftovers of one
            // signal cannot be blamed on the next.
            std::filesystem::remove_all(root);
            std::filesystem::create_directories(root);
            write_host_file(root / "OUT.PIK", "old");
            // The signal has to end a process, so a child takes it. The handlers are installed in
            // the child as well, which leaves those of the test program alone.
            const pid_t child = fork();
            if (child == 0) {
                const rlimit no_core{0, 0};
                // A size limit of zero keeps the crashing signals from writing core files.
                setrlimit(RLIMIT_CORE, &no_core);
                cleanup_install_signal_handlers();
                const int h = change_in_place ? dos_open("OUT.PIK", DOS_READ_WRITE) : dos_create("OUT.PIK");
                dos_write(h, "half a fi", 9);
                raise(number);
                // Reached when the signal did not end the child. The status 99 matches none of
                // those expected, and _exit leaves without running the test program's own exit
                // code in the child.
                _exit(99);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            if (crash) {
                ASSERT_TRUE(WIFSIGNALED(status)) << status;
                EXPECT_EQ(WTERMSIG(status), number);
            } else {
                ASSERT_TRUE(WIFEXITED(status)) << status;
                EXPECT_EQ(WEXITSTATUS(status), 128 + number);
            }
            // Seen from the parent after the child is gone: the old name alone, with its old
            // bytes, both for a new file and for one opened to be changed.
            EXPECT_EQ(host_names(root), std::vector<std::string>{"OUT.PIK"});
            EXPECT_EQ(read_host_file(root / "OUT.PIK"), "old");
        }
    }
}

TEST_F(DosDriveTest, OnceTheRunsFileHasItsNameSignalsWaitToTheEnd)
{
    const pid_t child = fork();
    if (child == 0) {
        cleanup_install_signal_handlers();
        // Must come before the create, as it marks the next file as the one that completes the
        // run. Without it the SIGTERM below would end the child with 143, as in the test above.
        dos_run_ends_with_next_file();
        const int h = dos_create("OUT.GIF");
        dos_write(h, "whole", 5);
        // A status of its own separates a failed close from a signal that got through.
        if (dos_close(h) != 0) _exit(98);
        raise(SIGTERM);
        raise(SIGUSR1);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the file is whole: the run ends as a success";
    EXPECT_EQ(read_host_file(root / "OUT.GIF"), "whole");
}

TEST_F(DosDriveTest, ManyNamesOfOneStemNumberOnPastTheNamesAlreadyTaken)
{
    // Real 8.3 names keep theirs; the aliases of one stem (the first six
    // alias characters and the extension) count up past them, in host
    // name order, and from ten on the stem gives up a character.
    host_files({"HOLIDA~3.TGA", "HOLID~11.TGA", "holiday photo 01.gif", "holidays in rome.tga"});
    // The leading zero makes the order of the names the order of the numbers, which the expected
    // aliases rely on.
    for (int i = 1; i <= 12; ++i) {
        const std::string name = "holiday photo " + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".tga";
        write_host_file(root / name, name);
    }
    // HOLIDA~3 is a real name, so photo 03 gets 4 and photo 08 gets 9. Photo 09 would need ten,
    // which shortens the stem to HOLID~10. Number 11 is real as well, so photo 10 gets 12, and the
    // file from Rome ends at 15. The .gif has another extension and counts from 1 by itself.
    const std::pair<const char*, const char*> expected[] = {
        {"HOLIDA~3.TGA", "HOLIDA~3.TGA"},         {"HOLID~11.TGA", "HOLID~11.TGA"},
        {"HOLIDA~1.GIF", "holiday photo 01.gif"}, {"HOLIDA~1.TGA", "holiday photo 01.tga"},
        {"HOLIDA~2.TGA", "holiday photo 02.tga"}, {"HOLIDA~4.TGA", "holiday photo 03.tga"},
        {"HOLIDA~9.TGA", "holiday photo 08.tga"}, {"HOLID~10.TGA", "holiday photo 09.tga"},
        {"HOLID~12.TGA", "holiday photo 10.tga"}, {"HOLID~14.TGA", "holiday photo 12.tga"},
        {"HOLID~15.TGA", "holidays in rome.tga"},
    };
    for (const auto& [dos, host] : expected) EXPECT_EQ(read_dos_file(dos), host) << dos;
    // Four names from the list and twelve from the loop make 16, so no two files share a DOS name.
    EXPECT_EQ(find_all("*.*").size(), 16u);
}

TEST_F(DosDriveTest, AnAliasGivenAnewStaysWhenTheDirectoryIsAsBeforeAgain)
{
    // Paths alone: no directory search between (a search lists the details).
    host_files({"holiday_photo.tga", "notes.txt"});
    EXPECT_EQ(read_dos_file("HOLIDA~1.TGA"), "holiday_photo.tga");
    EXPECT_EQ(read_dos_file("HOLIDA~1.TGA"), "holiday_photo.tga") << "the same directory, the same names";
    write_host_file(root / "HOLIDA~1.TGA", "a real name");   // takes the alias's name
    EXPECT_EQ(read_dos_file("HOLIDA~1.TGA"), "a real name");
    // The real file took HOLIDA~1, so the long name had to move on to the next number.
    EXPECT_EQ(read_dos_file("HOLIDA~2.TGA"), "holiday_photo.tga");
    fs::remove(root / "HOLIDA~1.TGA");   // the directory holds what it held at first
    EXPECT_EQ(read_dos_file("HOLIDA~2.TGA"), "holiday_photo.tga") << "the alias given last is kept";
    // With the real file gone its name stands for nothing. The long-named file does not go back to
    // its first alias, so a name a program has noted keeps its meaning.
    EXPECT_EQ(read_dos_file("HOLIDA~1.TGA"), "<cannot open>");
    EXPECT_EQ(read_dos_file("NOTES.TXT"), "notes.txt");
    host_files({"holiday_photo.tga"});   // written again, same name: nothing changes
    EXPECT_EQ(read_dos_file("HOLIDA~2.TGA"), "holiday_photo.tga");
    fs::remove(root / "notes.txt");
    // A removed file must stop opening at once, so names remembered from an earlier look at the
    // directory may not answer for it.
    EXPECT_EQ(read_dos_file("NOTES.TXT"), "<cannot open>");
}
