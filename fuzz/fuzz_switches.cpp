// parse_switches on arbitrary switch words.
#include "fuzz/fuzz_entries.h"

PAVO_FUZZ_TARGET(switches)
