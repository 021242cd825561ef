// Start-up, the batch run, the one exit, and the abort-or-save poll.
#pragma once

#include <cstdint>

// The program's entry point on the machine: never returns normally; every
// path ends in exit_program().
int pavo_main(int argc, char** argv);
// A command line that names a picture (its last word is not a switch) is a batch run.
bool is_batch_command_line(int argc, char** argv);
void run_batch(int argc, char** argv);
[[noreturn]] void exit_program();
// 0 go on, 1 abort, 99 save now.
int16_t poll_abort_or_save();
// The warning signal: 400 Hz for 2 ticks, then 600 Hz for 4 ticks.
void beep();
