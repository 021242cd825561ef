// TARGA pictures through picture_open / picture_pixel and the picture loader, run-length expansion included.
#include "fuzz/fuzz_entries.h"

PAVO_FUZZ_TARGET(targa)
