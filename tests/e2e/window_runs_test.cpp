// The real pavo binary in a window on a virtual X server: the same script
// gives the same screens and the same files as headless, and the window
// shows the PC's monitor as the display dump has it, at the start-up and
// with a converted picture in the modes of each adapter.
#include "pavo_process.h"
#include "test_pictures.h"

#include "platform/window_frontend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

using namespace pavo_test;

// Every file a run left in its directory, by name (the runner's own excepted).
std::map<std::string, std::string> files_of(const std::filesystem::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".pavo-", 0) != 0) files[name] = read_file(entry.path());
    }
    return files;
}

struct FrontEndRun {
    PavoProcess process;
    std::map<std::string, std::string> files;
};

// The script in one front end: "terminal" at a pseudo-terminal, "window"
// on the virtual X server.
FrontEndRun run_in(const std::string& display, const std::vector<std::string>& arguments, const std::string& script,
           const ScratchDirectory& dir)
{
    write_file(dir.path / "PIC.TGA", targa_ramp(200, 150));
    write_file(dir.path / ".pavo-script", script);
    const Given given = display == "terminal" ? Given::pty : display == "window" ? Given::xvfb_display : Given::pipe;
    FrontEndRun r;
    r.process = run_to_end(
        pavo(dir.path, arguments, {"PAVO_DISPLAY=" + display, "PAVO_SCRIPT=" + (dir.path / ".pavo-script").string()}, given));
    r.files = files_of(dir.path);
    return r;
}

// Script lines: a click on a text cell of the control screen and time for its handler.
std::string click_cell(int row, int column, int wait = 40)
{
    return "click " + std::to_string(column * 8) + " " + std::to_string(row * 8) + "\nwait " + std::to_string(wait) + "\n";
}
// The control screen is up and takes the mouse about 60 ticks after the start.
const std::string START = "wait 60\n";
const std::string EXIT = click_cell(24, 70, 5);

// The window's PC panel against the display dump of the same moment: the
// dump sharply scaled to fill the 4:3 panel (the scaling itself is tested
// on its own), whatever the mode's resolution.
void expect_window_shows_display(const std::filesystem::path& window_png, const std::filesystem::path& display_png)
{
    RgbImage window, display;
    ASSERT_TRUE(read_png_file(window_png, window)) << window_png;
    ASSERT_TRUE(read_png_file(display_png, display)) << display_png;
    const WindowLayout l = window_layout(choose_pc_height(1920, 1080 - 40, true), true);
    ASSERT_EQ(window.width, l.width);
    ASSERT_EQ(window.height, l.height);
    const MonitorFit fit = fit_to_monitor(display.width, display.height, l.pc.w, l.pc.h);
    EXPECT_GE(fit.picture.w * 10, l.pc.w * 9) << display.width << " x " << display.height << " fills the panel";
    const RgbImage expected = sharp_scale(display, fit.picture.w, fit.picture.h);
    int wrong = 0;
    for (int y = 0; y < fit.picture.h; ++y)
        for (int x = 0; x < fit.picture.w; ++x) {
            const uint8_t* w = window.pixel(l.pc.x + fit.picture.x + x, l.pc.y + fit.picture.y + y);
            const uint8_t* e = expected.pixel(x, y);
            for (int c = 0; c < 3; ++c) wrong += std::abs(int(w[c]) - int(e[c])) > 2;
        }
    EXPECT_EQ(wrong, 0) << "of " << display.width << " x " << display.height;
    // Around the picture the monitor's border is black.
    if (fit.picture.x > 0) {
        EXPECT_EQ(window.pixel(l.pc.x + fit.picture.x - 1, l.pc.h / 2)[0], 0);
    }
}

struct WindowRuns : ::testing::Test {
    void SetUp() override
    {
        if (virtual_x_display().empty()) GTEST_SKIP() << virtual_x_display_missing();
    }

    // The script headless and in each of `displays`: the same status and the
    // same files (pictures and dumps), byte for byte.
    void expect_same_in(const std::vector<std::string>& displays, const std::vector<std::string>& arguments,
                        const std::string& script)
    {
        ScratchDirectory none_dir;
        const FrontEndRun none = run_in("none", arguments, script, none_dir);
        for (const std::string& display : displays) {
            SCOPED_TRACE(display);
            ScratchDirectory dir;
            const FrontEndRun shown = run_in(display, arguments, script, dir);
            EXPECT_EQ(none.process.status, shown.process.status) << shown.process.errors;
            if (display == "window") {
                EXPECT_EQ(shown.process.errors, "");
            }
            ASSERT_EQ(none.files.size(), shown.files.size());
            for (const auto& [name, contents] : none.files) {
                SCOPED_TRACE(name);
                ASSERT_EQ(shown.files.count(name), 1u);
                EXPECT_TRUE(shown.files.at(name) == contents);
            }
        }
    }
    void expect_same_in_both(const std::vector<std::string>& arguments, const std::string& script)
    {
        expect_same_in({"window"}, arguments, script);
    }
};

}  // namespace

