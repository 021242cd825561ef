// The environment (int 21h 62h, the PSP's environment block) and the
// command interpreter (4Bh EXEC of COMSPEC). The user's own shell stands in
// for COMMAND.COM: it runs on the real terminal and the program waits for it.
#include "platform/dos.h"

#include "platform/cleanup.h"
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
#include <termios.h>
#include <time.h>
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

// The shell running now, for the way out: a signal that ends the run goes
// on to the shell's process group, and the run waits for the shell before
// the terminal is given back (a shell left behind would share the terminal
// with the next program the user starts).
volatile pid_t running_shell = 0;
volatile sig_atomic_t shell_has_own_group = 0;
int shell_tty = -1;

// The terminal's foreground process group set to `group`. A process outside
// the foreground may do this only with SIGTTOU held.
void give_terminal(int tty, pid_t group)
{
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &before);
    tcsetpgrp(tty, group);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// True once `child` has ended (and is waited for), within about `ms`.
bool ended_within(pid_t child, int ms)
{
    for (int waited = 0;; waited += 10) {
        const pid_t r = waitpid(child, nullptr, WNOHANG);
        if (r == child || (r < 0 && errno != EINTR)) return true;
        if (waited >= ms) return false;
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

// A cleanup hook (async-signal-safe): the signal on to the shell and what it
// runs; an interactive shell ignores SIGTERM and SIGINT, so after a second a
// hang-up ends it as closing its terminal would, and after another the
// group is killed.
void end_shell_with_the_run()
{
    const pid_t child = running_shell;
    if (child <= 0) return;
    running_shell = 0;
    const int saved_errno = errno;
    const pid_t target = shell_has_own_group ? -child : child;
    const int number = cleanup_ending_signal();
    kill(target, number > 0 ? number : SIGTERM);
    kill(target, SIGCONT);
    if (!ended_within(child, 1000)) {
        kill(target, SIGHUP);
        kill(target, SIGCONT);
        if (!ended_within(child, 1000)) {
            kill(target, SIGKILL);
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
        }
    }
    if (shell_has_own_group) give_terminal(shell_tty, getpgrp());
    errno = saved_errno;
}

// Runs `shell` on the terminal `tty` and waits. When the run has the
// terminal, the shell gets a process group of its own and the terminal's
// foreground, as a job-control shell starts a job: Ctrl-C and Ctrl-\ are
// then the shell's alone. Otherwise it shares the run's group, and the run
// ignores them while the shell runs (as system() arranges it).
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
    const bool own_group = tcgetpgrp(tty) == getpgrp();
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (own_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);
    // The shell starts with no signal held, whatever the run holds now.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);

    struct sigaction ignore{}, old_int{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    if (!own_group) {
        sigaction(SIGINT, &ignore, &old_int);
        sigaction(SIGQUIT, &ignore, &old_quit);
    }

    char* argv[] = {const_cast<char*>(shell), nullptr};
    pid_t child = -1;
    int error;
    {
        // Known to the way out as soon as it exists.
        SignalsHeld held;
        error = posix_spawn(&child, shell, &actions, &attributes, argv, environ);
        if (error == 0) {
            shell_tty = tty;
            shell_has_own_group = own_group;
            running_shell = child;
            cleanup_add_hook(end_shell_with_the_run);
        }
    }
    int status = -1;
    if (error == 0) {
        if (own_group) {
            give_terminal(tty, child);
            // It may have tried the terminal before it was its own, and stopped.
            kill(-child, SIGCONT);
        }
        int wstatus = 0;
        for (;;) {
            const pid_t r = waitpid(child, &wstatus, own_group ? WUNTRACED : 0);
            if (r < 0 && errno == EINTR) continue;
            if (r == child && WIFSTOPPED(wstatus)) {
                // Stopped by a key of the terminal's (Ctrl-Z): nobody else
                // would go on with it, so it goes on with the terminal.
                give_terminal(tty, child);
                kill(-child, SIGCONT);
                continue;
            }
            break;
        }
        status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        SignalsHeld held;
        running_shell = 0;
        cleanup_remove_hook(end_shell_with_the_run);
        if (own_group) give_terminal(tty, getpgrp());
    } else {
        std::fprintf(stderr, "pavo: cannot run the shell %s: %s\n", dos_shown_name(shell).c_str(), std::strerror(error));
    }
    if (!own_group) {
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGQUIT, &old_quit, nullptr);
    }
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
