// PCX output: the toolkit encodes; this names the file and the rectangle and
// completes the palette of the EGA 640 x 350 type, whose palette registers
// the toolkit cannot read back from the adapter.
#include "output/pcx_output.h"

#include "core/settings.h"
#include "core/state_reset.h"
#include "display/display_modes.h"
#include "input/picture_name.h"
#include "platform/dos.h"
#include "platform/pcxkit.h"
#include "platform/winlib.h"

#include <cstring>

uint8_t pcx_palette_buffer[PCX_PALETTE_BUFFER_SIZE];

static void reset_pcx_palette_buffer() { std::memset(pcx_palette_buffer, 0, sizeof pcx_palette_buffer); }
PAVO_STATE_RESET(reset_pcx_palette_buffer);

constexpr int EGA_640X350_TYPE = 5;

int16_t write_pcx(const ConversionResult& conversion, const char* file_name)
{
    const SavedRectangle& r = conversion.saved;
    int result = PCX_ERR_OPEN;
    if (!names_picture(file_name)) {
        result = pcx_write_screen_file(file_name, 0, r.top, r.width - 1, screen_max_y, 0);
        // The header already holds the adapter's colours for every type but
        // this one. A file not completed never reaches its name, so a
        // failure leaves whatever had that name as it was.
        if (result == PCX_OK && pcx_get_display_type() == EGA_640X350_TYPE)
            result = pcx_write_file_palette(EGA_640X350_TYPE, file_name, pcx_palette_buffer);
    }
    if (result == PCX_OK) return 0;

    dos_printf("\nproblem saving PCX file\n");
    if (!run_state.batch_mode) win_key_read();
    return -1;
}
