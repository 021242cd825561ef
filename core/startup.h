// The top of the program: start-up and the batch run. The services every
// floor calls (beep, exit_program, the abort-or-save poll) are in
// core/services.h.
#pragma once

#include <cstdint>

// The program's entry point on the machine: never returns normally; every
// path ends in exit_program().
int pavo_main(int argc, char** argv);
// A command line that names a picture (its last word is not a switch, or
// its only word is a host path) is a batch run.
bool is_batch_command_line(int argc, char** argv);
// The batch run; `picture_named` false when the picture word already proved
// unreadable (its reason told): the run then ends as for a missing picture.
void run_batch(int argc, char** argv, bool picture_named = true);
