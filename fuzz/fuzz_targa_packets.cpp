// The run-length packet decoder alone: a packet stream decoded row by row and compared with the format's own reading.
#include "fuzz/fuzz_entries.h"

PAVO_FUZZ_TARGET(targa_packets)
