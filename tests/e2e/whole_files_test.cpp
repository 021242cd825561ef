// The real pavo binary among other processes, as a multi-user machine runs
// it: many runs at once in one directory, signals in the middle of a run,
// full disks (a budget and a real small file system), names that alias or
// link to other files, long host names and host paths, and the status each
// way of ending leaves for the shell.
#include "pavo_process.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <filesystem>
#include <list>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace pavo_test;

namespace {

// A 24-bit TARGA, plain or run-length (runs of four), whose pixels depend
// on `seed`, so that a stripe of another picture would show.
std::string targa(int width, int height, int seed, bool run_length)
{
    // The 18-byte header starts as zeros, and the fields not set below keep that value: no
    // identification text, no colour map, and a descriptor byte that puts the first stored row at
    // the bottom of the picture.
    std::string t(18, '\0');
    // TARGA type 2 is plain true colour and type 10 its run-length form. The 16-bit sizes that
    // follow are low byte first: a width of 320 is stored as 0x40, 0x01.
    t[2] = char(run_length ? 10 : 2);
    t[12] = char(width & 0xFF);
    t[13] = char(width >> 8);
    t[14] = char(height & 0xFF);
    t[15] = char(height >> 8);
    t[16] = char(24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width;) {
            // A run stops at the end of its row, so the last one may be shorter than four: at
            // width 201 there are fifty runs of four and one of a single pixel.
            const int n = run_length ? std::min(4, width - x) : 1;
            // The casts keep the low eight bits, so large seeds wrap instead of saturating. A run
            // takes its colour from its leftmost pixel, which is why the plain and run-length
            // forms of one seed do not hold the same picture.
            const char b = char(x * 255 / width + seed * 37), g = char(y * 255 / height + seed * 11),
                       r = char((x / 8 + y / 8 + seed) * 29);
            // The high bit marks a repeated pixel and the low seven bits hold the count less one:
            // four pixels give 0x83, one pixel 0x80.
            if (run_length) t += char(0x80 | (n - 1));
            // TARGA stores a pixel as blue, green, red.
            t += {b, g, r};
            x += n;
        }
    return t;
}

// Every file below `directory` (relative name -> bytes).
std::map<std::string, std::string> snapshot(const fs::path& directory)
{
    // The sorted map makes two snapshots comparable whatever order the directory is read in.
    // Directories themselves are not entered, so an empty one does not show up in a comparison.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(directory))
        if (e.is_regular_file() || e.is_symlink()) {
            const std::string name = fs::relative(e.path(), directory).string();
            // A symbolic link is recorded by its target, not by the bytes behind it. A run that
            // replaced the link with a regular file would therefore show as a change even if the
            // contents were equal.
            files[name] = e.is_symlink() ? "-> " + fs::read_symlink(e.path()).string() : read_file(e.path());
        }
    return files;
}

// is_empty throws when the path does not exist, so a run that removed the directory itself fails
// the test as well.
bool empty_directory(const fs::path& d) { return fs::is_empty(d); }

// A directory for TMPDIR, where the runs' private work files live.
struct Scratch {
    // Outputs and work files are kept in two directories so that they can be checked apart: a
    // snapshot of dir shows what the user would find, and tmp must be empty once the runs have
    // ended.
    ScratchDirectory dir, tmp;
    std::vector<std::string> env() const { return {"TMPDIR=" + tmp.path.string()}; }
    PavoProcess run(const std::vector<std::string>& arguments, std::vector<std::string> extra = {}) const
    {
        std::vector<std::string> e = env();
        e.insert(e.end(), extra.begin(), extra.end());
        return run_pavo(dir.path, arguments, e);
    }
    fs::path operator/(const std::string& name) const { return dir.path / name; }
};

const char* const FORMATS[] = {"F1", "F2", "F3"};
// Whatever is not F1 or F2 gets .gif, so a new entry in FORMATS needs a branch here too. The lower
// case matters on a case-sensitive file system, where the tests look for exactly these names.
const char* extension(const std::string& format) { return format == "F1" ? ".pik" : format == "F2" ? ".pcx" : ".gif"; }

// --- many runs at once -----------------------------------------------------------

TEST(WholeFiles, EightRunLengthAndEightPlainConversionsAtOnceEqualTheirSoloRuns)
{
    Scratch s;
    std::vector<std::string> pictures;
    for (int i = 0; i < 8; ++i) {
        pictures.push_back("RLE" + std::to_string(i));
        write_file(s / (pictures.back() + ".TGA"), targa(320, 240, i, true));
        pictures.push_back("PLAIN" + std::to_string(i));
        write_file(s / (pictures.back() + ".TGA"), targa(320, 240, i + 8, false));
    }
    write_file(s / "PAVO.BAK", "the user's own file");
    for (const char* format : FORMATS) {
        SCOPED_TRACE(format);
        std::map<std::string, std::string> solo;
        for (const std::string& p : pictures) {
            ASSERT_EQ(s.run({p + ".TGA", "M5", format}).status, 0);
            solo[p] = read_file(s / (p + extension(format)));
            fs::remove(s / (p + extension(format)));
        }
        for (int round = 0; round < 3; ++round) {
            std::list<Running> runs;
            for (const std::string& p : pictures) runs.emplace_back(pavo(s.dir.path, {p + ".TGA", "M5", format}, s.env(), Given::nothing));
            for (Running& run : runs) EXPECT_EQ(run.finish(), 0);
            for (const std::string& p : pictures) {
                EXPECT_TRUE(read_file(s / (p + extension(format))) == solo[p]) << p << " round " << round;
                fs::remove(s / (p + extension(format)));
            }
            std::set<std::string> left;
            for (const auto& e : fs::directory_iterator(s.dir.path)) left.insert(e.path().filename().string());
            EXPECT_EQ(left.size(), pictures.size() + 1) << "only the pictures and PAVO.BAK remain";
            EXPECT_TRUE(empty_directory(s.tmp.path)) << "no work file is left";
        }
    }
    EXPECT_EQ(read_file(s / "PAVO.BAK"), "the user's own file");
}

// --- the picture and other files are never written -------------------------------

TEST(WholeFiles, NoFileIsReplacedThroughItsOwnNameAliasOrLink)
{
    // The lambdas convert to a plain function pointer only because they capture nothing; a case
    // that needs more than the directory needs another type for prepare.
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        void (*prepare)(const fs::path& dir);
    } cases[] = {
        {"the picture's own name as output", {"X.PIK", "M6", "F1"}, [](const fs::path& d) { write_file(d / "X.PIK", targa(40, 30, 1, false)); }},
        {"a symbolic link to the picture", {"PIC.TGA", "M6", "F3"}, [](const fs::path& d) { fs::create_symlink("PIC.TGA", d / "PIC.gif"); }},
        {"a hard link to the picture", {"PIC.TGA", "M6", "F2"}, [](const fs::path& d) { fs::create_hard_link(d / "PIC.TGA", d / "PIC.pcx"); }},
        {"a long-named file whose alias is the output name",
         {"HOLIDA~1.TGA", "M9", "F3"},
         [](const fs::path& d) {
             // The picture is asked for by its short alias, so the output name made from it is
             // also a short one, and that is the alias of the notes file. No file is listed under
             // that name, yet writing to it would hit the notes.
             write_file(d / "holiday picture 1.tga", targa(40, 30, 2, false));
             write_file(d / "holiday notes.gif", "notes, not a picture");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        // Written before prepare runs, because a hard link can only be made to a file that exists.
        // The cases that convert another picture have this one as a bystander.
        write_file(s / "PIC.TGA", targa(40, 30, 0, false));
        c.prepare(s.dir.path);
        // Taken after prepare, so the links and notes it made are part of what must stay
        // unchanged.
        const auto before = snapshot(s.dir.path);
        PavoProcess r = s.run(c.arguments);
        EXPECT_EQ(r.status, 5) << r.output;
        EXPECT_NE(r.errors.find("not "), std::string::npos) << "the reason is told: " << r.errors;
        EXPECT_EQ(snapshot(s.dir.path), before) << "every file byte for byte as it was";
    }
}

TEST(WholeFiles, AFileOfTheSameNameInAnotherCaseIsReplaced)
{
    Scratch s;
    write_file(s / "PIC.TGA", targa(40, 30, 0, false));
    write_file(s / "PIC.GIF", "an old picture");
    EXPECT_EQ(s.run({"PIC.TGA", "M6", "F3"}).status, 0);
    EXPECT_EQ(read_file(s / "PIC.GIF").substr(0, 6), "GIF87a");
    // Two outcomes pass: no PIC.gif at all, or, where the file system ignores case, a PIC.gif that
    // is the same file as PIC.GIF. Only a second, separate file fails. The exists test comes first
    // because equivalent throws on a missing path.
    EXPECT_FALSE(fs::exists(s / "PIC.gif") && !fs::equivalent(s / "PIC.gif", s / "PIC.GIF"));
}

// --- long host names and host paths ----------------------------------------------

TEST(WholeFiles, LongHostNamesConvertAndTheOutputLandsBesideThePicture)
{
    // A hex escape in a literal runs on for as long as hex digits follow. Here a space, an o or
    // another backslash ends each one; a letter from a to f put directly after an escape would be
    // swallowed by it.
    for (const char* name : {"my holiday pic", "caf\xc3\xa9 \xc3\xb1o\xc3\xb1o picture of the day"}) {
        for (const char* format : FORMATS) {
            SCOPED_TRACE(std::string(name) + " " + format);
            Scratch s;
            write_file(s / (std::string(name) + ".tga"), targa(40, 30, 3, false));
            PavoProcess r = s.run({std::string(name) + ".tga", "M9", format});
            EXPECT_EQ(r.status, 0) << r.output << r.errors;
            EXPECT_TRUE(fs::exists(s / (std::string(name) + extension(format)))) << r.output;
        }
    }
}

TEST(WholeFiles, HostPathsOfPicturesConvertBesideThem)
{
    Scratch s;
    fs::create_directories(s / "start");
    fs::create_directories(s / "pics");
    write_file(s / "pics" / "A.TGA", targa(40, 30, 4, false));
    write_file(s / "pics" / "my pic.TGA", targa(40, 30, 5, false));
    write_file(s / "x.TGA", targa(40, 30, 6, false));
    // The runs start in a directory that holds no picture, so an output beside the picture cannot
    // be confused with one in the current directory.
    const fs::path start = s / "start";
    struct Case {
        std::string argument;
        fs::path output;
    } cases[] = {
        {(s / "pics" / "A.TGA").string(), s / "pics" / "A.gif"},
        {(s / "pics" / "my pic.TGA").string(), s / "pics" / "my pic.gif"},
        {"../x.TGA", s / "x.gif"},
        {"../pics/../pics/A.TGA", s / "pics" / "A.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        // The first and last cases name the same picture and so the same output. Without this
        // removal the file from the first would satisfy the last. Removing a file that is not
        // there is no error.
        fs::remove(c.output);
        PavoProcess r = run_pavo(start, {c.argument, "M9", "F3"}, s.env());
        EXPECT_EQ(r.status, 0) << r.output << r.errors;
        EXPECT_TRUE(fs::exists(c.output));
    }
    // A word that names no file keeps its meaning: /F is the control screen
    // without the card, left by EXIT, which keeps the settings in the start directory.
    write_file(s / "exit.scr", "wait 200\nclick 560 192\n");
    // The script's click at 560, 192 divides by eight into column 70 and row 24, the cell that
    // click_exit uses in the terminal tests.
    std::vector<std::string> env = s.env();
    env.push_back("PAVO_SCRIPT=" + (s / "exit.scr").string());
    PavoProcess r = run_pavo(start, {"/F"}, env);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(fs::exists(start / "PAVO.PRM"));
}

// --- the O and P switches --------------------------------------------------------

TEST(WholeFiles, OIsTheOutputDirectoryAndPWhereABarePictureNameIsLookedFor)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* output;
    } cases[] = {
        {{"SUB\\Q.TGA", "OOUT\\", "F3"}, "OUT/Q.gif"},
        {{"SUB\\Q.TGA", "OOUT\\", "F2"}, "OUT/Q.pcx"},
        {{"SUB\\Q.TGA", "OOUT\\", "F1"}, "OUT/Q.pik"},
        {{"Q.TGA", "PSUB\\", "F3"}, "SUB/Q.gif"},
        {{"Q.TGA", "PSUB\\", "OOUT\\", "F3"}, "OUT/Q.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        Scratch s;
        fs::create_directories(s / "SUB");
        fs::create_directories(s / "OUT");
        write_file(s / "SUB" / "Q.TGA", targa(40, 30, 7, false));
        PavoProcess r = s.run(c.arguments);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(fs::exists(s / c.output)) << r.output;
        // SUB and OUT are directories and do not count in a snapshot, so the two entries are
        // files. A second copy of the output beside the picture would make three.
        EXPECT_EQ(snapshot(s.dir.path).size(), 2u) << "the picture and the output, nothing else";
    }
}

// --- full disks -------------------------------------------------------------------

// A failed save keeps the earlier output of the same name byte for byte.
void expect_failed_saves_keep_old_files(const Scratch& s, const std::vector<std::string>& extra_env, const char* why)
{
    // The caller must have written PIC.TGA already and must pass settings under which a save
    // fails. Old outputs stay in place between formats, so the later snapshots also cover the
    // earlier formats' files.
    SCOPED_TRACE(why);
    for (const char* format : FORMATS) {
        SCOPED_TRACE(format);
        const fs::path out = s / (std::string("PIC") + extension(format));
        write_file(out, std::string("an earlier good picture, ") + format);
        const auto before = snapshot(s.dir.path);
        PavoProcess r = s.run({"PIC.TGA", "M9", format}, extra_env);
        EXPECT_EQ(r.status, 5) << r.output;
        // Only the F1 run is required to print this message on its output; for the other formats
        // the status and a non-empty standard error are enough.
        if (std::string(format) == "F1") {
            EXPECT_NE(r.output.find("Disk Full..............."), std::string::npos) << r.output;
        }
        EXPECT_FALSE(r.errors.empty()) << "the cause on standard error";
        EXPECT_EQ(snapshot(s.dir.path), before);
        EXPECT_TRUE(empty_directory(s.tmp.path));
    }
}

TEST(WholeFiles, ADiskBudgetTooSmallKeepsEveryEarlierFile)
{
    Scratch s;
    write_file(s / "PIC.TGA", targa(200, 150, 8, false));
    expect_failed_saves_keep_old_files(s, {"PAVO_DISK_FREE=C=2000"}, "PAVO_DISK_FREE");
    // The work file of a run-length picture is charged to the same drive.
    write_file(s / "RLE.TGA", targa(200, 150, 8, true));
    // Here the work file runs out of room before there is a picture to save, so the run ends with
    // 4, the status of a picture that cannot be opened, and not with the 5 of a failed save.
    PavoProcess r = s.run({"RLE.TGA", "M9", "F3"}, {"PAVO_DISK_FREE=C=2000"});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.output.find("Can't locate and open picture.......quitting"), std::string::npos);
    EXPECT_NE(r.errors.find("the work file: drive C: is full"), std::string::npos) << r.errors;
    EXPECT_TRUE(empty_directory(s.tmp.path));
}

// A small tmpfs of our own: mounted where the test may (as root), else skipped.
struct SmallDisk {
    ScratchDirectory mount_point;
    bool mounted = false;
    explicit SmallDisk(const char* size)
    {
        // A refused mount is no error here: mounted stays false, and the test that owns the disk
        // has to look at it before using the directory.
        mounted = ::mount("tmpfs", mount_point.path.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }
    ~SmallDisk()
    {
        // Members are destroyed after this body, so the file system is unmounted while mount_point
        // still exists. After a failed mount there is nothing to undo.
        if (mounted) {
            std::error_code ignored;
            for (const auto& e : fs::directory_iterator(mount_point.path)) fs::remove_all(e.path(), ignored);
            ::umount(mount_point.path.c_str());
        }
    }
};

TEST(WholeFiles, ARealFullDiskKeepsEveryEarlierFile)
{
    SmallDisk disk("64k");
    if (!disk.mounted) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): the real full disk is not tried";
    Scratch s;
    // The picture and the old outputs fill most of the 64 KiB; a new output does not fit beside them.
    const fs::path d = disk.mount_point.path;
    fs::create_directories(d / "C");
    // 100 x 60 pixels of three bytes and the header are 18,018 bytes. With the 20,000 of the old
    // output that leaves less than 28 KiB, which the filler then takes.
    write_file(d / "C" / "PIC.TGA", targa(100, 60, 9, false));
    for (const char* format : FORMATS) {
        SCOPED_TRACE(format);
        const fs::path out = d / "C" / (std::string("PIC") + extension(format));
        write_file(out, std::string(20000, 'o'));
        // As large as the whole disk, so it cannot fit beside the other files and the write ends
        // only when no room is left.
        std::string filler(65536, 'f');
        {
            // The inner block closes the file before the snapshot is taken, so that no buffered
            // bytes reach the disk after it. The short write is expected, which is why its result
            // is not looked at.
            std::FILE* f = std::fopen((d / "C" / "FILLER").c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(filler.data(), 1, filler.size(), f);   // whatever fits
            std::fclose(f);
        }
        const auto before = snapshot(d / "C");
        // Run from a directory of the ordinary disk, which takes the run's own output.
        PavoProcess r = run_pavo(s.dir.path, {"PIC.TGA", "M9", format}, {"TMPDIR=" + s.tmp.path.string(), "PAVO_DRIVES=C=" + (d / "C").string()});
        EXPECT_EQ(r.status, 5) << r.output;
        EXPECT_NE(r.errors.find("No space left on device"), std::string::npos) << r.errors << r.output;
        EXPECT_EQ(snapshot(d / "C"), before);
        // Filler and old output both go, or the next format would have no room for its own 20,000
        // bytes.
        fs::remove(d / "C" / "FILLER");
        fs::remove(out);
    }
    // The work file on a full disk: TMPDIR on the small disk, nearly full.
    fs::create_directories(d / "tmp");
    // The picture lies on the ordinary disk and only the work file on the small one. Its 400 x 300
    // pixels expand to 360,000 bytes, more than the 65,536 the disk holds, so no filler is needed.
    write_file(s / "RLE.TGA", targa(400, 300, 9, true));
    PavoProcess r = run_pavo(s.dir.path, {"RLE.TGA", "M9", "F3"}, {"TMPDIR=" + (d / "tmp").string()});
    EXPECT_EQ(r.status, 4) << r.output;
    EXPECT_NE(r.errors.find("the work file: No space left on device"), std::string::npos) << r.errors;
    EXPECT_TRUE(empty_directory(d / "tmp"));
}

// --- signals ----------------------------------------------------------------------

// Every signal whose default ends the process, and SIGKILL.
std::vector<int> ending_signals()
{
    std::vector<int> n = {SIGINT,  SIGTERM, SIGHUP,  SIGKILL,   SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
                          SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,   SIGQUIT, SIGABRT, SIGXCPU, SIGSEGV, SIGRTMIN};
    return n;
}

// A signal at a point of a 4000 x 3000 conversion: the old file or the
// complete new one, and nothing else, whatever the signal; a run that ends
// 0 has written the new file, one that ends 128 + n kept the old. SIGKILL,
// which no program can catch, may come after the new file took its name.
// ctest tries a dozen points for each writer, a different signal each time;
// PAVO_SIGNAL_POINTS=N tries N random points for every signal
// (tools/signal_points.sh).
TEST(WholeFiles, ASignalAnywhereInALargeConversionLeavesTheOldFileOrTheCompleteNewOne)
{
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);   // the signals of a crash dump none here
    const char* points_env = std::getenv("PAVO_SIGNAL_POINTS");
    const int points = points_env ? std::atoi(points_env) : 0;
    const std::vector<int> signals = ending_signals();
    std::mt19937 random(29);
    Scratch s;
    write_file(s / "BIG.TGA", targa(4000, 3000, 10, true));
    for (const char* format : FORMATS) {
        SCOPED_TRACE(format);
        const fs::path out = s / (std::string("BIG") + extension(format));
        ASSERT_EQ(s.run({"BIG.TGA", "M9", format}).status, 0);
        const std::string complete = read_file(out);
        const auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(s.run({"BIG.TGA", "M9", format}).status, 0);
        const auto solo = std::chrono::steady_clock::now() - started;
        // (signal, when as a share of a solo run)
        std::vector<std::pair<int, double>> tries;
        if (points > 0) {
            for (int number : signals)
                for (int i = 0; i < points; ++i) tries.push_back({number, std::uniform_real_distribution<double>(0, 1.1)(random)});
        } else {
            for (int step = 0; step < 12; ++step) tries.push_back({signals[size_t(step) % signals.size()], step / 11.0});
        }
        int interrupted = 0;
        for (const auto& [number, share] : tries) {
            SCOPED_TRACE(std::string(strsignal(number)) + " at " + std::to_string(share));
            write_file(out, "the old file");
            Running run(pavo(s.dir.path, {"BIG.TGA", "M9", format}, s.env(), Given::nothing));
            // The signal at its moment in the run, not a wait for something.
            std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(solo * share));
            const int status = run.stop(number);
            const std::string now = read_file(out);
            EXPECT_TRUE(status == 0 || status == 128 + number) << status;
            if (status == 0) {
                EXPECT_EQ(now.size(), complete.size());
                EXPECT_TRUE(now == complete) << "a run that ends 0 has written its file";
            } else if (number == SIGKILL) {
                EXPECT_TRUE(now == "the old file" || now == complete) << now.size() << " bytes";
            } else {
                EXPECT_TRUE(now == "the old file") << "a run ended by the signal keeps the old file, not " << now.size()
                                                   << " bytes";
            }
            if (status != 0) ++interrupted;
            EXPECT_EQ(snapshot(s.dir.path).size(), 2u) << "no temporary is left";
            EXPECT_TRUE(empty_directory(s.tmp.path)) << "no work file is left";
        }
        EXPECT_GT(interrupted, 0) << "some signal came in the middle of a run";
        std::printf("%s: %zu signals, %d ended the run, %zu came too late\n", format, tries.size(), interrupted,
                    tries.size() - size_t(interrupted));
        std::fflush(stdout);
        fs::remove(out);
    }
}

