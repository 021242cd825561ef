// The name of an output file, made from the picture's name.
#pragma once

#include <string>

// `name` cut at the last '.' of its final component (directories keep their
// dots; a DOS name has one dot at most, a host name keeps all but its
// extension: trip.2024.TGA gives trip.2024), with `extension` appended.
std::string output_file_name(const char* name, const char* extension);
