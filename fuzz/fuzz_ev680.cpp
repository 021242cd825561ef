// The EV680 options and TSTAMP, parsed and used by the card check.
#include "fuzz/fuzz_entries.h"

PAVO_FUZZ_TARGET(ev680)
