// SHELL: the user's shell (SHELL, given by its full path) runs with the
// picture directory current; afterwards the control screen is back, the
// start directory is current on its drive again, and the picture list shows
// what the shell left. Run in this test's process with /dev/null for the
// terminal; scripted runs of the program have no shell and say so.
#include "browser_fixture.h"
#include "options_runs.h"

#include "core/parameter_file.h"
#include "core/settings.h"
#include "platform/dos.h"
#include "platform/script.h"
#include "platform/winlib.h"
#include "screen/control_layout.h"
#include "screen/control_loop.h"
#include "screen/control_screen.h"
#include "screen/picture_browser.h"
#include "screen/shell.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace {

struct ShellRun : BrowserTest {
    std::string saved_shell;
    bool had_shell = false;

    void SetUp() override
    {
        BrowserTest::SetUp();
        std::filesystem::create_directory(root / "D");
        for (const char* name : {"A.TGA", "B.TGA", "C.TGA"}) write_file(name, "picture");
        write_file("SUB/KEEP.TXT");
        if (const char* shell = std::getenv("SHELL")) saved_shell = shell, had_shell = true;
        boot("", true, "D=" + (root / "D").string());
        dos_set_shell_terminal("/dev/null");
        draw_control_screen();
        build_picture_list();
    }
    void TearDown() override
    {
        if (had_shell) setenv("SHELL", saved_shell.c_str(), 1);
        else unsetenv("SHELL");
        BrowserTest::TearDown();
    }

    // A shell of `commands` for SHELL.
    void shell_script(const std::string& commands)
    {
        const std::filesystem::path path = root / "shell.sh";   // outside C:
        std::ofstream(path) << "#!/bin/sh\n" << commands << "\n";
        chmod(path.c_str(), 0755);
        setenv("SHELL", path.c_str(), 1);
    }
    void select(const char* name)
    {
        for (int16_t i = 0; i < picture_list.dir_size; ++i)
            if (std::strcmp(picture_list.dir_entry[size_t(i)].fname, name) == 0) picture_list.dir_selected = i;
        std::strcpy(picture_list.selected_name, name);
    }
    std::vector<std::string> listed() const
    {
        std::vector<std::string> names;
        for (int16_t i = 0; i < picture_list.dir_size; ++i) names.push_back(picture_list.dir_entry[size_t(i)].fname);
        return names;
    }
    // The SHELL button, as the control screen's dispatcher takes a click on
    // it: the shell, then the control screen built again.
    static void click_shell() { dispatch_click(pointer_x(control_layout.shell), pointer_y(control_layout.shell), 0); }
    static ScreenDump text_screen()
    {
        ScreenDump s;
        std::string error;
        EXPECT_TRUE(parse_screen_dump(script_text_screen(), s, error)) << error;
        return s;
    }
};

}  // namespace

TEST_F(ShellRun, AShellThatDeletesTheSelectedPicture)
{
    select("B.TGA");
    shell_script("rm B.TGA");
    click_shell();
    EXPECT_EQ(listed(), (std::vector<std::string>{"A.TGA", "C.TGA"}));
    EXPECT_EQ(picture_list.dir_selected, -1);
    EXPECT_STREQ(picture_list.selected_name, "");
    ScreenDump s = text_screen();
    EXPECT_EQ(s.text(1, 33, 14), " PAVO Ver 1.83");
    EXPECT_EQ(s.text(8, 6, 14), "A.TGA         ");
    EXPECT_EQ(s.text(9, 6, 14), "C.TGA         ");
    for (int row = 8; row <= 9; ++row) EXPECT_EQ(s.bg_at(row, 6), BLACK) << "nothing is selected";
}

TEST_F(ShellRun, AShellThatAddsPicturesKeepsTheSelection)
{
    select("C.TGA");
    shell_script("echo picture > NEW.TGA");
    click_shell();
    EXPECT_EQ(listed(), (std::vector<std::string>{"A.TGA", "B.TGA", "C.TGA", "NEW.TGA"}));
    ASSERT_EQ(picture_list.dir_selected, 2);
    ScreenDump s = text_screen();
    EXPECT_EQ(s.text(10, 6, 5), "C.TGA");
    EXPECT_EQ(s.bg_at(10, 6), LIGHTGREY);
    EXPECT_EQ(s.text(11, 6, 7), "NEW.TGA");
}

// Whatever directory and drive were current, the start directory is current
// again afterwards, and the parameter file is written there.
TEST_F(ShellRun, AfterTheShellTheStartDirectoryIsCurrent)
{
    shell_script("echo here > WAS.TXT; cd /");
    ASSERT_EQ(dos_change_directory("C:\\SUB"), 0);
    ASSERT_EQ(dos_set_drive(3), 0);   // D:
    click_shell();
    EXPECT_TRUE(std::filesystem::exists(root / "D" / "WAS.TXT")) << "the shell starts where the program is";
    EXPECT_EQ(dos_get_drive(), 2);
    char directory[80] = {};
    ASSERT_EQ(dos_get_current_directory(0, directory, sizeof directory), 0);
    EXPECT_STREQ(directory, "");
    EXPECT_EQ(write_parameter_file(), 0);
    EXPECT_TRUE(std::filesystem::exists(root / "C" / "PAVO.PRM"));
    EXPECT_FALSE(std::filesystem::exists(root / "C" / "SUB" / "PAVO.PRM"));
}

// A SHELL without its full path would be looked for where the shell
// starts, the picture directory: /bin/sh runs instead.
TEST_F(ShellRun, ARelativeShellNameIsNotRun)
{
    std::ofstream(root / "C" / "planted") << "#!/bin/sh\necho planted > PLANTED.TXT\n";
    chmod((root / "C" / "planted").c_str(), 0755);
    setenv("SHELL", "planted", 1);
    click_shell();
    EXPECT_FALSE(std::filesystem::exists(root / "C" / "PLANTED.TXT"));
}

TEST_F(ShellRun, WithoutATerminalTheButtonSaysSo)
{
    dos_set_shell_terminal((root / "no-such-terminal").c_str());
    shell_script("echo ran > RAN.TXT");
    const ScreenDump before = text_screen();
    shell_to_dos();
    EXPECT_FALSE(std::filesystem::exists(root / "C" / "RAN.TXT"));
    EXPECT_EQ(screen_differences(before, text_screen()), "");
}

// A scripted run has nobody to type into a shell: the button says so for
// 25 ticks and the control screen goes on.
TEST_F(OptionsRun, ScriptedRunsSayTheShellIsNotAvailable)
{
    run_script(START_WAIT + "dump text @/before.txt\nclick " + cell_position(24, 52) + "\nwait 10\ndump text @/message.txt\n" +
               "wait 30\nmove 0 0\nwait 1\ndump text @/after.txt\n" + EXIT_CLICK);
    ASSERT_EQ(last.status, 0) << last.errors;
    ScreenDump message = screen("message");
    EXPECT_EQ(message.text(24, 50, 8), "NO SHELL");
    EXPECT_EQ(message.fg_at(24, 50), WHITE);
    EXPECT_EQ(message.bg_at(24, 50), RED);
    ScreenDump after = screen("after");
    EXPECT_EQ(after.text(24, 50, 8), "  SHELL ");
    EXPECT_EQ(after.bg_at(24, 50), LIGHTGREY);
    EXPECT_NE(last.errors.find("shell"), std::string::npos) << last.errors;
}
