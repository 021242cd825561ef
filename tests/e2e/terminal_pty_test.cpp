// The terminal front end's whole stream, as pavo sends it to a terminal (a
// pseudo-terminal here): read back by a terminal emulator it is the text
// screen the program left, and a graphics mode becomes the picture kind the
// terminal said it has.
#include "pavo_process.h"
#include "test_pictures.h"
#include "terminal_emulator.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>

using namespace pavo_test;

namespace {

std::array<uint8_t, 3> vga_colour(int value)
{
    // The VGA's text colours after a mode set (the default DAC of mode 3).
    static const std::array<std::array<uint8_t, 3>, 16> COLOURS = {{
        {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
        {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
        {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
        {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
    }};
    return COLOURS[size_t(value)];
}

// pavo at a pseudo-terminal of 80 x 25, the warning screen of a PC without
// the board, the terminal emulator fed as the bytes come.
struct WarningScreenRun {
    ScratchDirectory dir;
    TerminalEmulator emulator;
    std::string output;
    int terminal = -1;
    pid_t pid = -1;

    void start()
    {
        // A dump of the screen while the program waits for the key.
        write_file(dir.path / "run.scr", "wait 60\ndump text warning.txt\n");
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        pid = forkpty(&terminal, nullptr, nullptr, &size);
        if (pid == 0) {
            if (chdir(dir.path.c_str()) != 0) _exit(126);
            setenv("PAVO_DISPLAY", "terminal", 1);
            setenv("PAVO_BOARD", "absent", 1);
            setenv("PAVO_SCRIPT", "run.scr", 1);
            setenv("PAVO_DRIVES", ("C=" + dir.path.string()).c_str(), 1);
            setenv("COLORTERM", "truecolor", 1);
            execl(PAVO_BINARY, PAVO_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // Reads until `done` says so or the output has been quiet for `quiet_ms`
    // after it; false when the run ends or 20 seconds pass first.
    template <typename Done>
    bool read_until(Done done, int quiet_ms = 200)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool reached = false;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd in{terminal, POLLIN, 0};
            if (poll(&in, 1, reached ? quiet_ms : 50) <= 0) {
                if (reached) return true;
                reached = done();
                continue;
            }
            char buffer[4096];
            ssize_t n = read(terminal, buffer, sizeof buffer);
            if (n <= 0) return false;
            output.append(buffer, size_t(n));
            emulator.feed(std::string(buffer, size_t(n)));
        }
        return false;
    }
    int finish()
    {
        read_until([] { return false; });
        int status = 0;
        waitpid(pid, &status, 0);
        close(terminal);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST(TerminalStream, AnEmulatorFedTheWholeStreamShowsTheTextScreen)
{
    WarningScreenRun run;
    run.start();
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(run.read_until([&] { return std::filesystem::exists(run.dir.path / "warning.txt"); }));
    const TextDump dump(read_file(run.dir.path / "warning.txt"));
    ASSERT_EQ(dump.rows, 25);
    EXPECT_NE(dump.characters(12).find("Possible Problem"), std::string::npos);
    const TerminalEmulator& e = run.emulator;
    for (int row = 0; row < 25; ++row) {
        ASSERT_EQ(e.text(row), dump.characters(row)) << "row " << row;
        for (int column = 0; column < 80; ++column) {
            const VTermScreenCell c = e.cell(row, column);
            ASSERT_EQ(e.rgb(c.fg), vga_colour(dump.foreground(row, column))) << row << "," << column;
            ASSERT_EQ(e.rgb(c.bg), vga_colour(dump.background(row, column) & 7)) << row << "," << column;
        }
    }
    // A headless run of the same script dumps the same screen.
    ScratchDirectory headless;
    write_file(headless.path / "run.scr", read_file(run.dir.path / "run.scr"));
    const PavoProcess alone = run_pavo(headless.path, {}, {"PAVO_BOARD=absent", "PAVO_SCRIPT=run.scr"});
    EXPECT_EQ(read_file(headless.path / "warning.txt"), read_file(run.dir.path / "warning.txt")) << alone.errors;

    // The key: the program goes on and ends, and the terminal leaves the
    // alternate screen it entered.
    const size_t drawn = run.output.size();
    ASSERT_EQ(write(run.terminal, "x", 1), 1);
    EXPECT_EQ(run.finish(), 0);
    EXPECT_NE(run.output.find("\x1b[?1049h"), std::string::npos);
    EXPECT_NE(run.output.find("\x1b[?1049l", drawn), std::string::npos);
    EXPECT_NE(run.output.find("The control screen is not part of this build", drawn), std::string::npos);
}

TEST(TerminalStream, GraphicsModesArePicturesOfTheKindTheTerminalHas)
{
    struct Case {
        const char* terminal;
        std::string answer;     // to the graphics query
        std::string picture;    // what the picture is sent as
    };
    const Case cases[] = {
        {"sixel", "\x1b[?62;4;22c", "\x1bP[0-9;]*q"},
        {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", "\x1b_Ga=T"},
        {"neither", "\x1b[?62;22c", "\xe2\x96[\x80\x84]"},   // half blocks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminal);
        ScratchDirectory dir;
        write_file(dir.path / "PIC.TGA", targa_ramp(64, 48));
        const PavoProcess run = run_pavo_at_terminal(dir.path, {"PIC.TGA", "M9", "F3"}, {{"\x1b[c", c.answer}}, 30,
                                                     {"PAVO_DISPLAY=terminal", "COLORTERM=truecolor"});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(std::regex_search(run.output, std::regex(c.picture))) << testing::PrintToString(run.output.substr(0, 400));
        EXPECT_EQ(read_file(dir.path / "PIC.gif").substr(0, 6), "GIF87a");
    }
}

}  // namespace
