// The TARGA reader alone: picture_open and the row walk, no machine boot and no conversion per input.
#include "fuzz/fuzz_entries.h"

PAVO_FUZZ_TARGET(targa_reader)
