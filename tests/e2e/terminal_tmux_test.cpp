// The terminal front end as a person meets it: pavo in a tmux window, typed
// at with send-keys, clicked at with SGR mouse reports, read back with
// capture-pane; after every way out the shell gets its terminal back as it
// was (the same stty settings, the normal screen, no mouse reporting).
#include "pavo_process.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using pavo_test::read_file;

namespace {

std::string shell_quoted(const std::string& word)
{
    std::string q = "'";
    for (char c : word) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a shell command; its standard output.
std::string run(const std::string& command, int* status = nullptr)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    int s = pclose(pipe);
    if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return output;
}

const char CONTROL_SCREEN[] = "PAVO Ver 1.83";
// The mouse pointer where the control screen puts it at the start (row 3,
// column 3): drawn once the screen takes the mouse, which it resets first.
const char POINTER_AT_START[] = "└──↑─";

bool tmux_installed() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

struct TerminalInTmux : ::testing::Test {
    std::filesystem::path root;
    std::string socket;

    void SetUp() override
    {
        if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed (tools/setup.sh installs it): the terminal front end is not tried";
        char pattern[] = "/tmp/pavo-e2e-tmux-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        std::filesystem::create_directory(root / "C");
        socket = (root / "tmux.sock").string();
    }
    void TearDown() override
    {
        if (socket.empty()) return;
        tmux("kill-server");
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::string tmux(const std::string& arguments)
    {
        return run("tmux -S " + shell_quoted(socket) + " " + arguments + " 2>/dev/null");
    }
    // A shell with a plain prompt in a window of `columns` x `rows`.
    void start_shell(int columns, int rows)
    {
        tmux("-f /dev/null new-session -d -s pavo -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
             " " + shell_quoted("cd " + shell_quoted((root / "C").string()) + " && env PS1='shell> ' sh"));
        tmux("set-option -g window-size manual");
        ASSERT_TRUE(wait_for("shell>")) << screen();
        // What the terminal is like before pavo: compared after it.
        type_line("stty -g > ../stty.before");
    }
    std::string screen() { return tmux("capture-pane -p -t pavo"); }
    // Waits until the screen shows `text` (or one of `texts`); false after `seconds`.
    bool wait_for(const std::string& text, double seconds = 10) { return wait_for_any({text}, seconds); }
    bool wait_for_any(const std::vector<std::string>& texts, double seconds = 10)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            const std::string shown = screen();
            for (const std::string& text : texts)
                if (shown.find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void type_line(const std::string& line)
    {
        tmux("send-keys -t pavo -l " + shell_quoted(line));
        tmux("send-keys -t pavo Enter");
    }
    // Bytes as the terminal would send them (a mouse report, a sequence).
    void send_bytes(const std::string& bytes)
    {
        std::string hex;
        char two[4];
        for (unsigned char c : bytes) {
            std::snprintf(two, sizeof two, " %02x", c);
            hex += two;
        }
        tmux("send-keys -t pavo -H" + hex);
    }
    // A click with the left button on a text cell, as xterm's SGR reports
    // send it (they count rows and columns from 1).
    void click_cell(int row, int column)
    {
        const std::string at = std::to_string(column + 1) + ";" + std::to_string(row + 1);
        send_bytes("\x1b[<0;" + at + "M\x1b[<0;" + at + "m");
    }
    // The control screen, once it takes the mouse.
    void wait_for_the_control_screen()
    {
        ASSERT_TRUE(wait_for(CONTROL_SCREEN)) << screen();
        ASSERT_TRUE(wait_for(POINTER_AT_START)) << screen();
    }
    // From the warning screen on: the key that goes on to the control screen.
    void on_to_the_control_screen(const std::string& key = "x")
    {
        tmux("send-keys -t pavo " + key);
        wait_for_the_control_screen();
    }
    // EXIT, bottom right of the control screen (row 24, columns 69..76).
    void click_exit() { click_cell(24, 70); }
    // The pane's modes as tmux sees them: alternate screen, any mouse mode, cursor shown.
    std::string modes() { return tmux("display-message -p -t pavo '#{alternate_on} #{mouse_any_flag} #{cursor_flag}'"); }

    // Starts pavo without the board (its start-up stops at the card warning
    // screen until a key), writing its process id to ../pavo.pid.
    void start_pavo(const std::string& environment = "")
    {
        type_line("clear; env PAVO_BOARD=absent PAVO_DRIVES=C=" + (root / "C").string() + " " + environment +
                  " sh -c 'echo $$ > ../pavo.pid; exec " + std::string(PAVO_BINARY) + "'; echo \"status $?\"");
    }
    int pavo_pid() { return std::atoi(read_file(root / "pavo.pid").c_str()); }

    // After pavo: the prompt, the shell's terminal settings as they were, the
    // normal screen, no mouse reporting, the cursor shown.
    void expect_terminal_given_back(const std::string& status)
    {
        ASSERT_TRUE(wait_for("status " + status)) << screen();
        expect_clean_terminal();
    }
    void expect_clean_terminal()
    {
        EXPECT_EQ(modes(), "0 0 1\n");
        // The command line itself must not hold the word waited for.
        type_line("stty -g > ../stty.after; echo compa\"\"red");
        ASSERT_TRUE(wait_for("compared")) << screen();
        EXPECT_EQ(read_file(root / "stty.after"), read_file(root / "stty.before"));
        const std::string shown = screen();
        const size_t end = shown.find_last_not_of('\n');
        EXPECT_EQ(shown.substr(shown.rfind('\n', end) + 1, end - shown.rfind('\n', end)), "shell>") << shown;
    }
};

const char WARNING[] = "Possible Problem with Digitizing Card Setup";

TEST_F(TerminalInTmux, TheScreenTakesKeysAndMouseReportsAndTheShellGetsItsTerminalBack)
{
    start_shell(80, 25);
    start_pavo();
    ASSERT_TRUE(wait_for(WARNING)) << screen();
    EXPECT_EQ(modes().substr(0, 4), "1 1 ");
    const std::string before = screen();
    EXPECT_NE(before.find("Any Key To Run PAVO Without Confirming Card"), std::string::npos) << before;
    // Mouse reports and a key the PC lacks are not keys: the warning stays.
    send_bytes("\x1b[<35;10;5M\x1b[<0;10;5M\x1b[<0;10;5m\x1b[23~");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(screen(), before);
    on_to_the_control_screen();
    // A click beside the buttons does nothing (the pointer is moved there
    // first, for the arrow it draws); one on EXIT ends the run.
    send_bytes("\x1b[<35;41;4M");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const std::string control = screen();
    EXPECT_EQ(control.find(POINTER_AT_START), std::string::npos) << control;
    click_cell(3, 40);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(screen(), control);
    click_exit();
    expect_terminal_given_back("0");
    // The control screen was on the alternate screen: the shell's is as it was.
    EXPECT_EQ(screen().find(CONTROL_SCREEN), std::string::npos) << screen();
}

// A new user's session: pavo at the shell, a picture picked from the list,
// 640x480 on the Super VGA (clicked at the very left of its button), GO,
// back with Esc, EXIT; the shell's screen is as it was before.
TEST_F(TerminalInTmux, ASessionThroughTheControlScreenEndsAtACleanPrompt)
{
    std::ofstream(root / "C" / "PIC.TGA", std::ios::binary) << targa_ramp(64, 48);
    start_shell(80, 25);
    type_line("clear; env PAVO_DRIVES=C=" + (root / "C").string() + " " + std::string(PAVO_BINARY) +
              "; echo \"status $?\"");
    wait_for_the_control_screen();
    EXPECT_EQ(modes().substr(0, 4), "1 1 ");
    EXPECT_NE(screen().find("Output File Name"), std::string::npos) << screen();
    // The title rows are black on bright white (white of the 256 colours, or
    // of the 16), not blinking (tmux writes blinking as a 5m of its own).
    std::istringstream coloured(tmux("capture-pane -e -p -t pavo"));
    std::string title_row;
    for (int row = 0; row <= 1 && std::getline(coloured, title_row);) ++row;
    EXPECT_TRUE(title_row.find("48;5;231m") != std::string::npos || title_row.find("107m") != std::string::npos ||
                title_row.find("48;2;255;255;255m") != std::string::npos)
        << testing::PrintToString(title_row);
    EXPECT_FALSE(std::regex_search(title_row, std::regex("\x1b\\[(5|[0-9;]*;5)m")))
        << testing::PrintToString(title_row);
    // The terminal's title names what to do.
    EXPECT_NE(tmux("display-message -p -t pavo '#{pane_title}'").find("HELP lists the keys"), std::string::npos);
    click_cell(8, 7);
    ASSERT_TRUE(wait_for("C:\\PIC.PIK")) << screen();
    click_cell(11, 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    click_cell(22, 70);
    // The picture, in half blocks (tmux has neither sixel nor kitty's pictures).
    ASSERT_TRUE(wait_for_any({"▀", "▄"})) << screen();
    EXPECT_EQ(screen().find(CONTROL_SCREEN), std::string::npos) << screen();
    EXPECT_NE(tmux("display-message -p -t pavo '#{pane_title}'").find("S save, Esc back, F1..F10 colours"),
              std::string::npos);
    // Esc ends the view once the picture is complete; a key pressed while it
    // is still being drawn is taken by the abort-or-save poll, so the person
    // presses again (Esc on the control screen does nothing).
    bool back = false;
    for (int tries = 0; tries < 20 && !back; ++tries) {
        tmux("send-keys -t pavo Escape");
        back = wait_for(CONTROL_SCREEN, 2);
    }
    ASSERT_TRUE(back) << screen();
    // Back with the pointer on GO.
    ASSERT_TRUE(wait_for("GRAB    ↑  GO")) << screen();
    click_exit();
    expect_terminal_given_back("0");
    EXPECT_EQ(screen().find(CONTROL_SCREEN), std::string::npos) << screen();
    // The conversion's progress dots were for the PC's screen: none follow the run into the shell.
    EXPECT_EQ(screen().find("working"), std::string::npos) << screen();
    // The mode kept is the one clicked: 640x480, M9.
    EXPECT_NE(read_file(root / "C" / "PAVO.PRM").find(" M9 "), std::string::npos) << read_file(root / "C" / "PAVO.PRM");
}

TEST_F(TerminalInTmux, F12ShowsTheBoardsMonitorAndF12AgainThePcs)
{
    start_shell(80, 25);
    start_pavo();
    ASSERT_TRUE(wait_for(WARNING)) << screen();
    tmux("send-keys -t pavo F12");
    ASSERT_TRUE(wait_for("This PC has no VISION 16 board")) << screen();
    EXPECT_EQ(screen().find(WARNING), std::string::npos);
    tmux("send-keys -t pavo F12");
    ASSERT_TRUE(wait_for(WARNING)) << screen();
    on_to_the_control_screen();
    click_exit();
    expect_terminal_given_back("0");

    // With the board: its monitor, and the line that says how to get back.
    type_line("clear; env PAVO_DRIVES=C=" + (root / "C").string() + " " + std::string(PAVO_BINARY) +
              "; echo \"status $?\"");
    wait_for_the_control_screen();
    tmux("send-keys -t pavo F12");
    ASSERT_TRUE(wait_for("F12: back to the PC's monitor")) << screen();
    EXPECT_NE(screen().find("VISION 16 monitor: frame held"), std::string::npos) << screen();
    EXPECT_NE(screen().find(" test signal"), std::string::npos) << "the source it shows" << screen();
    EXPECT_EQ(screen().find(CONTROL_SCREEN), std::string::npos) << screen();
    // The mouse belongs to the PC's monitor: a click here is no click on EXIT.
    click_exit();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_NE(screen().find("VISION 16 monitor"), std::string::npos) << screen();
    tmux("send-keys -t pavo F12");
    ASSERT_TRUE(wait_for(CONTROL_SCREEN)) << screen();
    click_exit();
    expect_terminal_given_back("0");
}

TEST_F(TerminalInTmux, ASmallTerminalIsToldAndTheScreenComesWhenItIsLargeEnough)
{
    start_shell(60, 20);
    start_pavo();
    ASSERT_TRUE(wait_for("PAVO needs a terminal of at least 80 x 25.")) << screen();
    EXPECT_NE(screen().find("This one is 60 x 20"), std::string::npos) << screen();
    tmux("resize-window -t pavo -x 80 -y 25");
    ASSERT_TRUE(wait_for(WARNING)) << screen();
    EXPECT_EQ(screen().find("PAVO needs"), std::string::npos) << screen();
    tmux("resize-window -t pavo -x 79 -y 25");
    ASSERT_TRUE(wait_for("This one is 79 x 25")) << screen();
    tmux("resize-window -t pavo -x 100 -y 30");
    ASSERT_TRUE(wait_for(WARNING)) << screen();
    on_to_the_control_screen("Enter");
    // In the larger terminal the screen is centred (2 rows down, 10 columns
    // in), and its buttons with it.
    std::istringstream rows(screen());
    std::string line;
    for (int row = 0; row <= 2 && std::getline(rows, line);) ++row;
    EXPECT_EQ(line.rfind(std::string(10, ' ') + "\u250C", 0), 0u) << screen();
    click_cell(24 + 2, 70 + 10);
    expect_terminal_given_back("0");
}

TEST_F(TerminalInTmux, SignalsThatEndTheRunGiveTheTerminalBack)
{
    struct Case {
        const char* how;
        int signal;           // 0: Ctrl-C typed at the terminal
        std::string status;   // as the shell reports a process ended by the signal
    };
    const Case cases[] = {
        {"Ctrl-C", 0, "130"},
        {"SIGTERM", SIGTERM, "143"},
        {"SIGHUP", SIGHUP, "129"},
        {"SIGSEGV (a crash)", SIGSEGV, "139"},
        {"SIGABRT", SIGABRT, "134"},
        {"SIGQUIT", SIGQUIT, "131"},
        {"SIGUSR1", SIGUSR1, "138"},
        {"SIGUSR2", SIGUSR2, "140"},
        {"SIGALRM", SIGALRM, "142"},
        {"SIGPIPE", SIGPIPE, "141"},
        {"SIGVTALRM", SIGVTALRM, "154"},
        {"SIGPROF", SIGPROF, "155"},
        {"SIGRTMIN", SIGRTMIN, std::to_string(128 + SIGRTMIN)},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // The rest of the signals that end a process, for the long run
    // (tools/signal_points.sh sets PAVO_SIGNAL_POINTS).
    if (std::getenv("PAVO_SIGNAL_POINTS"))
        for (int n : {SIGIO, SIGPWR, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGTRAP, SIGSYS, SIGBUS, SIGFPE, SIGILL, SIGRTMAX})
            all.push_back({strsignal(n), n, std::to_string(128 + n)});
    start_shell(80, 25);
    for (const Case& c : all) {
        SCOPED_TRACE(c.how);
        start_pavo();
        ASSERT_TRUE(wait_for(WARNING)) << screen();
        if (c.signal == 0) {
            // The interactive shell drops the rest of a command line that
            // Ctrl-C ended: ask it for the status once its prompt is back.
            tmux("send-keys -t pavo C-c");
            ASSERT_TRUE(wait_for("shell>")) << screen();
            type_line("echo \"status $?\"");
        } else {
            kill(pavo_pid(), c.signal);
        }
        expect_terminal_given_back(c.status);
    }
}

// SHELL runs the user's shell on the terminal with nothing of the run's but
// the terminal itself; a signal that ends the run while the shell runs ends
// the shell (and what it runs) first, and then the terminal is given back.
TEST_F(TerminalInTmux, TheShellGetsOnlyTheTerminalAndEndsWithTheRun)
{
    const std::filesystem::path shell = root / "shell.sh";
    std::ofstream(shell) << "#!/bin/sh\n"
                            "for fd in 3 4 5 6 7 8 9; do [ -e /proc/$$/fd/$fd ] && echo \"fd $fd\"; done > ../fds\n"
                            "echo $$ > ../shell.pid\n"
                            "echo 'in the shell'\n"
                            "exec sleep 300\n";
    std::filesystem::permissions(shell, std::filesystem::perms::owner_all);
    start_shell(80, 25);
    start_pavo("SHELL=" + shell.string());
    ASSERT_TRUE(wait_for(WARNING)) << screen();
    on_to_the_control_screen();
    click_cell(24, 52);
    ASSERT_TRUE(wait_for("in the shell")) << screen();
    EXPECT_EQ(read_file(root / "fds"), "") << "descriptors the shell inherited beyond 0, 1 and 2";
    const int shell_pid = std::atoi(read_file(root / "shell.pid").c_str());
    ASSERT_GT(shell_pid, 0);
    kill(pavo_pid(), SIGTERM);
    expect_terminal_given_back("143");
    EXPECT_NE(kill(shell_pid, 0), 0) << "the shell's program outlived the run";
    if (kill(shell_pid, 0) == 0) kill(shell_pid, SIGKILL);
}

TEST_F(TerminalInTmux, CtrlZGivesTheTerminalBackUntilTheRunGoesOn)
{
    start_shell(80, 25);
    // The shell's own job control: in an interactive sh, pavo as its job.
    type_line("set -m");
    type_line("clear; env PAVO_BOARD=absent PAVO_DRIVES=C=" + (root / "C").string() + " " + std::string(PAVO_BINARY));
    ASSERT_TRUE(wait_for(WARNING)) << screen();
    tmux("send-keys -t pavo C-z");
    ASSERT_TRUE(wait_for("shell>")) << screen();
    expect_clean_terminal();
    type_line("fg");
    ASSERT_TRUE(wait_for(WARNING)) << screen();
    EXPECT_EQ(modes().substr(0, 4), "1 1 ");
    on_to_the_control_screen();
    click_exit();
    // Once the run has given the terminal back, the shell reads again.
    for (int i = 0; i < 200 && modes() != "0 0 1\n"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    type_line("echo \"status $?\"");
    expect_terminal_given_back("0");
}

// Standard error is held while the screen is up: the message stays.
TEST_F(TerminalInTmux, AnErrorMessageIsReadAfterTheScreenCloses)
{
    std::ofstream(root / "C" / "bad.scr") << "bogus line\n";
    start_shell(80, 25);
    type_line("env PAVO_DISPLAY=terminal PAVO_SCRIPT=bad.scr " + std::string(PAVO_BINARY) + "; echo \"status $?\"");
    expect_terminal_given_back("2");
    EXPECT_NE(screen().find("pavo: "), std::string::npos) << screen();
    EXPECT_NE(screen().find("line 1"), std::string::npos) << screen();
}

// A batch run asked to show its screen: the picture is shown while it
// converts, and the files are the same as a headless run's.
TEST_F(TerminalInTmux, ABatchRunOnTheTerminalWritesWhatAHeadlessRunWrites)
{
    std::ofstream(root / "C" / "RAMP.TGA", std::ios::binary) << targa_ramp(64, 48);

    const std::string drives = "PAVO_DRIVES=C=" + (root / "C").string();
    int status = -1;
    run("cd " + shell_quoted((root / "C").string()) + " && env PAVO_DISPLAY=none " + drives + " " +
            std::string(PAVO_BINARY) + " RAMP.TGA M9 F3 </dev/null >/dev/null 2>&1 && mv RAMP.gif ../HEADLESS.GIF",
        &status);
    ASSERT_EQ(status, 0);

    start_shell(80, 25);
    type_line("env PAVO_DISPLAY=terminal " + drives + " " + std::string(PAVO_BINARY) +
              " RAMP.TGA M9 F3; echo \"status $?\"");
    expect_terminal_given_back("0");
    // Its messages stay in the terminal, each on a line of its own.
    EXPECT_NE(screen().find("\nworking\n.....") , std::string::npos) << screen();
    EXPECT_NE(screen().find(".\nstatus 0\n"), std::string::npos) << screen();
    EXPECT_EQ(read_file(root / "C" / "RAMP.gif"), read_file(root / "HEADLESS.GIF"));
    EXPECT_FALSE(read_file(root / "HEADLESS.GIF").empty());
}

}  // namespace
