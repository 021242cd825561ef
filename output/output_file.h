// Saving the converted screen in the format output_type names.
#pragma once

#include <cstdint>

// PIK (the display-memory writer for the modes the mode table keeps as one
// block of display memory, the planar and Super VGA writer for the others),
// PCX or GIF; any other value writes nothing. `name` is the output name buffer (PATHLENGTH bytes), which
// the PIK writers cut to its base name. The GIF writer's result (non-zero:
// the file could not be written); 0 for the others, which report their own
// failures.
int16_t write_output_file(char* name);
