// PIK files: a copy of the converted screen's display memory with the colour
// registers that make it look right, so the same kind of display can show it
// again exactly.
#pragma once

#include "convert/conversion.h"

#include <cstdint>

// The PIK of the converted screen as the file `file`, by the mode's PIK
// layout: the mode table's single block of display memory
// (write_pik_text_segment), else plane by plane or row by row
// (write_pik_planar).
int16_t write_pik(const ConversionResult& conversion, const char* file);

// Modes 2 to 9: the mode, the 17 palette registers, the 768-byte DAC table,
// then the four EGA/VGA planes (modes 2 to 6) or the Super VGA pixels row by
// row (modes 7 to 9). 0 when written; -1 after "Disk Full...............",
// the file then not written and an earlier one of its name kept. Does not
// return when the file cannot be created (the picture itself is never
// replaced).
int16_t write_pik_planar(const char* file);

// Modes 0, 1 and 10: the mode word and the CGA (B800h, 16 KB) or Hercules
// (B000h, 32 KB) display memory as one block. Same results.
int16_t write_pik_text_segment(const char* file);
