// JPEG photos through the host side's open of a photo as a TARGA file.
#include "fuzz/fuzz_entries.h"

PAVO_FUZZ_TARGET(photo_jpeg)
