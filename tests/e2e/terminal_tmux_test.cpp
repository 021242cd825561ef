// The terminal front end as a person meets it: pavo in a tmux window, typed
// at with send-keys, clicked at with SGR mouse reports, read back with
// capture-pane; after every way out the shell gets its terminal back as it
// was (the same stty settings, the normal screen, no mouse reporting).
#include "pavo_process.h"
#include "terminal_emulator.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace pavo_test;

namespace {

const char CONTROL_SCREEN[] = "PAVO Ver 1.83";
// The mouse pointer where the control screen puts it at the start (row 3,
// column 3): drawn once the screen takes the mouse, which it resets first.
const char POINTER_AT_START[] = "└──↑─";

bool tmux_installed() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

// The background a coloured capture gives `label` on its row: the last
// background the SGR sequences before it set ("48;5;N", "48;2;R;G;B", or
// one of the 16 colours), "" for the terminal's own.
std::string background_of(const std::string& coloured_row, const std::string& label)
{
    const size_t at = coloured_row.find(label);
    if (at == std::string::npos) return "";
    std::string background;
    static const std::regex SGR("\x1b\\[([0-9;]*)m");
    for (auto it = std::sregex_iterator(coloured_row.begin(), coloured_row.begin() + long(at), SGR);
         it != std::sregex_iterator(); ++it) {
        std::vector<int> codes;
        std::istringstream in((*it)[1].str());
        for (std::string code; std::getline(in, code, ';');) codes.push_back(code.empty() ? 0 : std::stoi(code));
        if (codes.empty()) codes.push_back(0);
        for (size_t i = 0; i < codes.size(); ++i) {
            const int c = codes[i];
            if (c == 0 || c == 49) background.clear();
            if ((c >= 40 && c <= 47) || (c >= 100 && c <= 107)) background = std::to_string(c);
            if (c != 38 && c != 48) continue;
            // An extended colour: 5;N or 2;R;G;B, the background's kept.
            const size_t n = i + 1 < codes.size() && codes[i + 1] == 2 ? 4 : 2;
            std::string colour = std::to_string(c);
            for (size_t k = 1; k <= n && i + k < codes.size(); ++k) colour += ";" + std::to_string(codes[i + k]);
            if (c == 48) background = colour;
            i += n;
        }
    }
    return background;
}

struct TerminalInTmux : ::testing::Test {
    ScratchDirectory root;       // the drive C: in C/, the shell's own files beside it
    std::optional<Running> shell;    // ended (with its tmux server) before the directory goes

    void SetUp() override
    {
        if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed (tools/setup.sh installs it): the terminal front end is not tried";
        ASSERT_FALSE(root.path.empty());
        std::filesystem::create_directory(root.path / "C");
    }

    // A shell with a plain prompt in a window of `columns` x `rows`.
    void start_shell(int columns, int rows)
    {
        Process sh;
        sh.program = "sh";
        sh.environment = {"PS1=shell> "};
        sh.directory = root.path / "C";
        sh.given = Given::tmux_pane;
        sh.size = {rows, columns};
        shell.emplace(sh);
        ASSERT_TRUE(wait_for("shell>")) << screen();
        // What the terminal is like before pavo: compared after it.
        type_line("stty -g > ../stty.before");
    }
    std::string screen() { return shell ? shell->screen() : ""; }
    // Waits until the screen shows `text` (or one of `texts`).
    bool wait_for(const std::string& text, double seconds = 20) { return wait_for_any({text}, seconds); }
    bool wait_for_any(const std::vector<std::string>& texts, double seconds = 20)
    {
        return shell->wait_for(
            [&] {
                const std::string shown = screen();
                for (const std::string& text : texts)
                    if (shown.find(text) != std::string::npos) return true;
                return false;
            },
            seconds);
    }
    // The screen stays as it is for a while: a key or a click that must do nothing.
    bool stays(const std::string& shown) { return shell->holds([&] { return screen() == shown; }, 0.4); }
    void type_line(const std::string& line) { shell->type_line(line); }
    // Bytes as the terminal would send them (a mouse report, a sequence).
    void send_bytes(const std::string& bytes) { shell->send(bytes); }
    // A click with the left button on a text cell, as xterm's SGR reports
    // send it (they count rows and columns from 1).
    void click_cell(int row, int column)
    {
        const std::string at = std::to_string(column + 1) + ";" + std::to_string(row + 1);
        send_bytes("\x1b[<0;" + at + "M\x1b[<0;" + at + "m");
    }
    // The mouse pointer the program draws, on a text cell.
    bool pointer_at(int row, int column)
    {
        const std::vector<std::string> cells = cells_of(row_of(screen(), row));
        return size_t(column) < cells.size() && cells[size_t(column)] == "↑";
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
        shell->keys(key);
        wait_for_the_control_screen();
    }
    // EXIT, bottom right of the control screen (row 24, columns 69..76).
    void click_exit() { click_cell(24, 70); }
    // The pane's modes as tmux sees them: alternate screen, any mouse mode, cursor shown.
    std::string modes() { return shell->pane("#{alternate_on} #{mouse_any_flag} #{cursor_flag}"); }

