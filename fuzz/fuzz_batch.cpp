// A whole batch run on a picture: start-up, switches, load, conversion, save and exit.
#include "fuzz/fuzz_entries.h"

PAVO_FUZZ_TARGET(batch)
