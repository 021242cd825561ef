// Saving the converted screen in the format output_type names.
#pragma once

#include <cstdint>

// PIK (the display-memory writer for the modes the mode table keeps as one
// block of display memory, the planar and Super VGA writer for the others)
// in `directory` ("" the current one), PCX or GIF under `name`, the output
// name buffer (the PIK writers cut it to its base name). A GIF that cannot
// be written is said so, as the PCX writer says its own, and in an
// interactive run waits for a key. 0 when the file was written, otherwise
// non-zero (also for an output type that names no writer).
int16_t write_output_file(char* name, const char* directory = "");