    // pavo at the shell's prompt, as a person types it: on drive C:, with
    // `environment`, and the shell saying its status after it.
    void type_pavo(const std::vector<std::string>& environment)
    {
        Process p;
        p.environment = {"PAVO_DRIVES=C=" + (root.path / "C").string()};
        p.environment.insert(p.environment.end(), environment.begin(), environment.end());
        type_line("clear; " + command_line(p) + "; echo \"status $?\"");
    }
    // Starts pavo without the board (its start-up stops at the card warning
    // screen until a key).
    void start_pavo(const std::vector<std::string>& environment = {})
    {
        std::vector<std::string> e = {"PAVO_BOARD=absent"};
        e.insert(e.end(), environment.begin(), environment.end());
        type_pavo(e);
    }
    int pavo_pid() { return shell->pid_in_pane(); }

    // After pavo: the prompt, the shell's terminal settings as they were, the
    // normal screen, no mouse reporting, the cursor shown.
    void expect_terminal_given_back(const std::string& status, double seconds = 20)
    {
        ASSERT_TRUE(wait_for("status " + status, seconds)) << screen();
        expect_clean_terminal();
    }
    void expect_clean_terminal()
    {
        EXPECT_EQ(modes(), "0 0 1\n");
        // The command line itself must not hold the word waited for.
        type_line("stty -g > ../stty.after; echo compa\"\"red");
        ASSERT_TRUE(wait_for("compared")) << screen();
        EXPECT_EQ(read_file(root.path / "stty.after"), read_file(root.path / "stty.before"));
        // The shell prints its prompt after the word.
        shell->wait_for([&] { return last_line(screen()) == "shell>"; });
        EXPECT_EQ(last_line(screen()), "shell>") << screen();
    }
};

const char WARNING[] = "Possible Problem with Digitizing Card Setup";

TEST_F(TerminalInTmux, TheScreenTakesKeysAndMouseReportsAndTheShellGetsItsTerminalBack)
{
    start_shell(80, 25);
    start_pavo();
    ASSERT_TRUE(wait_for("Any Key To Run PAVO Without Confirming Card")) << screen();
    EXPECT_EQ(modes().substr(0, 4), "1 1 ");
    const std::string before = shell->settled_screen();
    EXPECT_NE(before.find(WARNING), std::string::npos) << before;
    EXPECT_NE(before.find("Any Key To Run PAVO Without Confirming Card"), std::string::npos) << before;
    // Mouse reports and a key the PC lacks are not keys: the warning stays.
    send_bytes("\x1b[<35;10;5M\x1b[<0;10;5M\x1b[<0;10;5m\x1b[23~");
    EXPECT_TRUE(stays(before)) << screen();
    on_to_the_control_screen();
    // A click beside the buttons does nothing (the pointer is moved there
    // first, for the arrow it draws); one on EXIT ends the run.
    send_bytes("\x1b[<35;41;4M");
    EXPECT_TRUE(shell->wait_for([&] { return pointer_at(3, 40); })) << screen();
    const std::string control = shell->settled_screen();
    EXPECT_EQ(control.find(POINTER_AT_START), std::string::npos) << control;
    click_cell(3, 40);
    EXPECT_TRUE(stays(control)) << screen();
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
    std::ofstream(root.path / "C" / "PIC.TGA", std::ios::binary) << targa_ramp(64, 48);
    start_shell(80, 25);
    type_pavo({});
    wait_for_the_control_screen();
    EXPECT_EQ(modes().substr(0, 4), "1 1 ");
    EXPECT_NE(screen().find("Output File Name"), std::string::npos) << screen();
    // The title rows are black on bright white (white of the 256 colours, or
    // of the 16), not blinking (tmux writes blinking as a 5m of its own).
    const std::string title_row = row_of(shell->screen(true), 1);
    EXPECT_TRUE(title_row.find("48;5;231m") != std::string::npos || title_row.find("107m") != std::string::npos ||
                title_row.find("48;2;255;255;255m") != std::string::npos)
        << testing::PrintToString(title_row);
    EXPECT_FALSE(std::regex_search(title_row, std::regex("\x1b\\[(5|[0-9;]*;5)m")))
        << testing::PrintToString(title_row);
    // The terminal's title names what to do.
    EXPECT_NE(shell->pane("#{pane_title}").find("HELP lists the keys"), std::string::npos);
    click_cell(8, 7);
    ASSERT_TRUE(wait_for("C:\\PIC.PIK")) << screen();
    // The mode's button shows it chosen (its own background) before GO.
    click_cell(11, 60);
    const auto chosen = [&] {
        const std::string row = row_of(shell->screen(true), 11);
        return background_of(row, "640x480") != background_of(row, "640x400");
    };
    ASSERT_TRUE(shell->wait_for(chosen)) << screen();
    click_cell(22, 70);
    // The picture, in half blocks (tmux has neither sixel nor kitty's pictures).
    ASSERT_TRUE(wait_for_any({"▀", "▄"})) << screen();
    EXPECT_EQ(screen().find(CONTROL_SCREEN), std::string::npos) << screen();
    EXPECT_NE(shell->pane("#{pane_title}").find("S save, Esc back, F1..F10 colours"),
              std::string::npos);
    // Esc ends the view once the picture is complete; a key pressed while it
    // is still being drawn is taken by the abort-or-save poll, so the person
    // presses again (Esc on the control screen does nothing).
    bool back = false;
    for (int tries = 0; tries < 20 && !back; ++tries) {
        shell->keys("Escape");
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
    EXPECT_NE(read_file(root.path / "C" / "PAVO.PRM").find(" M9 "), std::string::npos)
        << read_file(root.path / "C" / "PAVO.PRM");
}

TEST_F(TerminalInTmux, F12ShowsTheBoardsMonitorAndF12AgainThePcs)
{
    start_shell(80, 25);
    start_pavo();
    ASSERT_TRUE(wait_for(WARNING)) << screen();
    shell->keys("F12");
    ASSERT_TRUE(wait_for("This PC has no VISION 16 board")) << screen();
    EXPECT_EQ(screen().find(WARNING), std::string::npos);
    shell->keys("F12");
    ASSERT_TRUE(wait_for(WARNING)) << screen();
    on_to_the_control_screen();
    click_exit();
    expect_terminal_given_back("0");

    // With the board: its monitor, and the line that says how to get back.
    type_pavo({});
    wait_for_the_control_screen();
    shell->keys("F12");
    ASSERT_TRUE(wait_for("F12: back to the PC's monitor")) << screen();
    EXPECT_NE(screen().find("VISION 16 monitor: frame held"), std::string::npos) << screen();
    EXPECT_NE(screen().find(" test signal"), std::string::npos) << "the source it shows" << screen();
    EXPECT_EQ(screen().find(CONTROL_SCREEN), std::string::npos) << screen();
    // The mouse belongs to the PC's monitor: a click here is no click on EXIT.
    const std::string monitor = shell->settled_screen();
    click_exit();
    EXPECT_TRUE(stays(monitor)) << screen();
    EXPECT_NE(screen().find("VISION 16 monitor"), std::string::npos) << screen();
    shell->keys("F12");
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
    shell->resize(80, 25);
    ASSERT_TRUE(wait_for(WARNING)) << screen();
    EXPECT_EQ(screen().find("PAVO needs"), std::string::npos) << screen();
    shell->resize(79, 25);
    ASSERT_TRUE(wait_for("This one is 79 x 25")) << screen();
    shell->resize(100, 30);
    ASSERT_TRUE(wait_for(WARNING)) << screen();
    on_to_the_control_screen("Enter");
    // In the larger terminal the screen is centred (2 rows down, 10 columns
    // in), and its buttons with it.
    const std::string line = row_of(screen(), 2);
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
            shell->keys("C-c");
            ASSERT_TRUE(wait_for("shell>")) << screen();
            type_line("echo \"status $?\"");
        } else {
            const int pid = pavo_pid();
            ASSERT_GT(pid, 0);
            kill(pid, c.signal);
        }
        expect_terminal_given_back(c.status);
    }
}

