// The run's way out on the host: files to remove and the terminal to give
// back whenever the process ends, also when a signal ends it.
//
// A DOS program ran alone; here other processes, the user's keyboard and
// the session itself may end a run at any moment. Whatever the run has
// begun on the host and must not outlive it registers here: a half-written
// output's temporary, a front end's terminal settings, a shell the run
// started. On any signal whose default is to end the process (SIGINT,
// SIGTERM, SIGHUP, SIGUSR1, SIGPIPE, SIGALRM, the real-time signals, ...)
// the registered paths are removed, the restore hooks run (newest first) and
// the process ends with status 128 + the signal's number. The signals of a
// crash (SIGSEGV, SIGABRT, SIGQUIT, ...) do the same and then end the
// process as they would have, core dump and all; one the kernel raised for a
// fault goes on to a handler that was there before (a sanitizer's).
//
// Everything the signal handler touches is fixed storage, so that it stays
// safe to run at any point of the program.
#pragma once

#include <cstddef>

constexpr int CLEANUP_PATHS = 32;      // temporaries open at once
constexpr int CLEANUP_HOOKS = 8;       // front ends' restore hooks

// Registers `host_path` for removal; returns the slot to forget it by once
// the file has been renamed to its final name or removed, -1 when every
// slot is taken (the caller then refuses to create the file).
int cleanup_add_path(const char* host_path);
void cleanup_forget_path(int slot);

// A restore hook runs on a signal in the signal handler: it must use only
// async-signal-safe calls (write, tcsetattr, kill, waitpid).
// cleanup_ending_signal tells it which signal ends the run. Adding a hook
// twice keeps one.
using CleanupHook = void (*)();
void cleanup_add_hook(CleanupHook hook);
void cleanup_remove_hook(CleanupHook hook);
int cleanup_ending_signal();   // 0 outside the handler

// While one lives, the signals that end the run wait: for the few steps
// between creating a file and registering it (or removing its name), so
// that no signal falls between them. A signal that came meanwhile is
// handled when the last one ends.
struct SignalsHeld {
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// From here to the end of the process the signals that end the run wait,
// and are never handled: the run has done what it was for (its output has
// taken its name) and ends with the status it has earned.
void cleanup_hold_signals_to_end();
// Takes such a hold back: a new machine booted in the same process (tests).
void cleanup_release_signals_held_to_end();

// Installs the handlers of every signal that ends the process (once a
// process). A signal the run was started with ignored stays ignored.
void cleanup_install_signal_handlers();

// Removes every registered path, as a signal does, without ending the
// process: for a run that ends by an exception. The hooks are left to the
// front ends' own shutdown.
void cleanup_remove_paths();

// The status a run ended by `signal_number` exits with: 128 + the number.
constexpr int signal_exit_status(int signal_number) { return 128 + signal_number; }
