// The status the process ends with: what a script that runs PAVO learns of
// the run. A batch run ends with 0 only when its output file was written.
#pragma once

#include <cstdint>

enum ExitStatus : int16_t {
    EXIT_DONE = 0,             // batch: the output file written; an interactive run's EXIT
    EXIT_SWITCH_QUIT = 1,      // a switch ended the run ("...quitting", or "y" to the quit question)
    EXIT_ENVIRONMENT = 2,      // a PAVO_ variable, the drive mapping, the script or the video source refused (by the machine)
    EXIT_MACHINE = 3,          // the machine could not go on (by the machine)
    EXIT_PICTURE = 4,          // the picture could not be read
    EXIT_NOT_WRITTEN = 5,      // the output file was not written (a failed or refused save, an abort)
};
// A signal that ends a run (SIGINT, SIGTERM, SIGHUP and every other whose
// default ends a process) ends it with 128 + its number.

// What exit_program() ends the process with.
extern int16_t exit_status;