// SHELL runs the user's shell on the terminal with nothing of the run's but
// the terminal itself; a signal that ends the run while the shell runs ends
// the shell (and what it runs) first, and then the terminal is given back.
TEST_F(TerminalInTmux, TheShellGetsOnlyTheTerminalAndEndsWithTheRun)
{
    const std::filesystem::path shell_script = root.path / "shell.sh";
    std::ofstream(shell_script) << "#!/bin/sh\n"
                            "for fd in 3 4 5 6 7 8 9; do [ -e /proc/$$/fd/$fd ] && echo \"fd $fd\"; done > ../fds\n"
                            "echo $$ > ../shell.pid\n"
                            "echo 'in the shell'\n"
                            "exec sleep 300\n";
    std::filesystem::permissions(shell_script, std::filesystem::perms::owner_all);
    start_shell(80, 25);
    start_pavo({"SHELL=" + shell_script.string()});
    ASSERT_TRUE(wait_for(WARNING)) << screen();
    on_to_the_control_screen();
    click_cell(24, 52);
    ASSERT_TRUE(wait_for("in the shell")) << screen();
    EXPECT_EQ(read_file(root.path / "fds"), "") << "descriptors the shell inherited beyond 0, 1 and 2";
    const int shell_pid = std::atoi(read_file(root.path / "shell.pid").c_str());
    ASSERT_GT(shell_pid, 0);
    const int pid = pavo_pid();
    ASSERT_GT(pid, 0);
    kill(pid, SIGTERM);
    expect_terminal_given_back("143");
    EXPECT_NE(kill(shell_pid, 0), 0) << "the shell's program outlived the run";
    if (kill(shell_pid, 0) == 0) kill(shell_pid, SIGKILL);
}

