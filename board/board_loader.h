// Loads a 16-bit TARGA picture (the board's own .PIX pictures) straight into
// the board's frame buffer, uncompressed or run-length coded.
#pragma once

#include <cstdint>

// 0 loaded; -1 when the file cannot be opened or closed, or is neither
// type 2 nor type 10. A name without a "." gets ".pix".
int16_t board_load_picture(const char* name);
// Rows of the picture last loaded that its file ends before completing (0:
// it is whole); the lines they would fill keep what they held.
int32_t board_picture_rows_missing();
