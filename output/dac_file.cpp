#include "output/dac_file.h"

#include "platform/pending.h"

int16_t load_dac_file() { pending("load_dac_file"); }
void save_dac_file() { pending("save_dac_file"); }