TEST_F(TerminalInTmux, CtrlZGivesTheTerminalBackUntilTheRunGoesOn)
{
    start_shell(80, 25);
    // The shell's own job control: in an interactive sh, pavo as its job.
    type_line("set -m");
    Process p;
    p.environment = {"PAVO_BOARD=absent", "PAVO_DRIVES=C=" + (root.path / "C").string()};
    type_line("clear; " + command_line(p));
    ASSERT_TRUE(wait_for(WARNING)) << screen();
    shell->keys("C-z");
    ASSERT_TRUE(wait_for("shell>")) << screen();
    expect_clean_terminal();
    type_line("fg");
    ASSERT_TRUE(wait_for(WARNING)) << screen();
    EXPECT_EQ(modes().substr(0, 4), "1 1 ");
    on_to_the_control_screen();
    click_exit();
    // Once the run has ended, the shell reads again (until then the run may
    // still read the terminal, and take what is typed).
    ASSERT_TRUE(shell->wait_for([&] { return pavo_pid() < 0 && last_line(screen()) == "shell>"; })) << screen();
    type_line("echo \"status $?\"");
    expect_terminal_given_back("0");
}

// Standard error is held while the screen is up: the message stays.
TEST_F(TerminalInTmux, AnErrorMessageIsReadAfterTheScreenCloses)
{
    std::ofstream(root.path / "C" / "bad.scr") << "bogus line\n";
    start_shell(80, 25);
    Process p;
    p.environment = {"PAVO_DISPLAY=terminal", "PAVO_SCRIPT=bad.scr"};
    type_line(command_line(p) + "; echo \"status $?\"");
    expect_terminal_given_back("2");
    EXPECT_NE(screen().find("pavo: "), std::string::npos) << screen();
    EXPECT_NE(screen().find("line 1"), std::string::npos) << screen();
}

// A batch run asked to show its screen: the picture is shown while it
// converts, and the files are the same as a headless run's.
TEST_F(TerminalInTmux, ABatchRunOnTheTerminalWritesWhatAHeadlessRunWrites)
{
    const std::filesystem::path c = root.path / "C";
    std::ofstream(c / "RAMP.TGA", std::ios::binary) << targa_ramp(64, 48);
    // On the clock a person's run has, as at the terminal.
    const PavoProcess headless = run_pavo(c, {"RAMP.TGA", "M9", "F3"}, {"PAVO_CLOCK"});
    ASSERT_EQ(headless.status, 0) << headless.errors;
    std::filesystem::rename(c / "RAMP.gif", root.path / "HEADLESS.GIF");

    start_shell(80, 25);
    Process p;
    p.arguments = {"RAMP.TGA", "M9", "F3"};
    p.environment = {"PAVO_DISPLAY=terminal", "PAVO_DRIVES=C=" + c.string()};
    type_line(command_line(p) + "; echo \"status $?\"");
    // A conversion on the real clock: it takes longer on a busy machine.
    expect_terminal_given_back("0", 60);
    // Its messages stay in the terminal, each on a line of its own.
    EXPECT_NE(screen().find("\nworking\n.....") , std::string::npos) << screen();
    EXPECT_NE(screen().find(".\nstatus 0\n"), std::string::npos) << screen();
    EXPECT_EQ(read_file(c / "RAMP.gif"), read_file(root.path / "HEADLESS.GIF"));
    EXPECT_FALSE(read_file(root.path / "HEADLESS.GIF").empty());
}

}  // namespace
