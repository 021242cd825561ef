/*
 * Picks the format row for the output type, has the file name made from it, and runs that row's
 * writer.
 */
#include "output/output_file.h"

#include "core/settings.h"
#include "output/output_formats.h"

#include <utility>

OutputSaved write_output_file(const ConversionResult& conversion, const char* name, const char* directory)
{
    const OutputFormatRow* format = output_format(settings.output_type);
    if (!format) return {-1, {std::string(), name}};
    OutputFileName named = output_file_name(name, *format, directory);
    const int16_t status = format->write(conversion, named.file.c_str());
    // Moved only now, because the writer needed the name's characters.
    return {status, std::move(named)};
}
