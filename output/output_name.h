// The name of an output file, made from the picture's name.
#pragma once

#include <string>

// `name` cut at the first '.' of its final component (directories keep their
// dots), with `extension` appended.
std::string output_file_name(const char* name, const char* extension);
