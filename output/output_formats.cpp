/*
 * Ties each output type to its label, extension and writer in one constant table, and finds a row
 * by the type's number.
 */
#include "output/output_formats.h"

#include "output/gif_writer.h"
#include "output/pcx_output.h"
#include "output/pik_writer.h"

// A row's position must equal int(type): output_format indexes with it and never compares the type
// field.
const std::array<OutputFormatRow, OUTPUT_TYPES> OUTPUT_FORMATS = {{
    {OutputType::PIK, "    PIK    ", ".PIK", true, write_pik},
    {OutputType::PCX, "    PCX    ", ".PCX", false, write_pcx},
    {OutputType::GIF, "    GIF    ", ".GIF", false, write_gif},
}};

const OutputFormatRow* output_format(OutputType type)
{
    const int row = int(type);
    if (row < 0 || row >= OUTPUT_TYPES) return nullptr;
    return &OUTPUT_FORMATS[size_t(row)];
}

OutputType following_output_type(OutputType type)
{
    return OutputType((int(type) + 1) % OUTPUT_TYPES);
}
