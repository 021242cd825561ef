// The real pavo binary, and the programs a test runs around it (a shell in
// tmux, xterm, the X server), run as a person runs them. A process is
// described once: its program, arguments, environment, working directory
// and how its terminal or display is given. Running starts it, waits for
// a condition with a deadline while it reads what the process writes, and
// gives back its output and status.
#pragma once

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pavo_test {

// What a process has for its terminal or display.
enum class Given {
    nothing,        // standard input, output and error on /dev/null (errors to `errors_file` if given)
    pipe,           // standard input /dev/null; output and errors read back (errors to `errors_file` if given)
    pty,            // a pseudo-terminal of `size` on 0, 1 and 2: the output is all the terminal showed
    tmux_pane,      // a tmux window of `size` (80 x 25 if none), on a tmux server of the run's own
    xvfb_display,   // as `pipe`, on the virtual X server (DISPLAY, and SDL's silent sound driver)
};

// A terminal's size in cells and, when it tells them, in dots (0: it does not).
struct TerminalSize {
    int rows = 0, columns = 0, x_pixels = 0, y_pixels = 0;
};

struct Process {
    std::string program = PAVO_BINARY;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;   // "NAME=value" sets, a "NAME" alone removes; later ones win
    std::filesystem::path directory;        // the working directory ("": the test's own)
    Given given = Given::pipe;
    TerminalSize size;                      // pty, tmux_pane
    std::vector<std::string> wrapper;       // a program and its options the program runs under (valgrind)
    std::filesystem::path errors_file;      // nothing, pipe: standard error goes here
};

// pavo in `directory`, which is also its drive C:, headless on the virtual
// clock (PAVO_DISPLAY=none, PAVO_CLOCK=virtual, PAVO_DRIVES=C=directory),
// then `environment`.
Process pavo(const std::filesystem::path& directory, std::vector<std::string> arguments,
             std::vector<std::string> environment = {}, Given given = Given::pipe);

// The process as a shell line: "env" with the environment, the program and
// its arguments, each word quoted. With a directory the line is
// "cd DIRECTORY && exec env ...", the whole of a shell's work; without one
// it is a command to type at a shell that is already there.
std::string command_line(const Process& process);

// The virtual X server (a 1920 x 1080 screen), started the first time it is
// asked for and ended with the test program; "" when Xvfb cannot be started.
std::string virtual_x_display();
std::string virtual_x_display_missing();
// Points this test program itself at the virtual X server (DISPLAY, SDL's
// silent sound driver), so that no window opens on the desktop of whoever
// runs the tests; false when there is none.
bool use_virtual_x_display();

class Running {
public:
    explicit Running(const Process& process);
    ~Running();   // what still runs is killed, a tmux server with its panes
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    bool started() const { return pid_ > 0; }

    // Waits until `ready()` holds, reading the output meanwhile; `ready` is
    // asked after every piece of output and at least every 50 ms. False when
    // `seconds` pass first, or the process ends while it does not hold.
    bool wait_for(const std::function<bool()>& ready, double seconds = 20);
    // The same for a text in the output (pipe, pty) or on the screen (tmux_pane).
    bool wait_for_text(const std::string& text, double seconds = 20);
    // Waits until nothing more has come for `quiet` seconds.
    bool wait_for_quiet(double quiet = 0.2, double seconds = 20);
    // Asks `condition` throughout `seconds`: false as soon as it fails.
    bool holds(const std::function<bool()>& condition, double seconds);
    // True when the process ends within `seconds` (it is left running if not).
    bool wait_for_end(double seconds);
    // Waits for the end, killing the process after `seconds`; its status
    // (the exit status, or 128 + the signal).
    int finish(double seconds = 240);
    // Sends `signal`, then finishes.
    int stop(int signal = SIGTERM, double seconds = 20);
    int status() const { return status_; }

    // Standard output (at a terminal: everything the terminal showed), and
    // standard error (empty at a terminal, where it is part of the output).
    const std::string& output() const { return output_; }
    const std::string& errors() const { return errors_; }
    // Given each piece of output as it is read (a terminal emulator's feed).
    std::function<void(const std::string&)> on_output;

    // Bytes as the terminal sends them (pty: written to it; tmux_pane:
    // send-keys); false when they could not all be written.
    bool send(const std::string& bytes);

    // A tmux pane's: what it shows (with its colours as escape sequences);
    // the same once the program has stopped drawing (two looks agree); keys
    // by tmux's names; a line typed and Enter; a format (display-message);
    // a new size.
    std::string screen(bool colours = false) const;
    std::string settled_screen();
    void keys(const std::string& names) const;
    void type_line(const std::string& line) const;
    std::string pane(const std::string& format) const;
    void resize(int columns, int rows) const;
    // The newest process started in the pane (at any depth) running `program`; -1 if none.
    int pid_in_pane(const std::string& program = PAVO_BINARY) const;

private:
    std::string tmux(const std::string& arguments) const;
    void watch_the_end();
    void read_some(int timeout_ms);
    void reap(bool block);

    Given given_;
    int pid_ = -1;
    int owner_ = -1;          // the test process that started it
    int output_fd_ = -1, errors_fd_ = -1;
    int exit_fd_ = -1;        // readable once the process has ended (a pidfd)
    bool ended_ = false;
    int status_ = -1;
    std::string output_, errors_;
    std::filesystem::path tmux_dir_;
    std::string socket_;
};

// --- the common cases ------------------------------------------------------------------

struct PavoProcess {
    int status = -1;       // exit status, or 128 + signal
    std::string output;    // standard output (at a terminal: everything the terminal showed)
    std::string errors;    // standard error (empty at a terminal, where it is part of output)
};

// A fresh temporary directory, removed with the object.
struct ScratchDirectory {
    std::filesystem::path path;
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
};

void write_file(const std::filesystem::path& path, const std::string& contents);
std::string read_file(const std::filesystem::path& path);

// The process run to its end, killed after `seconds`.
PavoProcess run_to_end(const Process& process, double seconds = 240);

// pavo(directory, arguments, environment) run to its end; with a `wrapper`
// (a program and its options, such as valgrind's) pavo runs under it.
PavoProcess run_pavo(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment = {}, const std::vector<std::string>& wrapper = {});

// The same at a pseudo-terminal. Whenever the output so far holds a text
// `answers` waits for, its keys are typed; the run is killed after
// `timeout_seconds`.
struct TerminalAnswer {
    std::string after;     // typed once the output contains this
    std::string keys;
};
PavoProcess run_pavo_at_terminal(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                                 const std::vector<TerminalAnswer>& answers, double timeout_seconds = 30,
                                 const std::vector<std::string>& environment = {}, const TerminalSize& size = {});

}  // namespace pavo_test
