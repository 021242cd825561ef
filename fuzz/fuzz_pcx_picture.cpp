// PCX pictures shown by the toolkit: the start-up logos read from the start directory.
#include "fuzz/fuzz_entries.h"

PAVO_FUZZ_TARGET(pcx_picture)
