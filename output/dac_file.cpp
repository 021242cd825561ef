#include "output/dac_file.h"

#include "convert/colour_reduction.h"
#include "core/settings.h"
#include "core/startup.h"
#include "display/display_modes.h"
#include "display/palette.h"
#include "platform/dos.h"
#include "platform/gfxlib.h"
#include "platform/winlib.h"

#include <array>

namespace {

constexpr int16_t DISPLAY_800X600 = 9;
// The corner the question covers, as the abort-or-save prompt keeps it: on
// the 800 x 600 screen 240 x 20 dots read back one by one, elsewhere one
// image of (0, 0)..(240, 40). The DAC is saved only in the VGA modes 5 to 9.
constexpr int CORNER_DOTS_WIDE = 240, CORNER_DOTS_HIGH = 20;
constexpr int CORNER_IMAGE_X1 = 240, CORNER_IMAGE_Y1 = 40;

enum class Corner { none, dots, image };
std::array<uint8_t, 32768> corner_buffer;

Corner save_corner()
{
    if (settings.display_mode == DISPLAY_800X600) {
        for (int y = 0; y < CORNER_DOTS_HIGH; ++y)
            for (int x = 0; x < CORNER_DOTS_WIDE; ++x)
                corner_buffer[y * CORNER_DOTS_WIDE + x] = uint8_t(read_dot(int16_t(x), int16_t(y)));
        return Corner::dots;
    }
    // On the Super VGA chips a pixel write selects the bank of the corner.
    put_pixel(0, 0, 0);
    if (!gfx_get_image(0, 0, CORNER_IMAGE_X1, CORNER_IMAGE_Y1, corner_buffer.data(), corner_buffer.size()))
        return Corner::none;
    return Corner::image;
}

void restore_corner(Corner corner)
{
    if (corner == Corner::dots) {
        for (int y = 0; y < CORNER_DOTS_HIGH; ++y)
            for (int x = 0; x < CORNER_DOTS_WIDE; ++x)
                put_pixel(int16_t(x), int16_t(y), corner_buffer[y * CORNER_DOTS_WIDE + x]);
    } else if (corner == Corner::image) {
        put_pixel(0, 0, 0);
        gfx_put_image(0, 0, corner_buffer.data());
    }
}

}  // namespace

int16_t load_dac_file()
{
    const int handle = dos_open(DAC_FILE_NAME, DOS_READ);
    if (handle < 0) return 0;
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
    const Corner corner = save_corner();
    win_key_flush();
    beep();
    // The question stands in the top-left text cell of the graphics screen,
    // where the abort-or-save prompt appears too.
    gfx_set_text_position(1, 1);
    gfx_out_text("Write Over Saved DAC ? (Y/N)");
    const int key = win_key_read();
    restore_corner(corner);
    if (key == 'n' || key == 'N') return;
    const int handle = dos_create(DAC_FILE_NAME);
    if (handle < 0) {
        dos_printf("Unable to open save file \n");
        beep();
        win_wait_ticks(100);
        return;
    }
    dos_write(handle, dac_table.data(), DAC_FILE_SIZE);
    dos_close(handle);
}
