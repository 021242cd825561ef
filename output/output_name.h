// The name of an output file: the one rule every format's save follows,
// from the format's row of OUTPUT_FORMATS.
#pragma once

#include <string>

struct OutputFormatRow;

// The longest base name a PIK takes; the rest of a longer one is dropped.
constexpr int OUTPUT_BASE_LENGTH = 49;

struct OutputFileName {
    std::string file;   // the file the save makes
    std::string kept;   // what the output name holds after the save
};

// The file a save of `format` makes of the name it is given.
//
// A format that keeps only the base (PIK) takes the name's final component
// (after a drive's colon and every "\" or "/") up to its last '.', at most
// OUTPUT_BASE_LENGTH characters, and makes "<directory><base>.pik"; the
// output name then holds the base. Every other format keeps the name's
// directory: a name that already ends in the format's extension, in any
// case, is the file as it stands (an extension the person typed is kept as
// typed); any other name is cut at the last '.' of its final component and
// given the extension in lower case, so a picture's name handed over by a
// batch run never becomes its output. The directories keep their dots; a
// DOS name has one dot at most, a host name keeps all but its extension
// (trip.2024.TGA gives trip.2024.gif). The name itself is not changed.
OutputFileName output_file_name(const char* name, const OutputFormatRow& format, const char* directory = "");
