// Saving the converted screen in the format output_type names.
#pragma once

#include <cstdint>

// 0 PIK (the CGA and Hercules writer for display modes 0, 1 and 10, the
// planar and Super VGA writer for the others), 1 PCX, 2 GIF; any other value
// writes nothing. `name` is the output name buffer (PATHLENGTH bytes), which
// the PIK writers cut to its base name. The GIF writer's result (non-zero:
// the file could not be written); 0 for the others, which report their own
// failures.
int16_t write_output_file(char* name);
