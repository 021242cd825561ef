// Saving the converted screen in the format output_type names.
#pragma once

#include "convert/conversion.h"

#include <cstdint>

// What `conversion` drew, by the writer of output_type's row of
// OUTPUT_FORMATS (output_formats.h): PIK in `directory` ("" the current
// one), PCX or GIF under `name`, the output name buffer (the PIK writers cut it to its base name). A file that
// cannot be written is said so, and in an interactive run waits for a key.
// 0 when the file was written, otherwise non-zero (also for an output type
// no row has).
int16_t write_output_file(const ConversionResult& conversion, char* name, const char* directory = "");
