/*
 * Turns a given output name into the file to write and the name to keep, by string work alone. The
 * row's base_only picks between the two branches of output_file_name, and the helpers split off
 * the final component, cut its extension and compare endings.
 */
#include "output/output_name.h"

#include "output/output_formats.h"

#include <algorithm>

namespace {

// Where the final component of `name` starts.
size_t final_component(const std::string& name)
{
    const size_t last_separator = name.find_last_of("\\/:");
    return last_separator == std::string::npos ? 0 : last_separator + 1;
}

// `name` without the extension of its final component.
std::string without_extension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    // A dot before the final component belongs to a directory: in "a.b\pic" the dot is at 1 and
    // the component starts at 4, so nothing is cut.
    if (dot == std::string::npos || dot < final_component(name)) return name;
    return name.substr(0, dot);
}

char lower_case(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string lower_case(std::string text)
{
    for (char& c : text) c = lower_case(c);
    return text;
}

bool ends_in_any_case(const std::string& name, const std::string& extension)
{
    // A shorter name would put the start of the comparison before its first character.
    if (name.size() < extension.size()) return false;
    return std::equal(extension.begin(), extension.end(), name.end() - std::ptrdiff_t(extension.size()),
                      [](char a, char b) { return lower_case(a) == lower_case(b); });
}

}  // namespace

OutputFileName output_file_name(const char* name, const OutputFormatRow& format, const char* directory)
{
    const std::string given(name);
    const std::string extension = lower_case(format.extension);
    if (format.base_only) {
        const std::string component = given.substr(final_component(given));
        const std::string base = without_extension(component).substr(0, size_t(OUTPUT_BASE_LENGTH));
        return {directory + base + extension, base};
    }
    if (ends_in_any_case(given, extension)) return {given, given};
    return {without_extension(given) + extension, given};
}
