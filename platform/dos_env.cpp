// The environment (int 21h 62h, the PSP's environment block) and the
// command interpreter (4Bh EXEC of COMSPEC). The user's own shell stands in
// for COMMAND.COM: it runs on the real terminal and the program waits for it.
#include "platform/dos.h"

#include "platform/machine.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

DosTerminalHook terminal_hook = nullptr;
std::string shell_terminal = "/dev/tty";

void install_environment(const MachineConfig&)
{
    terminal_hook = nullptr;
    shell_terminal = "/dev/tty";
}

PAVO_DEVICE(40, "dos environment", install_environment);

// Runs `shell` on the terminal `tty` and waits. While it runs, Ctrl-C and
// Ctrl-\ belong to the shell, not to us (as system() arranges it).
int spawn_and_wait(const char* shell, int tty, const std::string& directory)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_adddup2(&actions, tty, fd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    struct sigaction ignore{}, old_int{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);

    char* argv[] = {const_cast<char*>(shell), nullptr};
    pid_t child = -1;
    int error = posix_spawn(&child, shell, &actions, &attributes, argv, environ);
    int status = -1;
    if (error == 0) {
        int wstatus = 0;
        while (waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {}
        status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    } else {
        std::fprintf(stderr, "pavo: cannot run the shell %s: %s\n", dos_shown_name(shell).c_str(), std::strerror(error));
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

}  // namespace

const char* dos_getenv(const char* name) { return name ? std::getenv(name) : nullptr; }

void dos_set_terminal_hook(DosTerminalHook hook) { terminal_hook = hook; }

void dos_set_shell_terminal(const char* device) { shell_terminal = device ? device : "/dev/tty"; }

namespace {

// The terminal the shell can run on, or -1 (saying why on standard error).
int open_shell_terminal()
{
    // A script stands in for the person at the keyboard; nobody would type
    // into the shell, and the run would wait for ever.
    if (!machine_config().script.empty()) {
        std::fprintf(stderr, "pavo: the DOS shell is not started in a scripted run\n");
        return -1;
    }
    int tty = ::open(shell_terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0)
        std::fprintf(stderr, "pavo: the DOS shell needs a terminal, and this run has none (%s: %s)\n",
                     shell_terminal.c_str(), std::strerror(errno));
    return tty;
}

}  // namespace

bool dos_shell_available()
{
    int tty = open_shell_terminal();
    if (tty < 0) return false;
    ::close(tty);
    return true;
}

int dos_run_shell()
{
    int tty = open_shell_terminal();
    if (tty < 0) return -1;
    // Only a shell named by its full path: a bare name would be looked for
    // where the shell starts, the picture directory, where anyone who can
    // write there could leave a program of that name.
    const char* shell = std::getenv("SHELL");
    if (!shell || shell[0] != '/') shell = "/bin/sh";

    std::fflush(stdout);
    if (terminal_hook) terminal_hook(true);
    // The shell starts where the program is: the current directory of the current drive.
    int status = spawn_and_wait(shell, tty, dos_host_path("."));
    if (terminal_hook) terminal_hook(false);
    ::close(tty);
    return status;
}
