// GIF writer round trip: a random small screen saved, decoded, compared.
#include "fuzz/fuzz_entries.h"

PAVO_FUZZ_TARGET(gif_roundtrip)
