// PIK files: a copy of the converted screen's display memory with the colour
// registers that make it look right, so the same kind of display can show it
// again exactly.
#pragma once

#include "core/settings.h"

#include <cstdint>
#include <string>

// Modes 2 to 9: the mode, the 17 palette registers, the 768-byte DAC table,
// then the four EGA/VGA planes (modes 2 to 6) or the Super VGA pixels row by
// row (modes 7 to 9). `name` is the output name buffer (PATHLENGTH bytes); it
// is shortened to the bare base name and the file is "<base>.pik" in
// `directory` (a prefix ending in a separator; "" is the current
// directory). 0 when written; -1 after "Disk Full...............", the file
// then not written and an earlier one of its name kept. Does not return
// when the file cannot be created (the picture itself is never replaced).
int16_t write_pik_planar(char* name, const char* directory);
inline int16_t write_pik_planar(char* name) { return write_pik_planar(name, ""); }

// Modes 0, 1 and 10: the mode word and the CGA (B800h, 16 KB) or Hercules
// (B000h, 32 KB) display memory as one block. Same naming and results.
int16_t write_pik_text_segment(char* name, const char* directory);
inline int16_t write_pik_text_segment(char* name) { return write_pik_text_segment(name, ""); }

// The file naming both writers share: the final path component up to its
// last '.', at most 49 characters, copied back into `name`; `file_name`
// (at least 54 bytes) receives it with ".pik".
constexpr int PIK_BASE_LENGTH = 49;
constexpr int PIK_FILE_NAME_LENGTH = PATHLENGTH + PIK_BASE_LENGTH + 5;
void pik_file_name(char* name, char* file_name);
// The file the PIK writers make of `name` (which stays as it is): its base name with ".pik".
std::string pik_file_of(const char* name);
