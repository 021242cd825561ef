/*
 * Starts programs for the tests, collects what they write and how they end, and drives the ones
 * that run in a terminal. A Process description goes through Running's constructor, which forks it
 * behind pipes or a pseudo-terminal, or hands it to a private tmux server. From then on wait_for
 * is the engine: it alternates between asking a condition, read_some, which fills the output
 * buffers, and reap, which notes the end and the status. The other waits are conditions passed to
 * it. A tmux pane is no child of the test, so it has no output or status here and is questioned
 * through short tmux commands, each a Running itself.
 */
#include "pavo_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace pavo_test {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point after(double seconds)
{
    // The cast is needed because a fractional count such as 0.2 seconds does not convert to the
    // clock's whole ticks by itself.
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

int milliseconds_until(Clock::time_point deadline)
{
    // Never negative, since poll takes a negative timeout as waiting without limit. The cast cuts
    // fractions, so 0.4 ms left gives 0.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

int status_of(int wait_status)
{
    // An exit status is passed on as it is; death by SIGKILL (9) gives 128 + 9 = 137.
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

// In the child, with its standard files in place: the directory, the
// environment, then the program (behind the wrapper, when there is one).
[[noreturn]] void exec_process(const Process& process, const std::vector<std::string>& environment)
{
    // _exit rather than exit, so that the forked copy of the test program runs none of its exit
    // handlers and does not flush its buffered output a second time.
    if (!process.directory.empty() && chdir(process.directory.c_str()) != 0) _exit(126);
    // Applied in order, so a later entry overrides an earlier one. putenv keeps the pointer
    // instead of copying, which works because the strings live until the exec replaces this
    // process.
    for (const std::string& e : environment) {
        if (e.find('=') == std::string::npos) unsetenv(e.c_str());
        else putenv(const_cast<char*>(e.c_str()));
    }
    // The pointers borrow from `process`, and execvp needs the closing null. With a wrapper,
    // argv[0] is the wrapper and the program becomes its argument. A name without a slash, such as
    // "sh", is looked up in PATH.
    std::vector<char*> argv;
    for (const std::string& w : process.wrapper) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(const_cast<char*>(process.program.c_str()));
    for (const std::string& a : process.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// Standard input, output and error of the child: `out` and `err` are
// descriptors to take, or -1 for a file opened by name.
[[noreturn]] void exec_with(const Process& process, const std::vector<std::string>& environment, int out, int err)
{
    const std::string errors = process.errors_file.empty() ? std::string("/dev/null") : process.errors_file.string();
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0) out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (err < 0) err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The descriptors were opened close-on-exec; the copies dup2 makes do not carry that flag, so
    // 0, 1 and 2 stay open in the new program.
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(125);
    exec_process(process, environment);
}

// A word as the shell reads it back.
std::string shell_quoted(const std::string& word)
{
    // Inside single quotes the shell gives no character a special meaning, so just the quote
    // itself needs care: close, escaped quote, reopen. The word it's becomes 'it'\''s'.
    std::string q = "'";
    for (char c : word) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

Process pavo(const std::filesystem::path& directory, std::vector<std::string> arguments,
             std::vector<std::string> environment, Given given)
{
    Process p;
    p.arguments = std::move(arguments);
    p.environment = {"PAVO_DISPLAY=none", "PAVO_CLOCK=virtual", "PAVO_DRIVES=C=" + directory.string()};
    // The caller's entries come after the defaults so that they can override or remove them.
    p.environment.insert(p.environment.end(), environment.begin(), environment.end());
    p.directory = directory;
    p.given = given;
    return p;
}

std::string command_line(const Process& process)
{
    std::string line = "env";
    for (const std::string& e : process.environment)
        line += (e.find('=') == std::string::npos ? " -u " : " ") + shell_quoted(e);
    for (const std::string& w : process.wrapper) line += " " + shell_quoted(w);
    line += " " + shell_quoted(process.program);
    for (const std::string& a : process.arguments) line += " " + shell_quoted(a);
    if (process.directory.empty()) return line;
    // exec keeps the process id through the shell, env and the program, so the pid tmux reports
    // for the pane is the program's own when there is no wrapper. Without a directory there is no
    // exec, as it would replace the shell the line is typed at.
    return "cd " + shell_quoted(process.directory.string()) + " && exec " + line;
}

std::string virtual_x_display()
{
    // Both are static, so the start is tried once in a test program and a failure is remembered as
    // the empty name.
    static std::string display;
    static bool tried = false;
    if (tried) return display;
    tried = true;
    Process x;
    x.program = "Xvfb";
    // Xvfb writes the number of the display it took once it is ready.
    x.arguments = {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
    // Nobody reads the server's pipes once its number is in, so its errors go to /dev/null instead
    // of a pipe that could fill and block it.
    x.errors_file = "/dev/null";
    // Static, so the server outlives this call and its destructor kills it when the test program
    // exits. It runs with the default `pipe`, which does not ask for a virtual display again.
    static Running server(x);
    // The number may come in pieces, so the newline marks it complete: "99" and a newline give
    // ":99".
    if (server.wait_for([] { return server.output().find('\n') != std::string::npos; }, 10))
        display = ":" + server.output().substr(0, server.output().find('\n'));
    else
        server.finish(0);
    return display;
}

std::string virtual_x_display_missing()
{
    return "Xvfb could not be started (Debian: apt-get install xvfb): the window front end is not tried";
}

bool use_virtual_x_display()
{
    const std::string display = virtual_x_display();
    if (display.empty()) return false;
    // Set in this process's own environment, which programs started later inherit, because
    // exec_process just edits what it finds.
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return true;
}

// --- a run -----------------------------------------------------------------------------

Running::Running(const Process& process) : given_(process.given), owner_(int(getpid()))
{
    // The display's settings go in first, so the process's own entries can still override them. An
    // early return below leaves pid_ at -1, and started() is then false.
    std::vector<std::string> environment;
    if (given_ == Given::xvfb_display) environment = {"DISPLAY=" + virtual_x_display(), "SDL_AUDIODRIVER=dummy"};
    environment.insert(environment.end(), process.environment.begin(), process.environment.end());

    if (given_ == Given::tmux_pane) {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/pavo-tmux-XXXXXX";
        if (!mkdtemp(pattern)) return;
        tmux_dir_ = pattern;
        socket_ = (tmux_dir_ / "tmux.sock").string();
        // command_line takes the environment from the Process, hence a copy that carries the
        // merged one.
        Process shown = process;
        shown.environment = environment;
        const int columns = process.size.columns > 0 ? process.size.columns : 80;
        const int rows = process.size.rows > 0 ? process.size.rows : 25;
        // The command line is quoted once more as a single word: the shell in tmux() strips that
        // layer, and the pane's shell reads the inner one. -f /dev/null keeps the user's tmux
        // configuration out.
        tmux("-f /dev/null new-session -d -s pavo -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
             shell_quoted(command_line(shown)));
        tmux("set-option -g window-size manual");
        // When tmux failed the answer is empty, atoi gives 0 and started() is false.
        pid_ = std::atoi(pane("#{pane_pid}").c_str());
        return;
    }
    if (given_ == Given::pty) {
        winsize cells{};
        cells.ws_row = (unsigned short)process.size.rows;
        cells.ws_col = (unsigned short)process.size.columns;
        cells.ws_xpixel = (unsigned short)process.size.x_pixels;
        cells.ws_ypixel = (unsigned short)process.size.y_pixels;
        // forkpty puts the terminal on the child's 0, 1 and 2, so the child skips exec_with. The
        // parent's end, output_fd_, serves both reading and send(). Without a row count no size is
        // passed.
        pid_ = forkpty(&output_fd_, nullptr, nullptr, process.size.rows > 0 ? &cells : nullptr);
        if (pid_ == 0) exec_process(process, environment);
        // forkpty has no close-on-exec option, so the flag is set afterwards; it keeps the
        // terminal from being held open by programs started later.
        if (output_fd_ >= 0) fcntl(output_fd_, F_SETFD, FD_CLOEXEC);
        watch_the_end();
        return;
    }
    const bool read_back = given_ == Given::pipe || given_ == Given::xvfb_display;
    // With an errors file, or with `nothing`, the pipe ends stay -1, which tells exec_with to open
    // a file by name.
    const bool errors_back = read_back && process.errors_file.empty();
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    // Closed on exec, so that no other run's program holds them open.
    if (read_back && pipe2(out, O_CLOEXEC) != 0) return;
    if (errors_back && pipe2(err, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        if (out[0] >= 0) close(out[0]);
        if (err[0] >= 0) close(err[0]);
        exec_with(process, environment, out[1], err[1]);
    }
    // The parent must drop its write ends, or reading would never reach the end of the output
    // after the child has gone.
    if (out[1] >= 0) close(out[1]);
    if (err[1] >= 0) close(err[1]);
    output_fd_ = out[0];
    errors_fd_ = err[0];
    watch_the_end();
}

// Once started: a descriptor that says when the process ends, so that a
// wait sees the end at once instead of at its next look.
void Running::watch_the_end()
{
    // If the kernel refuses, exit_fd_ stays negative, read_some leaves it out, and the end is
    // noticed at wait_for's next look, at most about 50 ms later.
    if (pid_ > 0) exit_fd_ = int(syscall(SYS_pidfd_open, pid_, 0));
}

Running::~Running()
{
    if (int(getpid()) != owner_) return;   // a child of the test that ends: the run is the test's
    if (given_ == Given::tmux_pane) {
        // The socket lies in tmux_dir_, so the server has to be told to end before the directory
        // is removed.
        if (!socket_.empty()) tmux("kill-server");
        std::error_code ignored;
        if (!tmux_dir_.empty()) std::filesystem::remove_all(tmux_dir_, ignored);
        return;
    }
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        // Waiting after the kill collects the child, which would otherwise remain as a zombie.
        reap(true);
    }
    if (output_fd_ >= 0) close(output_fd_);
    if (errors_fd_ >= 0) close(errors_fd_);
    if (exit_fd_ >= 0) close(exit_fd_);
}

// Reads what has come on the output and the errors, waiting up to
// `timeout_ms` for the first of it; a descriptor at its end is closed.
void Running::read_some(int timeout_ms)
{
    pollfd fds[3];
    int n = 0;
    if (output_fd_ >= 0) fds[n++] = {output_fd_, POLLIN, 0};
    if (errors_fd_ >= 0) fds[n++] = {errors_fd_, POLLIN, 0};
    if (exit_fd_ >= 0 && !ended_) fds[n++] = {exit_fd_, POLLIN, 0};
    // With nothing to poll, as for a tmux pane, the sleep keeps wait_for from spinning.
    if (n == 0) {
        if (timeout_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
        return;
    }
    if (poll(fds, nfds_t(n), timeout_ms) <= 0) return;
    for (int i = 0; i < n; ++i) {
        // The exit descriptor is there to wake poll and is not read; reap collects the status.
        if (fds[i].fd == exit_fd_ || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[65536];
        const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
        // A reference to the member, so that closing resets the member itself and its address
        // tells which buffer the piece belongs to. One read is made per call; what is left makes
        // the next poll return at once.
        int& fd = fds[i].fd == output_fd_ ? output_fd_ : errors_fd_;
        if (got <= 0) {   // the end (a terminal whose program has closed its side says EIO)
            close(fd);
            fd = -1;
            continue;
        }
        const std::string piece(buffer, size_t(got));
        if (&fd == &output_fd_) {
            output_ += piece;
            if (on_output) on_output(piece);
        } else {
            errors_ += piece;
        }
    }
}

void Running::reap(bool block)
{
    // A pane's process is a child of the tmux server, so waitpid could not collect it; ended_
    // stays false for panes.
    if (ended_ || pid_ <= 0 || given_ == Given::tmux_pane) return;
    int wait_status = 0;
    if (waitpid(pid_, &wait_status, block ? 0 : WNOHANG) != pid_) return;
    ended_ = true;
    status_ = status_of(wait_status);
    // What it wrote before it ended is all there: read it without waiting
    // (a program it left behind may hold the descriptors open).
    for (size_t before = size_t(-1); before != output_.size() + errors_.size();) {
        before = output_.size() + errors_.size();
        read_some(0);
    }
}

bool Running::wait_for(const std::function<bool()>& ready, double seconds)
{
    const Clock::time_point deadline = after(seconds);
    for (;;) {
        // Asked before ended_ is looked at, so a condition fulfilled by the last output still
        // counts although the process is gone.
        if (ready()) return true;
        if (ended_ || !started() || Clock::now() >= deadline) return false;
        read_some(std::min(50, milliseconds_until(deadline)));
        reap(false);
    }
}

bool Running::wait_for_text(const std::string& text, double seconds)
{
    // Looks at the pane's present screen, while the other kinds search the output from its very
    // beginning, so a text that came earlier matches at once.
    if (given_ == Given::tmux_pane) return wait_for([&] { return screen().find(text) != std::string::npos; }, seconds);
    return wait_for([&] { return output_.find(text) != std::string::npos; }, seconds);
}

bool Running::wait_for_quiet(double quiet, double seconds)
{
    // The buffers just grow, so comparing sizes is enough to spot new output, and each new piece
    // restarts the quiet period. A pane's output does not arrive here, so for a pane this merely
    // waits out `quiet`.
    size_t seen = output_.size() + errors_.size();
    Clock::time_point quiet_until = after(quiet);
    return wait_for(
        [&] {
            if (output_.size() + errors_.size() != seen) {
                seen = output_.size() + errors_.size();
                quiet_until = after(quiet);
            }
            return Clock::now() >= quiet_until;
        },
        seconds);
}

bool Running::holds(const std::function<bool()>& condition, double seconds)
{
    bool held = true;
    const Clock::time_point until = after(seconds);
    // The wait ends on the first failure or when the time is up. The extra second keeps wait_for's
    // own deadline from cutting in first. If the process ends early, the last answer stands.
    wait_for([&] { return !(held = condition()) || Clock::now() >= until; }, seconds + 1);
    return held;
}

bool Running::wait_for_end(double seconds)
{
    wait_for([&] { return ended_; }, seconds);
    return ended_;
}

int Running::finish(double seconds)
{
    // A pane is not waited for: the status stays -1 and the pane goes on running until the
    // destructor.
    if (given_ == Given::tmux_pane || !started()) return status_;
    if (!wait_for_end(seconds)) {
        // If the process ended just before, the kill has no effect and reap still gets its real
        // status; otherwise the status becomes 137.
        kill(pid_, SIGKILL);
        reap(true);
    }
    return status_;
}

int Running::stop(int signal, double seconds)
{
    // Once the process is reaped its number may belong to another one, so no signal is sent then.
    if (started() && !ended_) kill(pid_, signal);
    return finish(seconds);
}

bool Running::send(const std::string& bytes)
{
    if (given_ == Given::tmux_pane) {
        std::string hex;
        char two[4];
        // Hex codes spare the bytes from shell quoting and from being read as key names: "A" and a
        // carriage return become " 41 0d". The unsigned type keeps a byte such as e9 from being
        // sign-extended.
        for (unsigned char c : bytes) {
            std::snprintf(two, sizeof two, " %02x", c);
            hex += two;
        }
        tmux("send-keys -t pavo -H" + hex);
        return true;
    }
    // write may take just part of the bytes, so it goes on from where it stopped. With pipes
    // output_fd_ is a read end, the write fails and the result is false.
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = output_fd_ >= 0 ? write(output_fd_, bytes.data() + at, bytes.size() - at) : -1;
        if (n <= 0) return false;
        at += size_t(n);
    }
    return true;
}

// --- a tmux pane -----------------------------------------------------------------------

std::string Running::tmux(const std::string& arguments) const
{
    Process command;
    command.program = "sh";
    // `arguments` goes into the shell line as it is, so callers quote whatever is not plain.
    // tmux's complaints are dropped, and a failed command typically shows as empty output.
    command.arguments = {"-c", "tmux -S " + shell_quoted(socket_) + " " + arguments + " 2>/dev/null"};
    Running run(command);
    run.finish(20);
    return run.output();
}

std::string Running::screen(bool colours) const { return tmux(std::string("capture-pane -p") + (colours ? " -e" : "") + " -t pavo"); }

std::string Running::settled_screen()
{
    std::string last = screen();
    wait_for([&] {
        const std::string now = screen();
        // When the looks differ, the comma expression keeps the newer one and yields false, so a
        // timeout still returns the latest look.
        return now == last || (last = now, false);
    });
    return last;
}

// Left unquoted so that the shell splits several names: "Down Enter" presses two keys.
void Running::keys(const std::string& names) const { tmux("send-keys -t pavo " + names); }

void Running::type_line(const std::string& line) const
{
    // -l sends the text literally, so the word Enter in a line is typed and not pressed; the key
    // itself needs the second command.
    tmux("send-keys -t pavo -l " + shell_quoted(line));
    tmux("send-keys -t pavo Enter");
}

std::string Running::pane(const std::string& format) const { return tmux("display-message -p -t pavo " + shell_quoted(format)); }

void Running::resize(int columns, int rows) const
{
    tmux("resize-window -t pavo -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

int Running::pid_in_pane(const std::string& program) const
{
    // Every process of the pane's session (its shell leads it) is the pane's.
    std::error_code error;
    // The links under /proc are resolved paths, so `program` must be resolved as well. It has to
    // be a path, since PATH is not searched.
    const std::filesystem::path wanted = std::filesystem::canonical(program, error);
    int newest = -1;
    unsigned long long newest_start = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code gone;
        // Processes may vanish or be unreadable during the scan. The test of `gone` matters when
        // `wanted` is empty, because a failed read gives an empty path too and would match.
        if (std::filesystem::read_symlink(entry.path() / "exe", gone) != wanted || gone) continue;
        // /proc/N/stat: "N (name) state ppid pgrp session ..."; the start time is field 22.
        const std::string stat = read_file(entry.path() / "stat");
        // The last parenthesis is taken because the name may itself hold spaces and parentheses.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        std::vector<std::string> f;
        while (fields >> field) f.push_back(field);
        // Fields 1 and 2 are cut off, so field n is f[n - 3]: the session, field 6, is f[3], and
        // the start time, field 22, is f[19].
        if (f.size() < 20 || std::atoi(f[3].c_str()) != pid_) continue;
        const unsigned long long start = std::strtoull(f[19].c_str(), nullptr, 10);
        // Start times count clock ticks and can be equal; the entry met later then wins.
        if (newest < 0 || start >= newest_start) {
            newest = std::atoi(name.c_str());
            newest_start = start;
        }
    }
    return newest;
}

// --- the common cases ------------------------------------------------------------------

ScratchDirectory::ScratchDirectory()
{
    char pattern[] = "/tmp/pavo-test-XXXXXX";
    // On failure `path` stays empty, and the destructor then removes nothing.
    if (mkdtemp(pattern)) path = pattern;
}

ScratchDirectory::~ScratchDirectory()
{
    // The error code form reports failures without throwing, which a destructor must not do.
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

void write_file(const std::filesystem::path& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

std::string read_file(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as "", the same as an empty one; pid_in_pane relies on
    // this to skip a process that has just gone.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

PavoProcess run_to_end(const Process& process, double seconds)
{
    Running run(process);
    run.finish(seconds);
    return {run.status(), run.output(), run.errors()};
}

PavoProcess run_pavo(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment, const std::vector<std::string>& wrapper)
{
    Process p = pavo(directory, arguments, environment);
    p.wrapper = wrapper;
    return run_to_end(p);
}

PavoProcess run_pavo_at_terminal(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                                 const std::vector<TerminalAnswer>& answers, double timeout_seconds,
                                 const std::vector<std::string>& environment, const TerminalSize& size)
{
    Process p = pavo(directory, arguments, environment, Given::pty);
    p.size = size;
    Running run(p);
    // One deadline covers the answers and the end together. They are taken in order; when a text
    // does not come or the keys cannot be sent, the rest are skipped and the run gets the
    // remaining time to finish.
    const Clock::time_point deadline = after(timeout_seconds);
    auto left = [&] { return std::chrono::duration<double>(deadline - Clock::now()).count(); };
    for (const TerminalAnswer& answer : answers) {
        if (!run.wait_for_text(answer.after, left())) break;
        if (!run.send(answer.keys)) break;
    }
    run.finish(left());
    return {run.status(), run.output(), run.errors()};
}

}  // namespace pavo_test
