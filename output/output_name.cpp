#include "output/output_name.h"

std::string output_file_name(const char* name, const char* extension)
{
    std::string file(name);
    const size_t last_separator = file.find_last_of("\\/:");
    const size_t start = last_separator == std::string::npos ? 0 : last_separator + 1;
    const size_t dot = file.rfind('.');
    if (dot != std::string::npos && dot >= start) file.erase(dot);
    return file + extension;
}