TEST_F(WindowRuns, TheStartUpScreensAreTheSameAndTheWindowShowsThem)
{
    // The logo, then the control screen; left by EXIT.
    const std::string control = "wait 5\ndump display logo.png\nwait 55\n";
    expect_same_in_both({}, control + "dump text start.txt\ndump display start.png\n" + EXIT);

    ScratchDirectory dir;
    const FrontEndRun shots =
        run_in("window", {},
               control.substr(0, control.size() - 8) + "dump window logo_window.png\nwait 55\n"
               "dump text start.txt\ndump display start.png\ndump window start_window.png\n" + EXIT,
               dir);
    EXPECT_EQ(shots.process.status, 0) << shots.process.errors;
    EXPECT_NE(read_file(dir.path / "start.txt").find("PAVO Ver 1.83"), std::string::npos) << "the control screen";
    expect_window_shows_display(dir.path / "logo_window.png", dir.path / "logo.png");
    expect_window_shows_display(dir.path / "start_window.png", dir.path / "start.png");
    // The title rows agree: the dump says black on white (F0) with no blinking,
    // and the window shows white there.
    const std::string start = read_file(dir.path / "start.txt");
    EXPECT_EQ(start.substr(0, start.find('\n')), "PAVO text screen: mode 03h, 80 x 25");
    RgbImage window;
    ASSERT_TRUE(read_png_file(dir.path / "start_window.png", window));
    const WindowLayout l = window_layout(choose_pc_height(1920, 1080 - 40, true), true);
    // Row 1, column 4 of the text screen: a blank cell of the title row.
    const uint8_t* title = window.pixel(l.pc.x + (4 * 9 + 4) * l.pc.w / 720, l.pc.y + (16 + 8) * l.pc.h / 400);
    EXPECT_EQ(std::vector<int>(title, title + 3), (std::vector<int>{255, 255, 255}));
    keep_for_a_person(dir.path / "logo_window.png", "start_logo.png");
    keep_for_a_person(dir.path / "start_window.png", "control_screen.png");
}

// The sound libraries are tried as a person's machine has them (not SDL's
// silent driver the other tests use): on a machine without a sound device
// ALSA has much to say, and none of it reaches standard error.
TEST_F(WindowRuns, ASessionWithoutASoundDeviceSaysNothingOnStandardError)
{
    ScratchDirectory dir;
    write_file(dir.path / ".pavo-script", START + "dump window start.png\n" + EXIT);
    const PavoProcess run = run_to_end(pavo(dir.path, {"/F"},
                                            {"PAVO_DISPLAY=window", "SDL_AUDIODRIVER=",
                                             "PAVO_SCRIPT=" + (dir.path / ".pavo-script").string()},
                                            Given::xvfb_display));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(std::filesystem::exists(dir.path / "start.png"));
}

// A whole interactive session from a script: a picture picked from the list,
// GO in 640x480 on the Super VGA (the VGA+ row's middle button), S to save
// it, EXIT. Every front end writes the same dumps and the same files.
TEST_F(WindowRuns, AScriptedSessionIsTheSameInEveryFrontEnd)
{
    const std::string script = START + click_cell(8, 7) + "dump text picked.txt\n" + click_cell(11, 61) +
                               "dump text chosen.txt\n" + click_cell(22, 70, 400) + "dump display converted.png\n"
                               "key S\nwait 100\ndump text saved.txt\n" + EXIT;
    expect_same_in({"terminal", "window"}, {}, script);

    // What the headless run saw: the mode chosen, the picture shown and kept.
    ScratchDirectory dir;
    const FrontEndRun r = run_in("none", {}, script, dir);
    ASSERT_EQ(r.process.status, 0) << r.process.errors;
    EXPECT_NE(r.files.at("picked.txt").find("C:\\PIC.PIK"), std::string::npos) << r.files.at("picked.txt");
    RgbImage converted;
    ASSERT_TRUE(read_png_file(dir.path / "converted.png", converted));
    EXPECT_EQ(converted.width, 640);
    EXPECT_EQ(converted.height, 480);
    ASSERT_EQ(r.files.count("PIC.pik"), 1u) << "S saved the picture";
    EXPECT_NE(r.files.at("PAVO.PRM").find(" M9 "), std::string::npos) << r.files.at("PAVO.PRM");

    // The window shows the control screen with the picture picked, and the picture GO drew.
    ScratchDirectory shots;
    const FrontEndRun w = run_in("window", {},
                                 START + click_cell(8, 7) + "dump display picked.png\ndump window picked_window.png\n" +
                                     click_cell(11, 61) + click_cell(22, 70, 400) +
                                     "dump display converted.png\ndump window converted_window.png\nkey Esc\nwait 40\n" + EXIT,
                                 shots);
    ASSERT_EQ(w.process.status, 0) << w.process.errors;
    expect_window_shows_display(shots.path / "picked_window.png", shots.path / "picked.png");
    expect_window_shows_display(shots.path / "converted_window.png", shots.path / "converted.png");
    keep_for_a_person(shots.path / "picked_window.png", "session_picked.png");
    keep_for_a_person(shots.path / "converted_window.png", "session_go_640x480.png");
}

TEST_F(WindowRuns, AConvertedPictureIsTheSameAndTheWindowShowsItInEveryAdaptersModes)
{
    // EGA 320 x 200, EGA 640 x 350, Super VGA 640 x 480 and 800 x 600, Hercules; PIK, PCX and GIF.
    struct ModeCase {
        const char* mode;
        const char* output;
    };
    for (const ModeCase& m : {ModeCase{"M3", "F1"}, ModeCase{"M5", "F2"}, ModeCase{"M9", "F3"}, ModeCase{"M10", "F3"}, ModeCase{"M11", "F1"}}) {
        SCOPED_TRACE(m.mode);
        const std::vector<std::string> arguments = {"PIC.TGA", m.mode, m.output};
        expect_same_in_both(arguments, "dump text start.txt\ndump display end.png at end\n");

        ScratchDirectory dir;
        const FrontEndRun shot = run_in("window", arguments, "dump display end.png at end\ndump window window.png at end\n", dir);
        EXPECT_EQ(shot.process.status, 0) << shot.process.errors;
        expect_window_shows_display(dir.path / "window.png", dir.path / "end.png");
        keep_for_a_person(dir.path / "window.png", std::string("batch_") + m.mode + ".png");
    }
}
