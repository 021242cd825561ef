#include "pavo_process.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pavo_test {
namespace {

std::vector<std::string> environment_of(const std::filesystem::path& directory, const std::vector<std::string>& extra)
{
    std::vector<std::string> env = {"PAVO_DISPLAY=none", "PAVO_CLOCK=virtual", "PAVO_DRIVES=C=" + directory.string()};
    for (const std::string& e : extra) env.push_back(e);
    return env;
}

int status_of(int wait_status)
{
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

// In the child: the directory, the environment, then the program.
[[noreturn]] void exec_pavo(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment)
{
    if (chdir(directory.c_str()) != 0) _exit(126);
    for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv{const_cast<char*>(PAVO_BINARY)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(PAVO_BINARY, argv.data());
    _exit(127);
}

}  // namespace

ScratchDirectory::ScratchDirectory()
{
    char pattern[] = "/tmp/pavo-test-XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
}

ScratchDirectory::~ScratchDirectory()
{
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
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

PavoProcess run_pavo(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment)
{
    PavoProcess result;
    const std::filesystem::path out_file = directory / ".pavo-stdout", err_file = directory / ".pavo-stderr";
    const std::vector<std::string> env = environment_of(directory, environment);
    pid_t pid = fork();
    if (pid == 0) {
        std::FILE* in = std::freopen("/dev/null", "r", stdin);
        std::FILE* out = std::freopen(out_file.c_str(), "w", stdout);
        std::FILE* err = std::freopen(err_file.c_str(), "w", stderr);
        if (!in || !out || !err) _exit(125);
        exec_pavo(directory, arguments, env);
    }
    int wait_status = 0;
    if (pid < 0 || waitpid(pid, &wait_status, 0) != pid) return result;
    result.status = status_of(wait_status);
    result.output = read_file(out_file);
    result.errors = read_file(err_file);
    std::filesystem::remove(out_file);
    std::filesystem::remove(err_file);
    return result;
}

int start_pavo(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment, const std::filesystem::path& errors_file)
{
    const std::vector<std::string> env = environment_of(directory, environment);
    const std::string errors = errors_file.empty() ? std::string("/dev/null") : errors_file.string();
    pid_t pid = fork();
    if (pid == 0) {
        std::FILE* in = std::freopen("/dev/null", "r", stdin);
        std::FILE* out = std::freopen("/dev/null", "w", stdout);
        std::FILE* err = std::freopen(errors.c_str(), "w", stderr);
        if (!in || !out || !err) _exit(125);
        exec_pavo(directory, arguments, env);
    }
    return int(pid);
}

int wait_pavo(int pid)
{
    int wait_status = 0;
    if (pid <= 0 || waitpid(pid, &wait_status, 0) != pid) return -1;
    return status_of(wait_status);
}

PavoProcess run_pavo_at_terminal(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                                 const std::vector<TerminalAnswer>& answers, double timeout_seconds,
                                 const std::vector<std::string>& environment, const TerminalSize& size)
{
    PavoProcess result;
    const std::vector<std::string> env = environment_of(directory, environment);
    int terminal = -1;
    winsize cells{};
    cells.ws_row = (unsigned short)size.rows;
    cells.ws_col = (unsigned short)size.columns;
    cells.ws_xpixel = (unsigned short)size.x_pixels;
    cells.ws_ypixel = (unsigned short)size.y_pixels;
    pid_t pid = forkpty(&terminal, nullptr, nullptr, size.rows > 0 ? &cells : nullptr);
    if (pid == 0) exec_pavo(directory, arguments, env);
    if (pid < 0) return result;

    size_t next_answer = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    for (;;) {
        if (next_answer < answers.size() && result.output.find(answers[next_answer].after) != std::string::npos) {
            const std::string& keys = answers[next_answer++].keys;
            if (write(terminal, keys.data(), keys.size()) < 0) break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
        pollfd in{terminal, POLLIN, 0};
        if (poll(&in, 1, 50) <= 0) continue;
        char buffer[4096];
        ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;   // the program has ended and closed its side
        result.output.append(buffer, size_t(n));
    }
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    close(terminal);
    result.status = status_of(wait_status);
    return result;
}

}  // namespace pavo_test