// --- exit status -----------------------------------------------------------------

TEST(WholeFiles, EachWayOfEndingHasItsStatus)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        int status;
        const char* output;   // a file that must exist afterwards, or ""
    } cases[] = {
        {"written", {"PIC.TGA", "M9", "F3"}, {}, 0, "PIC.gif"},
        {"an unknown word answers itself and the run goes on", {"PIC.TGA", "Q", "F3"}, {}, 0, "PIC.gif"},
        {"brightness out of range", {"PIC.TGA", "B9", "F3"}, {}, 1, ""},
        {"a bad pattern", {"PIC.TGA", "p3", "F3"}, {}, 1, ""},
        {"a mode the monochrome adapter cannot show", {"PIC.TGA", "M9", "F3"}, {"PAVO_ADAPTER=mono"}, 1, ""},
        {"Hercules on the monochrome adapter", {"PIC.TGA", "M11", "F3"}, {"PAVO_ADAPTER=mono"}, 0, "PIC.gif"},
        {"a bad environment variable", {"PIC.TGA", "M9", "F3"}, {"PAVO_CLOCK=sometimes"}, 2, ""},
        {"PAVO_VIDEO a device", {"PIC.TGA", "M9", "F3"}, {"PAVO_VIDEO=/dev/zero"}, 2, ""},
        {"PAVO_SCRIPT a device", {"PIC.TGA", "M9", "F3"}, {"PAVO_SCRIPT=/dev/zero"}, 2, ""},
        {"PAVO_SCRIPT a directory", {"PIC.TGA", "M9", "F3"}, {"PAVO_SCRIPT=/tmp"}, 2, ""},
        {"a missing picture", {"NONE.TGA", "M9", "F3"}, {}, 4, ""},
        {"a refused header", {"BAD.TGA", "M9", "F3"}, {}, 4, ""},
        {"a picture too tall", {"TALL.TGA", "M9", "F3"}, {}, 4, ""},
        {"the output name is a directory", {"DIR.TGA", "M9", "F3"}, {}, 5, ""},
        {"a full disk", {"PIC.TGA", "M9", "F3"}, {"PAVO_DISK_FREE=C=100"}, 5, ""},
        {"the interactive run", {"/F"}, {}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new directory with the full set of pictures, so no PIC.gif from an
        // earlier case can answer for a later one.
        Scratch s;
        write_file(s / "PIC.TGA", targa(40, 30, 11, false));
        write_file(s / "DIR.TGA", targa(40, 30, 11, false));
        // A directory stands exactly where the output of DIR.TGA would go.
        fs::create_directories(s / "DIR.gif");
        write_file(s / "BAD.TGA", std::string(18, '\x04'));
        // Only the height in the header is changed; the file still holds a single pixel, 21 bytes
        // in all. The refusal thus rests on a header that claims far more than the file has.
        std::string tall = targa(1, 1, 0, false);
        tall[14] = char(0xFF);
        tall[15] = char(0x80);   // 33,023 rows
        write_file(s / "TALL.TGA", tall);
        std::vector<std::string> environment = c.environment;
        if (c.arguments[0] == "/F") {
            // The control screen, left by EXIT.
            write_file(s / "exit.scr", "wait 200\nclick 560 192\n");
            environment.push_back("PAVO_SCRIPT=" + (s / "exit.scr").string());
        }
        PavoProcess r = s.run(c.arguments, environment);
        EXPECT_EQ(r.status, c.status) << r.output << r.errors;
        // An empty output means that PIC.gif must be absent, not that the run wrote nothing at
        // all.
        if (*c.output) {
            EXPECT_TRUE(fs::exists(s / c.output));
        } else {
            EXPECT_FALSE(fs::exists(s / "PIC.gif"));
        }
        if (c.status == 2) {
            EXPECT_FALSE(r.errors.empty()) << "a clear message";
        }
    }
}

