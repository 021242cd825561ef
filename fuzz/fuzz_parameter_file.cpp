// The parameter file reader on arbitrary PAVO.PRM contents, and its round trip.
#include "fuzz/fuzz_entries.h"

PAVO_FUZZ_TARGET(parameter_file)
