#include "output/output_file.h"

#include "core/settings.h"
#include "output/output_formats.h"

int16_t write_output_file(const ConversionResult& conversion, char* name, const char* directory)
{
    const OutputFormatRow* format = output_format(settings.output_type);
    return format ? format->write(conversion, name, directory) : int16_t(-1);
}
