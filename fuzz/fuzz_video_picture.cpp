// TARGA pictures as the video source of the emulated digitizer board (PAVO_VIDEO).
#include "fuzz/fuzz_entries.h"

PAVO_FUZZ_TARGET(video_picture)
