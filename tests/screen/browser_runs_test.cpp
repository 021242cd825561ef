// The picture browser in whole interactive runs of the program: a directory
// of 120 pictures listed, scrolled with the held button, an entry chosen, a
// typed name refused, and every message of the browser on the screen in its
// colours and gone again after its time. Each screen is compared cell by
// cell with the expected one kept in tests/data/screens.
#include "browser_fixture.h"
#include "screen_run.h"

#include <cstdio>
#include <string>

namespace {

std::string click(int row, int column) { return "click " + cell_position(row, column) + "\n"; }

// The control screen is up and waiting for input once start-up's logo has gone.
constexpr const char* START = "wait 30\n";
constexpr const char* EXIT = "click 600 192\n";

// Typed into a field after its keyboard flush, with the dump of the message
// while it stands and of the field after it has gone.
std::string type_into(int row, int column, const std::string& text, const std::string& name, int clear = 0)
{
    return click(row, column) + typed_into_field(text, clear) + "wait 12\ndump text @/" + name +
           "_shown.txt\nwait 40\ndump text @/" + name + "_after.txt\n";
}

TEST_F(ScreenRun, HundredAndTwentyPicturesListedScrolledAndChosen)
{
    for (int i = 0; i < 120; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%03d.TGA", i);
        write_targa(name, 4, 3);
    }
    const std::string down = cell_position(16, 22);
    std::string script = std::string(START) + "dump text @/start.txt\n" +
                         // The button held on the down cell: the list runs to its last entry.
                         "move " + down + "\npress\nwait 3\nrelease\nwait 1\ndump text @/held_down.txt\n" +
                         // One click on the up cell is one step.
                         click(8, 22) + "wait 1\ndump text @/up_one.txt\n" +
                         // The fifth row: P094.TGA, loaded, its output name proposed.
                         click(12, 8) + "wait 5\ndump text @/chosen.txt\n" +
                         type_into(19, 6, "c:p001.tga", "no_paths") + EXIT;
    PavoRun result = run({"/F"}, script);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_SCREEN("browser_120_start", screen("start"));
    EXPECT_SCREEN("browser_120_held_down", screen("held_down"));
    EXPECT_SCREEN("browser_120_up_one", screen("up_one"));
    EXPECT_SCREEN("browser_120_chosen", screen("chosen"));
    EXPECT_SCREEN("browser_no_paths_shown", screen("no_paths_shown"));
    EXPECT_SCREEN("browser_no_paths_after", screen("no_paths_after"));
}

TEST_F(ScreenRun, BrowserMessagesInTheirColoursAndForTheirTime)
{
    std::filesystem::create_directory(drive_c("PICS"));
    write_targa("PICS/GOOD.TGA", 4, 3);
    write_file(drive_c("PICS/BROKEN.TGA"), "not a picture");
    std::string script = std::string(START) + type_into(5, 1, "c:\\nodir", "path_not_found", 28) +
                         type_into(5, 1, "a:\\", "drive_not_available", 28) +
                         type_into(5, 1, "c:\\pics", "path_changed", 28) +
                         type_into(19, 6, "none.tga", "file_missing") +
                         // BROKEN.TGA is the first entry: it cannot be read.
                         click(8, 8) + "wait 12\ndump text @/unreadable_shown.txt\nwait 50\n"
                         "dump text @/unreadable_after.txt\n" +
                         EXIT;
    PavoRun result = run({"/F"}, script);
    EXPECT_EQ(result.status, 0) << result.errors;
    for (const char* name : {"path_not_found", "drive_not_available", "path_changed", "file_missing", "unreadable"}) {
        SCOPED_TRACE(name);
        EXPECT_SCREEN(std::string("browser_") + name + "_shown", screen(std::string(name) + "_shown"));
        EXPECT_SCREEN(std::string("browser_") + name + "_after", screen(std::string(name) + "_after"));
    }
}

TEST_F(ScreenRun, ChosenPictureWhoseOutputExistsIsCautioned)
{
    write_targa("PHOTO.TGA", 4, 3);
    write_file(drive_c("PHOTO.PIK"), "an earlier output");
    std::string script = std::string(START) + click(8, 8) +
                         "wait 12\ndump text @/caution_shown.txt\nwait 40\ndump text @/caution_after.txt\n" + EXIT;
    PavoRun result = run({"/F"}, script);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_SCREEN("browser_caution_shown", screen("caution_shown"));
    EXPECT_SCREEN("browser_caution_after", screen("caution_after"));
    EXPECT_EQ(read_file(drive_c("PHOTO.PIK")), "an earlier output");
}

TEST_F(ScreenRun, FieldsLongerThanTheirEditShowOnlyWhatIsEdited)
{
    // A path of 29 characters (28 typed and the backslash) in a field of 29
    // cells edited 28 wide, and a proposed output name of 50 characters in
    // a field of 45 cells edited 41 wide: once editing starts, no cell past
    // the edit width may still show characters the edit has dropped.
    const std::string path = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCC";
    const std::string out_dir = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDD\\";
    std::filesystem::create_directories(drive_c("AAAAAAAA/BBBBBBBB/CCCCCCC"));
    std::filesystem::create_directories(drive_c("AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDD"));
    write_targa("AAAAAAAA/BBBBBBBB/CCCCCCC/LONGNAME.TGA", 4, 3);
    std::string script = std::string(START) + click(23, 1) + typed_into_field(out_dir, 41) + "wait 40\n" +
                         click(5, 1) + typed_into_field(path, 28) + "wait 40\n" + click(8, 8) + "wait 40\n" +
                         "dump text @/proposed.txt\n" + click(23, 1) + "wait 1\nkey End\nwait 1\n" +
                         "dump text @/name_edited.txt\nkey Esc\nwait 40\n" + click(5, 1) +
                         "wait 1\nkey End\nwait 1\ndump text @/path_edited.txt\nkey Enter\nwait 40\n" +
                         "dump text @/path_after.txt\n" + EXIT;
    PavoRun result = run({"/F"}, script);
    ASSERT_EQ(result.status, 0) << result.errors;

    ScreenDump proposed = screen("proposed");
    EXPECT_EQ(proposed.text(23, 1, 45), (out_dir + "LONGNAME.PIK").substr(0, 45));
    ScreenDump name_edited = screen("name_edited");
    EXPECT_EQ(name_edited.text(23, 1, 45), (out_dir + "LONGNAME.PIK").substr(0, 41) + "    ");
    ScreenDump path_edited = screen("path_edited");
    EXPECT_EQ(path_edited.text(5, 2, 28), path.substr(1) + " ");
    // Enter gives the cut path its backslash again: the same directory, listed.
    ScreenDump path_after = screen("path_after");
    EXPECT_EQ(path_after.text(5, 2, 28), path.substr(1) + "\\");
    EXPECT_EQ(path_after.text(8, 6, 12), "LONGNAME.TGA");
}

}  // namespace
