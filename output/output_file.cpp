/*
 * Sends each save to the writer for settings.output_type and hands that writer's result back
 * unchanged.
 */
#include "output/output_file.h"

#include "core/settings.h"
#include "display/mode_table.h"
#include "output/gif_writer.h"
#include "output/pcx_output.h"
#include "output/pik_writer.h"
#include "platform/dos.h"
#include "platform/winlib.h"

int16_t write_output_file(char* name, const char* directory)
{
    switch (settings.output_type) {
    case OutputType::PIK:
        if (current_mode().pik == PikLayout::DISPLAY_MEMORY) return write_pik_text_segment(name, directory);
        return write_pik_planar(name, directory);
    case OutputType::PCX:
        return write_pcx(name);
    // Only this format reports its failure here; write_pcx prints its own message and waits for
    // its own key, so doing it for both would prompt twice.
    case OutputType::GIF: {
        const int16_t written = write_gif(name);
        if (written != 0) {
            dos_printf("problem saving GIF file\n");
            // A batch run has nobody to press a key.
            if (!run_state.batch_mode) win_key_read();
        }
        return written;
    }
    default:
        return -1;
    }
}
