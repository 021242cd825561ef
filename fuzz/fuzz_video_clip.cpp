// Video files as the video source of the emulated digitizer board (PAVO_VIDEO), decoded by FFmpeg.
#include "fuzz/fuzz_entries.h"

PAVO_FUZZ_TARGET(video_clip)
