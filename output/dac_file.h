// The DAC file "pavo.dac": one VGA 256-colour palette kept between runs,
// 768 bytes of red, green, blue (0..63), entry 0 first, no header.
#pragma once

#include <cstdint>

constexpr const char* DAC_FILE_NAME = "pavo.dac";
constexpr int DAC_FILE_SIZE = 768;

// 0 when the file cannot be opened (nothing changes), else the result of loading the DAC.
int16_t load_dac_file();
// Asks "Write Over Saved DAC ? (Y/N)"; any key but n or N writes dac_table.
void save_dac_file();