// --- many pictures with GNU parallel ---------------------------------------------

TEST(WholeFiles, TwoHundredPicturesThroughGnuParallelGiveTheFilesOfOneAtATime)
{
    // Asked before any picture is written, so a machine without the tool skips at once.
    if (std::system("parallel --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "GNU parallel is not installed (tools/setup.sh)";
    Scratch one, many;
    for (int i = 0; i < 200; ++i) {
        const std::string name = "P" + std::to_string(i) + (i % 2 ? ".TGA" : ".tga");
        // Every other picture run-length coded, large enough that the
        // expansions of runs side by side overlap.
        const std::string picture = i % 2 ? targa(24 + i % 7, 16 + i % 5, i, false) : targa(200 + i % 7, 150 + i % 5, i, true);
        // Both directories get the same bytes under the same names, so any difference at the end
        // comes from how the runs were made. The number in each name is unique, so no two names
        // differ only in case.
        write_file(one / name, picture);
        write_file(many / name, picture);
    }
    for (const auto& e : fs::directory_iterator(one.dir.path))
        ASSERT_EQ(one.run({e.path().filename().string(), "M6", "F3"}).status, 0);
    // Both patterns are needed because the shell matches case and the names alternate between .tga
    // and .TGA. With the halt option the first failing run stops the rest and makes the command's
    // own status non-zero, which the assertion below relies on.
    const std::string command = "cd '" + many.dir.path.string() + "' && env PAVO_DISPLAY=none TMPDIR='" +
                                many.tmp.path.string() + "' PAVO_DRIVES=C=" + many.dir.path.string() +
                                " parallel -j\"$(nproc)\" --halt now,fail=1 '" PAVO_BINARY "' {} M6 F3 ::: *.tga *.TGA"
                                " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The comparison takes in names as well as bytes, so a missing output or a stray temporary
    // fails it just as a wrong picture does.
    EXPECT_EQ(snapshot(many.dir.path), snapshot(one.dir.path));
    EXPECT_TRUE(empty_directory(many.tmp.path));
}

}  // namespace
