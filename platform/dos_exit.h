// Ending the program. On DOS a program ends by asking DOS to terminate it;
// here dos_exit() unwinds to machine_run_program(), which returns the status
// as the process exit code. Tests catch DosExit to see that a path ended.
#pragma once

#include <stdexcept>
#include <string>

struct DosExit {
    int status;
};

// The machine cannot go on (a headless run waits for input that will never
// come, a script line cannot be parsed, a drive mapping is wrong). Ends the
// run with `status` after printing the message on standard error.
struct MachineFault : std::runtime_error {
    int status;
    MachineFault(const std::string& message, int code = 3) : std::runtime_error(message), status(code) {}
};

[[noreturn]] void dos_exit(int status);

// The program's orderly way out (the shutdown its EXIT runs), registered by
// the program when it starts. A front end whose person has gone (the window
// closed) calls dos_program_exit(): the routine runs once, and the run ends
// with dos_exit(0) when the program registered none or the routine returns.
// Every boot forgets the routine.
void dos_set_program_exit(void (*routine)());
[[noreturn]] void dos_program_exit();
