// The board frame's geometry (from the board's identity and TSTAMP) and the
// card check of start-up: frame set-up, the frame spread to the views, and
// the probe of the card when the board is the picture source.
#pragma once

#include "board/board_library.h"
#include "convert/views.h"

#include <cstdint>

// The board frame in picture coordinates (rows from the bottom): 0, 0, 511, 485.
extern ViewRect frame_extent;
extern int16_t frame_lines;            // 486
extern int16_t aspect_thinning;        // the row converters drop a row pair in six (four with PAL)
extern double postage_stamp_scale;     // 0.2 unless TSTAMP gives a value in (0, 1]
extern char board_name[BOARD_NAME_SIZE];
extern char board_extension[BOARD_EXTENSION_SIZE];

// The fields above back to their start-up values.
void reset_frame_settings();

// Board identity and TSTAMP into the fields above.
void frame_setup();
// Frame set-up, the frame spread to the views, and the probe when
// board_active is set. 1, or -1 when the probe failed.
int16_t card_check();
