#include "output/output_file.h"

#include "core/settings.h"
#include "display/mode_table.h"
#include "output/gif_writer.h"
#include "output/pcx_output.h"
#include "output/pik_writer.h"

int16_t write_output_file(char* name)
{
    switch (settings.output_type) {
    case OutputType::PIK:
        if (current_mode().pik == PikLayout::DISPLAY_MEMORY)
            write_pik_text_segment(name);
        else
            write_pik_planar(name);
        return 0;
    case OutputType::PCX:
        write_pcx(name);
        return 0;
    case OutputType::GIF:
        return write_gif(name);
    default:
        return 0;
    }
}
