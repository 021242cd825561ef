// Board pictures (.PIX) loaded straight into the emulated frame buffer.
#include "fuzz/fuzz_entries.h"

PAVO_FUZZ_TARGET(board_picture)
