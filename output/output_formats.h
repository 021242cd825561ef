// The output formats, one row each, as the display modes are: the label of
// the control screen's OUTPUT FILE button, the extension the control screen
// gives an output name, where the file goes (output_name.h names it), and
// the writer. The OUTPUT FILE button steps through
// the rows in their order; the F switch and PAVO.PRM count them from 1.
#pragma once

#include "convert/conversion.h"
#include "core/settings.h"

#include <array>
#include <cstdint>

// Every writer: saves what `conversion` drew on the screen as the file
// `file`, the name output_file_name (output_name.h) made from the row, as it
// stands. 0 when the file was written, otherwise non-zero (the writer has
// said why).
using OutputWriter = int16_t (*)(const ConversionResult& conversion, const char* file);

struct OutputFormatRow {
    OutputType type;
    const char* label;       // 11 cells, on the OUTPUT FILE button
    const char* extension;   // ".PIK": what the control screen's output names end in (the files: in lower case)
    bool base_only;          // the file is the name's base in the save's directory, not where the name puts it
    OutputWriter write;
};

extern const std::array<OutputFormatRow, OUTPUT_TYPES> OUTPUT_FORMATS;

// The row of `type`; nullptr for a number no row has (a damaged PAVO.PRM).
const OutputFormatRow* output_format(OutputType type);

// The type of the row after `type`'s, the first after the last (and after a
// number no row has).
OutputType following_output_type(OutputType type);
