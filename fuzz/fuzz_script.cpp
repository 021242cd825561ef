// The script parser of scripted runs.
#include "fuzz/fuzz_entries.h"

PAVO_FUZZ_TARGET(script)
