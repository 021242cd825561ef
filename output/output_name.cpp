/*
 * Derives an output name by replacing everything from the final component's first dot.
 */
#include "output/output_name.h"

std::string output_file_name(const char* name, const char* extension)
{
    std::string file(name);
    const size_t last_separator = file.find_last_of("\\/:");
    // Searching past the last separator turns "a.b\pic.1.gif" with ".pcx" into "a.b\pic.pcx".
    const size_t dot = file.find('.', last_separator == std::string::npos ? 0 : last_separator + 1);
    if (dot != std::string::npos) file.erase(dot);
    return file + extension;
}
