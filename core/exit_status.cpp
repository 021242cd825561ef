/*
 * Holds the process's exit status, which a state reset returns to EXIT_DONE.
 */
#include "core/exit_status.h"

#include "core/state_reset.h"

int16_t exit_status = EXIT_DONE;

static void reset_exit_status() { exit_status = EXIT_DONE; }
PAVO_STATE_RESET(reset_exit_status);
