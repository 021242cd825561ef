#include "output/output_file.h"

#include "core/settings.h"
#include "output/gif_writer.h"
#include "output/pcx_output.h"
#include "output/pik_writer.h"

namespace {

constexpr int16_t DISPLAY_HERCULES = 10;

}  // namespace

int16_t write_output_file(char* name)
{
    switch (settings.output_type) {
    case 0:
        if (settings.display_mode == 0 || settings.display_mode == 1 || settings.display_mode == DISPLAY_HERCULES)
            write_pik_text_segment(name);
        else
            write_pik_planar(name);
        return 0;
    case 1:
        write_pcx(name);
        return 0;
    case 2:
        return write_gif(name);
    default:
        return 0;
    }
}
