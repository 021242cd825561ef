// Drive mapping, the disk BIOS, current drive and directory, the path check
// of the text-window library, the environment, the shell and the standard
// output.
#include "machine_fixture.h"

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/drives.h"
#include "platform/winlib.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// mkdtemp overwrites the six X's in place, so the pattern has to be a writable string that ends in
// them; afterwards the same string holds the path of the new directory.
std::string make_temp_dir()
{
    std::string pattern = (fs::temp_directory_path() / "pavo-drives-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// Three temporary host directories for drives to map to.
struct DrivesTest : ::testing::Test {
    fs::path start, floppy, scans;
    void SetUp() override
    {
        start = make_temp_dir();
        floppy = make_temp_dir();
        scans = make_temp_dir();
        boot("");
    }
    void TearDown() override
    {
        // remove_all does not fail on a path that is already gone, which matters because one test
        // deletes the floppy directory itself.
        for (const fs::path& p : {start, floppy, scans}) fs::remove_all(p);
    }
    // Puts a fresh machine in place of the running one. Tests call it again in mid-test to change
    // the mappings; that also drops DOS state such as current directories and the output hook. The
    // start directory is passed each time, and a C= entry in the mapping takes precedence over it.
    void boot(const std::string& drives)
    {
        MachineConfig config;
        config.start_directory = start.string();
        config.drives = drives;
        fresh_machine(config);
    }
    static std::string current_directory()
    {
        char buffer[80];
        return win_get_current_directory(buffer, sizeof buffer) == 0 ? buffer : "<none>";
    }
};

// A path that cannot be opened gives an empty string, because the iterators of a failed stream
// read nothing. The callers expect text, so a wrong path shows up as a mismatch.
std::string text_of(const char* host_path)
{
    std::ifstream in(host_path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(DrivesTest, StartDirectoryIsDriveCAndOtherDrivesNeedAMapping)
{
    // Drive numbers count from 0 for A:, so 2 is C:.
    EXPECT_EQ(dos_get_drive(), 2);
    EXPECT_EQ(current_directory(), "C:\\") << "the program takes this as its start directory";
    // The expected path goes through canonical because the temporary directory may lie behind a
    // symbolic link. PAVO.PRM does not exist here: a host path is also given for a name that has
    // no file yet.
    EXPECT_EQ(dos_host_path("C:\\PAVO.PRM"), fs::canonical(start).string() + "/PAVO.PRM");
    for (int drive : {0, 1, 3, 25}) EXPECT_FALSE(dos_drive_present(drive)) << drive;
    EXPECT_EQ(win_select_drive(0), -1);
    // The refused selection must leave the current drive as it was.
    EXPECT_EQ(dos_get_drive(), 2);
    EXPECT_EQ(dos_host_path("A:\\X"), "");
}

TEST_F(DrivesTest, PavoDrivesMapsLettersToHostDirectories)
{
    // One string exercises the syntax: a lower-case letter, a colon after the letter, and an empty
    // entry after the last semicolon. C= moves drive C: to scans, while the start directory
    // becomes D:.
    boot("C=" + scans.string() + ";a=" + floppy.string() + ";D:=" + start.string() + ";");
    std::ofstream(scans / "scan.tga") << "scan";
    std::ofstream(floppy / "disk.tga") << "disk";
    EXPECT_TRUE(dos_drive_present(0));
    EXPECT_FALSE(dos_drive_present(1));
    EXPECT_TRUE(dos_drive_present(3));
    // Without a backslash after the colon the path is relative to the current directory of C:,
    // which is the root after a boot. The host file is in small letters, so the lookup has to
    // ignore case.
    EXPECT_EQ(text_of(dos_host_path("C:SCAN.TGA").c_str()), "scan");
    EXPECT_EQ(text_of(dos_host_path("a:\\Disk.tga").c_str()), "disk");
    EXPECT_EQ(win_select_drive(0), 0);
    EXPECT_EQ(current_directory(), "A:\\");
    EXPECT_EQ(text_of(dos_host_path("DISK.TGA").c_str()), "disk") << "relative to the current drive";
}

TEST_F(DrivesTest, BadMappingsStopTheBootWithAClearMessage)
{
    // message_part is only a piece of the expected text. The first case wants the drive and the
    // full directory named; the last three share the syntax hint because they lack an equals sign,
    // a letter or a directory.
    struct Case {
        std::string drives;
        std::string message_part;
    } cases[] = {
        {"D=" + (scans / "missing").string(), "drive D: to " + (scans / "missing").string()},
        {"A=/no/such/floppy", "not an existing directory"},
        {"C=" + scans.string() + ";C=" + floppy.string(), "maps drive C: twice"},
        {"scans", "LETTER=DIRECTORY"},
        {"1=/tmp", "LETTER=DIRECTORY"},
        {"D=", "LETTER=DIRECTORY"},
    };
    for (const Case& c : cases) {
        MachineConfig config;
        config.start_directory = start.string();
        config.drives = c.drives;
        try {
            // Boots directly so that the fault reaches the catch below. ADD_FAILURE does not leave
            // the test, so the remaining cases still run after a mapping that was wrongly
            // accepted.
            machine_boot(config);
            ADD_FAILURE() << c.drives << " was accepted";
        } catch (const MachineFault& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
            EXPECT_NE(e.status, 0);
        }
    }
}

TEST_F(DrivesTest, PavoReportsAMissingDriveDirectoryAndEndsNonZero)
{
    std::string missing = (scans / "gone").string();
    // PAVO_BINARY must be a string literal macro, since it is joined to its neighbours by literal
    // concatenation. Standard error goes into the pipe that popen reads, and input comes from
    // /dev/null so that the program cannot wait for a key.
    std::string command = "PAVO_DISPLAY=none PAVO_DRIVES='D=" + missing + "' " PAVO_BINARY " 2>&1 </dev/null";
    FILE* run = popen(command.c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string output;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, run)) output.append(buffer, n);
    // The output is read to its end first, because pclose closes the pipe and a program still
    // writing would be stopped by that. The result is a wait status, not an exit code, hence the
    // macros below.
    int status = pclose(run);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
    EXPECT_NE(output.find("PAVO_DRIVES maps drive D: to " + missing + ", which is not an existing directory"),
              std::string::npos)
        << output;
}

TEST_F(DrivesTest, FloppyVerifyPassesOnlyForAMappedDrive)
{
    EXPECT_FALSE(bios_disk_verify(0));
    EXPECT_FALSE(bios_disk_verify(1));
    boot("B=" + floppy.string());
    EXPECT_FALSE(bios_disk_verify(0));
    EXPECT_TRUE(bios_disk_verify(1));
    // The mapping B= stays in force, so the verify must look at the directory at the time of the
    // call and not rely on the check made at boot.
    fs::remove_all(floppy);   // the diskette is taken out
    EXPECT_FALSE(bios_disk_verify(1));
    Regs r;
    // Interrupt 13h takes the service in AH, the sector count in AL and the drive in DL. Service
    // 04h is verify, and drive numbers from 80h up are hard disks; a clear carry flag means
    // success.
    r.ah = 0x04;
    r.al = 1;
    r.dl = 0x80;
    int86(0x13, r);
    EXPECT_FALSE(r.carry) << "the hard disk C: answers";
    r.ah = 0x02;   // read sectors: not a service of this disk BIOS
    int86(0x13, r);
    EXPECT_TRUE(r.carry);
    // AH comes back as the BIOS status, where 01h stands for an invalid function.
    EXPECT_EQ(r.ah, 0x01);
}

TEST_F(DrivesTest, EachDriveKeepsItsCurrentDirectory)
{
    boot("D=" + scans.string());
    fs::create_directories(start / "Pavo" / "Pics");
    fs::create_directories(scans / "in");
    // The host directories are Pavo/Pics. The lookup takes any case, and the current directory is
    // then reported in capitals.
    EXPECT_EQ(dos_change_directory("pavo\\PICS"), 0);
    EXPECT_EQ(current_directory(), "C:\\PAVO\\PICS");
    EXPECT_EQ(dos_change_directory("D:\\IN"), 0);
    EXPECT_EQ(current_directory(), "C:\\PAVO\\PICS") << "changing D:'s directory keeps drive C: current";
    char d[80];
    // This call numbers drives from 1 for A:, so 4 is D:, which dos_get_drive and
    // dos_drive_present count as 3. The answer has neither the drive nor a leading backslash.
    ASSERT_EQ(dos_get_current_directory(4, d, sizeof d), 0);
    EXPECT_STREQ(d, "IN");
    EXPECT_EQ(dos_change_directory(".."), 0);
    EXPECT_EQ(current_directory(), "C:\\PAVO");
    // From C:\PAVO these go above the root, to a missing directory, nowhere at all, and to an
    // unmapped drive. The next check makes sure that none of them moved the current directory.
    for (const char* bad : {"..\\..", "NOWHERE", "", "Q:\\"}) EXPECT_EQ(dos_change_directory(bad), -1) << bad;
    EXPECT_EQ(current_directory(), "C:\\PAVO");
    EXPECT_EQ(dos_get_current_directory(1, d, sizeof d), -1) << "no drive A:";
    std::string deep = std::string(8, 'D') + "/" + std::string(8, 'E') + "/" + std::string(8, 'F') + "/" +
                       std::string(8, 'G') + "/" + std::string(8, 'H') + "/" + std::string(8, 'I') + "/" +
                       std::string(8, 'J');   // 62 characters
    // Seven names of 8 characters and six separators make the 62. Entering KK would add a
    // separator and two letters, 65 in all, so the change is refused although the directory
    // exists.
    fs::create_directories(start / deep / "KK");
    EXPECT_EQ(dos_change_directory(("\\" + deep).c_str()), 0);
    EXPECT_EQ(dos_change_directory("KK"), -1) << "DOS holds at most 63 characters of current directory";
    EXPECT_EQ(dos_change_directory("\\PAVO"), 0);
    // "C:\PAVO" needs 8 bytes with its terminating zero, so a buffer of 4 gets an error and not a
    // shortened path.
    char tiny[4];
    EXPECT_EQ(win_get_current_directory(tiny, sizeof tiny), -1);
    boot("");
    EXPECT_EQ(current_directory(), "C:\\") << "a boot starts at the root again";
}

TEST_F(DrivesTest, WindowLibraryFindSeesDirectoriesWhenAsked)
{
    fs::create_directories(start / "PICS" / "SUB");
    std::ofstream(start / "PICS" / "a.tga") << "";
    DosFindData found;
    // With attributes 0 the search passes over SUB and the dot entries, so A.TGA is the first
    // match and also the last.
    EXPECT_EQ(win_find_first("C:\\PICS\\*.*", 0, found), 0);
    EXPECT_STREQ(found.name, "A.TGA");
    EXPECT_EQ(win_find_next(found), -1);
    // Asking for directories puts "." at the head of a subdirectory's list, before the names that
    // sort after it.
    EXPECT_EQ(win_find_first("C:\\PICS\\*.*", DOS_ATTR_DIRECTORY, found), 0);
    EXPECT_STREQ(found.name, ".");
    fs::create_directories(start / "EMPTY");
    EXPECT_EQ(win_find_first("C:\\EMPTY\\*.*", DOS_ATTR_DIRECTORY, found), 0) << "an empty directory still has \".\"";
    EXPECT_EQ(win_find_first("C:\\NOPE\\*.*", DOS_ATTR_DIRECTORY, found), -1);
}

TEST_F(DrivesTest, PathCheckAcceptsAndRejectsAsTheDosPathRulesSay)
{
    boot("D=" + scans.string());
    fs::create_directories(start / "PICS");
    // Has to succeed before the table runs, because the relative cases are judged from C:\PICS.
    ASSERT_EQ(dos_change_directory("PICS"), 0);   // current directory C:\PICS (8 characters qualified)
    std::string specials = "C:\\$&#@!%`'()-_^~.TGA";
    // The limit of 66 applies to the qualified path, not to the text passed in. "C:\" and 63
    // letters just fit, and so do the 58 letters of relative_at_66 once "C:\PICS\" is put before
    // them; one more letter on either is refused at the end of the table.
    std::string at_66 = "C:\\" + std::string(63, 'A');
    std::string relative_at_66 = std::string(58, 'B');   // C:\PICS\ + 58 = 66
    // Acceptance is about form and drive, not existence: C:\OUT and D:\SCANS are never created and
    // still pass.
    struct Case {
        std::string path;
        bool accepted;
    } cases[] = {
        {"C:\\OUT\\", true},
        {"C:\\OUT\\PIC.GIF", true},
        {"PIC.PCX", true},
        {"pic.pik", true},
        {"C:\\V1.0\\PIC", true},
        {"C:PIC", true},
        {"C:", true},
        {"D:\\SCANS\\X.TGA", true},
        {"d:relative", true},
        {"VERYLONGNAME.GIFS", true},          // long names and extensions are not an error
        {"..\\PIC.GIF", true},                 // C:\PICS\.. is the root
        {"\\PAVO\\.\\PIC", true},
        {"C:/OUT/PIC.GIF", true},
        {specials, true},
        {at_66, true},
        {relative_at_66, true},
        {"", false},
        {"PI*C", false},
        {"PIC?.GIF", false},
        {"C:\\MY PICS\\A", false},
        {"A+B", false},
        {"A,B", false},
        {"A;B", false},
        {"A=B", false},
        {"A[1]", false},
        {"A|B", false},
        {"A\"B", false},
        {"C:\\OUT\\PIC:X", false},
        {"CAF\xc3\xa9", false},
        {"A{B}", false},
        {"A.B.C", false},                      // one dot parts name and extension
        {"..\\..\\PIC", false},
        {"C:\\..\\PIC", false},
        {"\\..", false},
        {"C:\\\\PIC", false},
        {"Q:\\PIC", false},                    // the current directory of Q: cannot be read
        {"A:\\PIC", false},
        {at_66 + "A", false},
        {relative_at_66 + "B", false},
    };
    for (const Case& c : cases) EXPECT_EQ(win_qualify_path(c.path.c_str()), c.accepted) << c.path;
}

TEST_F(DrivesTest, EnvironmentComesFromTheProcess)
{
    setenv("TSTAMP", "0.25", 1);
    // The variable is set after the boot, so dos_getenv has to see the environment as it is now,
    // not as it was when the machine started. Once unset, it is a null pointer and not an empty
    // string.
    EXPECT_STREQ(dos_getenv("TSTAMP"), "0.25");
    unsetenv("TSTAMP");
    EXPECT_EQ(dos_getenv("TSTAMP"), nullptr);
}

TEST_F(DrivesTest, ShellWithoutATerminalAnswersMinusOneAndSaysWhy)
{
    // Names a file that does not exist in the fresh directory, so there is no terminal to open.
    dos_set_shell_terminal((start / "no-tty").c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(dos_run_shell(), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("the DOS shell needs a terminal"), std::string::npos);
}

TEST_F(DrivesTest, ShellRunsTheUsersShellAndGivesTheTerminalBack)
{
    fs::path shell = start / "shell.sh";
    // The script leaves its working directory in a file and exits with 7, a code that a failed
    // start would not give. The stream is a temporary and closes with the statement; a script
    // still open for writing could not be run.
    std::ofstream(shell) << "#!/bin/sh\npwd > ran\nexit 7\n";
    fs::create_directories(start / "Work");
    ASSERT_EQ(dos_change_directory("WORK"), 0);
    fs::permissions(shell, fs::perms::owner_all);
    const char* old = std::getenv("SHELL");
    // Copied because setenv may invalidate the pointer from getenv. After this, old only tells
    // whether SHELL was set at all.
    std::string saved = old ? old : "";
    setenv("SHELL", shell.c_str(), 1);
    // Static so that the lambda can reach it without a capture; cleared because it would keep its
    // text if the test ran again in the same process.
    static std::string hook_calls;
    hook_calls.clear();
    dos_set_terminal_hook([](bool release) { hook_calls += release ? "release " : "take "; });
    // Can be opened, unlike the path in the previous test, so the run gets as far as starting the
    // shell.
    dos_set_shell_terminal("/dev/null");
    EXPECT_EQ(dos_run_shell(), 7);
    EXPECT_EQ(hook_calls, "release take ");
    EXPECT_EQ(text_of((start / "Work" / "ran").c_str()), fs::canonical(start / "Work").string() + "\n")
        << "the shell starts in the current directory";
    // The terminal still opens but the shell program is missing. That is reported with its own
    // message and -1, not as an exit code of the shell.
    setenv("SHELL", (start / "missing-shell").c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dos_run_shell(), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot run the shell"), std::string::npos);
    // The environment belongs to the whole test process, so later tests must find SHELL as it was,
    // including not set.
    if (old) setenv("SHELL", saved.c_str(), 1);
    else unsetenv("SHELL");
}

TEST_F(DrivesTest, StandardOutputGoesToAFrontEndHookWhenOneIsSet)
{
    static std::string taken;
    taken.clear();
    dos_set_stdout_hook([](const char* text, size_t length) { taken.append(text, length); });
    // Capturing the real standard output proves that the hook replaces it and does not merely get
    // a copy.
    testing::internal::CaptureStdout();
    dos_printf("working %d\n", 3);
    EXPECT_EQ(dos_write(1, "..", 2), 2) << "handle 1 is the standard output";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(taken, "working 3\n..");
    boot("");
    testing::internal::CaptureStdout();
    dos_printf("headless\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "headless\n") << "a boot clears the hook";
}

TEST_F(DrivesTest, PathsSeeTheSameEntriesAndAliasesAsTheDirectorySearch)
{
    // Entries the directory read names by type, and those that take a look
    // at what they are: links to a file and to a directory, a dangling link,
    // a named pipe (no DOS file at all).
    std::ofstream(start / "Long picture name.tga") << "picture";
    fs::create_directory(start / "Scans of today");
    std::ofstream(start / "Scans of today" / "a.tga") << "a";
    fs::create_symlink(start / "Long picture name.tga", start / "Long picture link.tga");
    fs::create_symlink(start / "Scans of today", start / "Scans link");
    fs::create_symlink(start / "gone.tga", start / "Dangling link.tga");
    ASSERT_EQ(mkfifo((start / "pipe.tga").c_str(), 0600), 0);

    const std::vector<DosDirEntry> with = dos_list_directory(start.string());
    // The second list is asked for with false and must agree with the first in order, DOS name,
    // host name and directory flag. Sizes are checked on the first list only.
    const std::vector<DosDirEntry> names = dos_list_directory(start.string(), false);
    ASSERT_EQ(names.size(), 4u) << "the file, the directory and the two links that lead somewhere";
    ASSERT_EQ(with.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i].dos_name, with[i].dos_name) << i;
        EXPECT_EQ(names[i].host_name, with[i].host_name) << i;
        EXPECT_EQ(names[i].directory, with[i].directory) << names[i].host_name;
    }
    for (const DosDirEntry& e : with) {
        ResolvedPath r;
        ASSERT_TRUE(resolve_dos_path(("C:\\" + e.dos_name).c_str(), false, r)) << e.dos_name;
        // The host path keeps the link's own name and is not resolved to the target, while the
        // directory flag tells what the link leads to.
        EXPECT_EQ(r.host_path, fs::canonical(start).string() + "/" + e.host_name);
        EXPECT_EQ(r.directory, e.directory) << e.dos_name;
        if (e.directory) {
            ASSERT_TRUE(resolve_dos_path(("C:\\" + e.dos_name + "\\A.TGA").c_str(), false, r)) << e.dos_name;
            EXPECT_TRUE(r.exists && !r.directory);
        } else {
            // "picture" has 7 bytes. The link to it must report the same size, so the size is that
            // of the target and not of the link.
            EXPECT_EQ(e.size, 7u) << e.host_name;
        }
    }
    ResolvedPath r;
    // With true the lookup succeeds for a name that could be created, and exists tells that no DOS
    // file is there.
    EXPECT_TRUE(resolve_dos_path("C:\\PIPE.TGA", true, r) && !r.exists) << "a pipe is no file: only a new name";
}
