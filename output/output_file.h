// Saving the converted screen in the format output_type names.
#pragma once

#include "convert/conversion.h"
#include "output/output_name.h"

#include <cstdint>

struct OutputSaved {
    int16_t status;        // 0 when the file was written, otherwise non-zero
    OutputFileName name;   // the file the save made (or was to make), and what the output name keeps
};

// What `conversion` drew, by the writer of output_type's row of
// OUTPUT_FORMATS (output_formats.h), under the file output_file_name makes
// of `name` (which stays as it is): a PIK its base name in `directory` (""
// the current one), a PCX or GIF where the name puts it. A file that
// cannot be written is said so, and in an interactive run waits for a key.
// An output type no row has writes nothing: a non-zero status, no file,
// and the output name kept as it is.
OutputSaved write_output_file(const ConversionResult& conversion, const char* name, const char* directory = "");
