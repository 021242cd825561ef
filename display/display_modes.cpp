// Entering the display mode, and put_pixel and get_pixel through the routines the table gives.
#include "display/display_modes.h"

#include "core/mouse_calls.h"
#include "core/settings.h"
#include "core/state_reset.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/gfxlib.h"
#include "platform/machine.h"
#include "platform/pcxkit.h"
#include "platform/winlib.h"

namespace {

// VGA ports.
constexpr uint16_t SEQUENCER_INDEX = 0x3C4, SEQUENCER_DATA = 0x3C5;
constexpr uint16_t GRAPHICS_INDEX = 0x3CE, GRAPHICS_DATA = 0x3CF;
// Hercules ports.
constexpr uint16_t HERC_CRTC = 0x3B4, HERC_MODE = 0x3B8, HERC_CONFIG = 0x3BF;

void set_geometry(const DisplayModeRow& m)
{
    if (m.row_width) screen_row_width = m.row_width;
    screen_max_x = int16_t(m.width - 1);
    screen_max_y = int16_t(m.height - 1);
}

// The chip's mode, after mode 13h; false for a chip number outside the three.
bool enter_super_vga(const DisplayModeRow& m)
{
    const int chip = chip_index(settings.expanded_vga);
    gfx_set_mode(19);
    if (chip < 0) return false;
    const uint8_t chip_mode = m.chip_mode[size_t(chip)];
    switch (settings.expanded_vga) {
    case Chip::VIDEO7:
        bios_video7_extended_mode(chip_mode);
        port_out(SEQUENCER_INDEX, 0x06);     // unlock the Video7 extensions
        port_out(SEQUENCER_DATA, 0xEA);
        break;
    case Chip::TSENG:
        bios_set_video_mode(chip_mode);
        break;
    case Chip::PARADISE:
        bios_set_video_mode(chip_mode);
        port_out(GRAPHICS_INDEX, 0x0F);      // unlock the Paradise registers PR0-PR4
        port_out(GRAPHICS_DATA, 0x05);
        break;
    }
    return true;
}

}  // namespace

int16_t set_display_mode()
{
    hide_mouse();
    const DisplayModeRow& m = current_mode();
    if (m.entry == ModeEntry::NONE) {
        dos_printf("Error in VGA Init");
        return -1;
    }
    set_geometry(m);
    switch (m.entry) {
    case ModeEntry::NONE: break;
    case ModeEntry::GRAPHICS_LIBRARY: gfx_set_mode(m.entry_mode); break;
    case ModeEntry::BIOS: bios_set_video_mode(m.entry_mode); break;
    case ModeEntry::SUPER_VGA:
        if (!enter_super_vga(m)) {
            dos_printf("Error in VGA Init");
            return -1;
        }
        break;
    case ModeEntry::HERCULES:
        herc_init();
        mem_fill(HERCULES_SEGMENT, 0, 0, HERCULES_PAGE_BYTES);
        break;
    }
    reset_mouse();   // the driver adopts the new mode
    bios_set_cursor_shape(0x20, 0x00);
    hide_mouse();
    return 1;
}

namespace {

// The routines put_pixel and get_pixel dispatch to, by display mode and
// chip family. Both are read again on every pixel; the pair they were
// chosen for is kept, so that a pixel costs two compares and one call.

struct PixelRoutines {
    DisplayMode display_mode = DisplayMode(-1);   // what put and get were chosen for
    Chip expanded_vga = Chip(-1);
    PutPixelRoutine put = put_nothing;
    GetPixelRoutine get = get_nothing;
};
PixelRoutines pixel_routines;

void reset_pixel_routines() { pixel_routines = PixelRoutines{}; }
PAVO_STATE_RESET(reset_pixel_routines);

[[gnu::noinline]] void choose_pixel_routines()
{
    PixelRoutines& r = pixel_routines;
    r.display_mode = settings.display_mode;
    r.expanded_vga = settings.expanded_vga;
    const DisplayModeRow& m = mode_row(r.display_mode);
    r.put = for_chip(m, m.put, r.expanded_vga, PutPixelRoutine(put_nothing));
    r.get = for_chip(m, m.get, r.expanded_vga, GetPixelRoutine(get_nothing));
}

inline const PixelRoutines& current_pixel_routines()
{
    if (settings.display_mode != pixel_routines.display_mode || settings.expanded_vga != pixel_routines.expanded_vga)
        [[unlikely]] choose_pixel_routines();
    return pixel_routines;
}

}  // namespace

void put_pixel(int16_t x, int16_t y, int16_t colour) { current_pixel_routines().put(x, y, colour); }

int16_t get_pixel(int16_t x, int16_t y) { return current_pixel_routines().get(x, y); }

PutPixelRoutine put_pixel_routine() { return current_pixel_routines().put; }
GetPixelRoutine get_pixel_routine() { return current_pixel_routines().get; }

void get_pixel_row(int16_t x, int16_t y, int count, uint8_t* out)
{
    get_row_with(current_pixel_routines().get, x, y, count, out);
}

void put_pixel_run(int16_t x, int16_t y, int count, const int16_t* colours)
{
    const PixelRoutines& r = current_pixel_routines();
    put_run_with(r.put, r.get, x, y, count, colours);
}

int pcx_type_for_mode(DisplayMode display_mode, Chip expanded_vga)
{
    const DisplayModeRow& m = mode_row(display_mode);
    return for_chip(m, m.pcx_type, expanded_vga, int8_t(-1));
}

void set_pcx_display_type()
{
    int type = pcx_type_for_mode(settings.display_mode, settings.expanded_vga);
    if (type >= 0) pcx_set_display_type(type);
}

void herc_init()
{
    // The BIOS data area from 0040:0049 as a monochrome 80-column adapter leaves it.
    static constexpr uint8_t DATA_AREA[30] = {
        0x07,                    // video mode 7
        0x50, 0x00,              // 80 columns
        0x00, 0x80,              // regeneration buffer 8000h bytes
        0x00, 0x00,              // start offset
        0, 0, 0, 0, 0, 0, 0, 0,  // cursor positions of the eight pages
        0, 0, 0, 0, 0, 0, 0, 0,
        0x00, 0x00,              // cursor shape
        0x00,                    // active page
        0xB4, 0x03,              // CRT controller port 3B4h
        0x0A,                    // mode control register
        0x00,                    // colour palette
    };
    mem_write_block(0x0040, 0x0049, DATA_AREA, sizeof DATA_AREA);
    port_out(HERC_CONFIG, 0x01);    // allow graphics
    port_out(HERC_MODE, 0x00);      // display off while the CRTC is reprogrammed
    // 720 x 348: 45 character clocks of 16 dots, 87 rows of 4 scan lines.
    static constexpr uint8_t CRTC[9][2] = {{0, 0x35}, {1, 0x2D}, {2, 0x2E}, {3, 0x07}, {4, 0x5B},
                                           {5, 0x02}, {6, 0x57}, {7, 0x57}, {9, 0x03}};
    for (const auto& r : CRTC) port_out16(HERC_CRTC, uint16_t(r[0] | r[1] << 8));
    port_out(HERC_MODE, 0x0A);      // graphics, page 0, display on
}

void enter_text_mode()
{
    // Through a graphics mode and mode 2 first, so that the adapter leaves
    // whatever state a picture put it in.
    gfx_set_mode(0x0E);
    bios_set_video_mode(2);
    if (win_colour_adapter()) {
        win_set_text_mode(3);
        win_clear(WHITE, BLUE);
    } else {
        win_set_text_mode(7);
    }
}
