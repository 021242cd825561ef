#include "output/dac_file.h"

#include "convert/colour_reduction.h"
#include "core/settings.h"
#include "core/prompt_area.h"
#include "core/services.h"
#include "display/palette.h"
#include "platform/dos.h"
#include "platform/gfxlib.h"
#include "platform/winlib.h"

#include <algorithm>



int16_t load_dac_file()
{
    const int handle = dos_open(DAC_FILE_NAME, DOS_READ);
    if (handle < 0) {
        // Without the file the colours stay as they were. In a run that has
        // set no colours yet every register is black, and so would be the
        // whole picture: it starts from the default palette instead.
        if (std::all_of(dac_table.begin(), dac_table.end(), [](uint8_t v) { return v == 0; })) set_default_palette();
        if (run_state.batch_mode) dos_host_note("pavo: \"pavo.dac\" was not found: the colours are the default palette's");
        return 0;
    }
    // A short file replaces only the entries it covers.
    dos_read(handle, dac_table.data(), DAC_FILE_SIZE);
    dos_close(handle);
    for (int i = 0; i < 256; ++i) {
        palette_table[i].red = dac_table[3 * i];
        palette_table[i].green = dac_table[3 * i + 1];
        palette_table[i].blue = dac_table[3 * i + 2];
    }
    load_dac(256);
    return 1;
}

void save_dac_file()
{
    const PromptSave corner = save_prompt_area();
    win_key_flush();
    beep();
    // The question stands in the top-left text cell of the graphics screen,
    // where the abort-or-save prompt appears too.
    gfx_set_text_position(1, 1);
    gfx_out_text("Write Over Saved DAC ? (Y/N)");
    const int key = win_key_read();
    restore_prompt_area(corner);
    if (key == 'n' || key == 'N') return;
    const int handle = dos_create(DAC_FILE_NAME);
    if (handle < 0) {
        dos_printf("Unable to open save file \n");
        beep();
        win_wait_ticks(100);
        return;
    }
    const int written = dos_write(handle, dac_table.data(), DAC_FILE_SIZE);
    // A cut-off file would later mix its few entries with whatever palette
    // is loaded: an incomplete file is discarded at the close, and the
    // palette saved before stays.
    if (dos_close(handle) != 0 || written != DAC_FILE_SIZE) {
        dos_printf("Disk Full...............\n");
        beep();
        win_wait_ticks(100);
    }
}
