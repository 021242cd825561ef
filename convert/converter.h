// The conversion driver: shows the current picture in the job's display
// mode. The mode's walker goes through the board's frame grid row by row
// from the bottom of the screen upwards, and the mode's row routine
// (row_routines.h) draws each screen row.
#pragma once

#include "convert/conversion.h"
#include "convert/row_routines.h"

// Converts as `job` says; the result says how it ended and what the writers save.
ConversionResult convert_picture(const ConversionJob& job);
