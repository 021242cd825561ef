// The DOS shell started while the terminal front end has the terminal: the
// shell finds the terminal in its ordinary state (the settings it had before
// the run, the normal screen), and the front end takes it again afterwards.
#include "machine_fixture.h"
#include "pavo_process.h"

#include "platform/dos.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

using namespace pavo_test;

namespace {

TEST(TerminalShell, TheShellGetsTheTerminalInItsOrdinaryStateAndTheScreenComesBack)
{
    ScratchDirectory dir;
    const std::string shell = (dir.path / "shell.sh").string();
    // The shell: says what the terminal's settings are while it runs.
    write_file(shell, "#!/bin/sh\nstty -g > " + (dir.path / "during").string() + "\necho SHELL-RAN\n");
    chmod(shell.c_str(), 0755);

    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A session of its own whose controlling terminal is the pseudo-terminal.
        close(master);
        setsid();
        if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(10);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        if (std::system(("stty -g > " + (dir.path / "before").string()).c_str()) != 0) _exit(11);
        setenv("SHELL", shell.c_str(), 1);
        MachineConfig config;
        config.display = "terminal";
        fresh_machine(config);
        const int status = dos_run_shell();
        fresh_machine();          // the terminal front end closes
        _exit(status == 0 ? 0 : 12);
    }
    close(slave);
    std::string output;
    for (;;) {
        pollfd in{master, POLLIN, 0};
        if (poll(&in, 1, 10000) <= 0) break;
        char buffer[4096];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, size_t(n));
    }
    int status = -1;
    waitpid(child, &status, 0);
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << output;

    EXPECT_EQ(read_file(dir.path / "during"), read_file(dir.path / "before"));
    const size_t entered = output.find("\x1b[?1049h");
    const size_t shell_ran = output.find("SHELL-RAN");
    ASSERT_NE(entered, std::string::npos);
    ASSERT_NE(shell_ran, std::string::npos);
    const size_t left = output.rfind("\x1b[?1049l", shell_ran);
    ASSERT_NE(left, std::string::npos);
    EXPECT_LT(entered, left);
    // The mouse reports were off while the shell ran, and on again after it.
    EXPECT_LT(output.rfind("\x1b[?1003l", shell_ran), shell_ran);
    const size_t again = output.find("\x1b[?1049h", shell_ran);
    ASSERT_NE(again, std::string::npos);
    EXPECT_NE(output.find("\x1b[?1003h", again), std::string::npos);
    EXPECT_NE(output.find("\x1b[?1049l", again), std::string::npos);   // and given back at the end
}

}  // namespace
