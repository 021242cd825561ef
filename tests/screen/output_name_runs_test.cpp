// The output file name in whole interactive runs: the name edited to each
// refused form, each warning on the screen in its colours and the field
// redrawn after 25 ticks, compared cell by cell with the expected screens;
// what an accepted name or a bare directory leaves for GO.
#include "browser_fixture.h"
#include "screen_run.h"

#include <string>

namespace {

constexpr const char* START = "wait 30\n";
constexpr const char* EXIT = "click 600 192\n";

// The output name field cleared, `text` typed, Enter; dumps while the
// warning stands and once its 25 ticks are over.
std::string edit_name(const std::string& text, const std::string& name)
{
    return "click " + cell_position(23, 1) + "\n" + typed_into_field(text, 41) + "wait 12\ndump text @/" + name +
           "_shown.txt\nwait 30\ndump text @/" + name + "_after.txt\n";
}

struct NameCase {
    const char* typed;
    const char* name;    // of the expected screens, browser_output_NAME_shown and _after
};

TEST_F(ScreenRun, OutputNameEditedToEachRefusedForm)
{
    std::filesystem::create_directory(drive_c("OUT"));
    std::filesystem::create_directory(drive_c("V1.0"));
    write_file(drive_c("OUT/OLD.PIK"), "an earlier output");
    // A PIK is saved in the current directory: the file the caution is for.
    write_file(drive_c("OLD.PIK"), "an earlier PIK");
    const NameCase cases[] = {
        {"a:\\pic", "drive_not_available"},
        {"pi*c", "invalid"},
        {"c:\\out\\old", "caution"},
        {"c:\\none\\", "path_not_found"},
        {"c:\\none\\pic", "cannot_open"},
        {"c:\\v1.0\\pic", "dot_in_directory"},   // accepted, and given no extension
        {"", "start_dir"},
    };
    std::string script = START;
    for (const NameCase& c : cases) script += edit_name(c.typed, c.name);
    PavoRun result = run({"/F"}, script + EXIT);
    EXPECT_EQ(result.status, 0) << result.errors;
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_SCREEN(std::string("browser_output_") + c.name + "_shown", screen(std::string(c.name) + "_shown"));
        EXPECT_SCREEN(std::string("browser_output_") + c.name + "_after", screen(std::string(c.name) + "_after"));
    }
    EXPECT_EQ(read_file(drive_c("OUT/OLD.PIK")), "an earlier output");
}

TEST_F(ScreenRun, ADirectoryAloneIsRememberedButNoOutputName)
{
    std::filesystem::create_directory(drive_c("OUT"));
    write_targa("PHOTO.TGA", 4, 3);
    // C:\OUT\ typed: no message; GO still has no output name. Then the
    // picture chosen: its name is proposed in C:\OUT\ and accepted.
    std::string script = std::string(START) + edit_name("c:\\out\\", "directory") + "click " +
                         cell_position(22, 70) + "\nwait 12\ndump text @/go_refused.txt\nwait 40\n" + "click " +
                         cell_position(8, 8) + "\nwait 5\ndump text @/proposed.txt\n" + EXIT;
    PavoRun result = run({"/F"}, script);
    EXPECT_EQ(result.status, 0) << result.errors;
    ScreenDump shown = screen("directory_shown");
    // (The mouse pointer stands on the field's first cell.)
    EXPECT_EQ(shown.text(23, 2, 44), ":\\OUT\\" + std::string(38, ' '));
    ScreenDump refused = screen("go_refused");
    EXPECT_EQ(refused.text(23, 1, 45), "               No Output Name!               ");
    ScreenDump proposed = screen("proposed");
    EXPECT_EQ(proposed.text(23, 1, 17), "C:\\OUT\\PHOTO.PIK ");
    EXPECT_NE(read_file(drive_c("PAVO.PRM")).find("C:\\OUT\\"), std::string::npos)
        << "the output directory is kept for the next run";
    EXPECT_FALSE(std::filesystem::exists(drive_c("OUT/pavotest.xxx")));
}

TEST_F(ScreenRun, OutputTypeButtonGivesTheNameItsExtension)
{
    write_targa("PHOTO.TGA", 4, 3);
    write_file(drive_c("PHOTO.GIF"), "an earlier output");
    const std::string type_button = "click " + cell_position(13, 30) + "\n";
    std::string script = std::string(START) + "click " + cell_position(8, 8) + "\nwait 5\n" + type_button +
                         "wait 5\ndump text @/pcx.txt\n" + type_button + "wait 12\ndump text @/gif_shown.txt\n" +
                         "wait 30\ndump text @/gif_after.txt\n" + type_button + "wait 5\ndump text @/pik.txt\n" + EXIT;
    PavoRun result = run({"/F"}, script);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_SCREEN("browser_output_type_pcx", screen("pcx"));
    EXPECT_SCREEN("browser_output_type_gif_shown", screen("gif_shown"));
    EXPECT_SCREEN("browser_output_type_gif_after", screen("gif_after"));
    EXPECT_SCREEN("browser_output_type_pik", screen("pik"));
}

// A GIF saved from the control screen is PHOTO.gif beside PHOTO.pik, as a
// batch run names it, while the field shows PHOTO.GIF; an extension the
// person typed is the file's as typed.
TEST_F(ScreenRun, ASaveHasTheLowerCaseExtensionUnlessItWasTyped)
{
    write_targa("PHOTO.TGA", 4, 3);
    const std::string type_button = "click " + cell_position(13, 30) + "\nwait 5\n";
    const std::string go_and_save = "click " + cell_position(22, 70) + "\nwait 300\nkey S\nwait 100\n";
    std::string script = std::string(START) + "click " + cell_position(8, 8) + "\nwait 5\n" + go_and_save +
                         type_button + type_button + "dump text @/gif.txt\n" + go_and_save +
                         edit_name("c:\\shot.gif", "typed") + go_and_save + EXIT;
    PavoRun result = run({"/F"}, script);
    EXPECT_EQ(result.status, 0) << result.errors;
    // (The PIK save left only the base name in the field.)
    EXPECT_EQ(screen("gif").text(23, 1, 10), "PHOTO.GIF ");
    EXPECT_TRUE(std::filesystem::exists(drive_c("PHOTO.pik")));
    EXPECT_TRUE(std::filesystem::exists(drive_c("PHOTO.gif")));
    EXPECT_FALSE(std::filesystem::exists(drive_c("PHOTO.GIF")));
    EXPECT_TRUE(std::filesystem::exists(drive_c("SHOT.GIF"))) << "typed: kept as typed (in the field's capitals)";
}

}  // namespace
