// PCX output of the converted screen through the PCX toolkit.
#pragma once

#include "convert/conversion.h"

#include <cstdint>

// The toolkit's palette work buffer, handed to pcx_init at start-up: it is the
// video BIOS palette save area (the 16 palette registers and the overscan the
// program last set) and receives palettes read from PCX files.
constexpr int PCX_PALETTE_BUFFER_SIZE = 768;
extern uint8_t pcx_palette_buffer[PCX_PALETTE_BUFFER_SIZE];

// Writes the saved rectangle of `conversion` as the file `file`, then, for
// the EGA 640 x 350 type, the palette registers of the picture into its
// header. On failure (the picture being converted is never replaced)
// prints "problem saving PCX file" (and waits for a key in an interactive
// run) and returns -1, whatever had the name left as it was; 0 when written.
int16_t write_pcx(const ConversionResult& conversion, const char* file);
