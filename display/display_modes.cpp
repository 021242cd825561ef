// The display modes and the pixel drivers behind put_pixel and get_pixel.
#include "display/display_modes.h"

#include <algorithm>

#include "core/mouse_calls.h"
#include "core/settings.h"
#include "core/state_reset.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/gfxlib.h"
#include "platform/machine.h"
#include "platform/pcxkit.h"
#include "platform/vga_banks.h"

int16_t screen_row_width;
int16_t screen_max_x;
int16_t screen_max_y;

namespace {

constexpr uint16_t VIDEO_SEGMENT = 0xA000;

// VGA ports.
constexpr uint16_t SEQUENCER_INDEX = 0x3C4, SEQUENCER_DATA = 0x3C5;
constexpr uint16_t MISC_OUTPUT_WRITE = 0x3C2, MISC_OUTPUT_READ = 0x3CC;
constexpr uint16_t GRAPHICS_INDEX = 0x3CE, GRAPHICS_DATA = 0x3CF;
constexpr uint16_t TSENG_SEGMENT = 0x3CD;
// Hercules ports.
constexpr uint16_t HERC_CRTC = 0x3B4, HERC_MODE = 0x3B8, HERC_CONFIG = 0x3BF;

void reset_geometry()
{
    screen_row_width = 0;
    screen_max_x = 0;
    screen_max_y = 0;
}
PAVO_STATE_RESET(reset_geometry);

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

// The Super VGA linear offset, formed as the 16-bit code forms it: the row
// part (row width / 8 * y) is kept to 16 bits before it is scaled by 8.
inline uint32_t svga_offset(int16_t x, int16_t y)
{
    uint16_t row_part = uint16_t((screen_row_width / 8) * y);
    return uint32_t(row_part) * 8 + uint32_t(int32_t(x));
}

inline uint16_t herc_offset(int16_t x, int16_t y)
{
    return uint16_t(0x2000 * (y & 3) + 90 * (y >> 2) + (x >> 3));
}

inline uint8_t paradise_bank_value(uint32_t bank)
{
    // PR0A counts 4 KB units: 64 KB banks are multiples of 10h, and 40h is the largest used.
    return bank >= 4 ? 0x40 : uint8_t(bank << 4);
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

// The BIOS modes take the low four bits of the colour.
void dot_put_pixel(int16_t x, int16_t y, int16_t colour) { write_dot(x, y, int16_t(colour & 0x0F)); }
void vga256_put_pixel(int16_t x, int16_t y, int16_t colour) { mem_write8(VIDEO_SEGMENT, uint16_t(320 * y + x), uint8_t(colour)); }
int16_t vga256_get_pixel(int16_t x, int16_t y) { return mem_read8(VIDEO_SEGMENT, uint16_t(320 * y + x)); }
void put_nothing(int16_t, int16_t, int16_t) {}
int16_t get_nothing(int16_t, int16_t) { return 0; }

void put_pixel(int16_t x, int16_t y, int16_t colour) { current_pixel_routines().put(x, y, colour); }

int16_t get_pixel(int16_t x, int16_t y) { return current_pixel_routines().get(x, y); }

PutPixelRoutine put_pixel_routine() { return current_pixel_routines().put; }
GetPixelRoutine get_pixel_routine() { return current_pixel_routines().get; }

void write_dot(int16_t x, int16_t y, int16_t colour) { bios_write_dot(uint16_t(x), uint16_t(y), uint8_t(colour)); }
int16_t read_dot(int16_t x, int16_t y) { return bios_read_dot(uint16_t(x), uint16_t(y)); }
void read_dot_row(int16_t y, int count, uint8_t* out) { bios_read_dot_row(0, uint16_t(y), count, out); }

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

void ega_put_pixel(int16_t x, int16_t y, int16_t colour)
{
    uint16_t offset = uint16_t(80 * y + (x >> 3));
    uint8_t mask = uint8_t(0x80 >> (x & 7));
    port_out(GRAPHICS_INDEX, 0x05);
    port_out(GRAPHICS_DATA, 0x02);          // write mode 2
    port_out(GRAPHICS_INDEX, 0x08);
    port_out(GRAPHICS_DATA, mask);
    (void)mem_read8(VIDEO_SEGMENT, offset); // loads the latches with the byte's four planes
    mem_write8(VIDEO_SEGMENT, offset, uint8_t(colour));
    port_out(GRAPHICS_INDEX, 0x05);
    port_out(GRAPHICS_DATA, 0x00);
    port_out(GRAPHICS_INDEX, 0x08);
    port_out(GRAPHICS_DATA, 0xFF);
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

void herc_put_pixel(int16_t x, int16_t y, int16_t colour)
{
    uint16_t offset = herc_offset(x, y);
    int bit = 7 - (x & 7);
    uint8_t b = mem_read8(HERCULES_SEGMENT, offset);
    mem_write8(HERCULES_SEGMENT, offset, uint8_t((b & ~(1 << bit)) | (colour << bit)));
}

int16_t herc_get_pixel(int16_t x, int16_t y)
{
    int bit = 7 - (x & 7);
    return int16_t((mem_read8(HERCULES_SEGMENT, herc_offset(x, y)) >> bit) & 1);
}

namespace {

// The Video7 bank sequence: bank bit 0 in sequencer F9h, bit 1 in the misc
// output's page bit, bit 2 in the read and write bits of F6h.
[[gnu::noinline]] void write_video7_bank(uint16_t bank)
{
    port_out(SEQUENCER_INDEX, 0xF9);
    port_out(SEQUENCER_DATA, uint8_t(bank & 1));
    uint8_t misc = port_in(MISC_OUTPUT_READ);
    misc = uint8_t((misc & ~0x20) | ((bank & 2) << 4));
    port_out(MISC_OUTPUT_WRITE, misc);
    port_out(SEQUENCER_INDEX, 0xF6);
    uint8_t high = port_in(SEQUENCER_DATA);
    high = uint8_t((high & 0xF0) | ((bank & 4) ? 0x05 : 0x00));
    port_out(SEQUENCER_DATA, high);
}

// The body of video7_select_bank, inline in the two pixel routines that run
// it for every pixel. Where the chip holds the bank already, the accesses
// would change nothing and are left out.
[[gnu::always_inline]] inline void select_video7_bank(uint16_t bank)
{
    if (!video7_bank_selected(bank)) [[unlikely]]
        write_video7_bank(bank);
}

// Tseng: the segment register selects the 64 KB segment for reads and writes.
[[gnu::always_inline]] inline void select_tseng_segment(uint32_t offset)
{
    const uint8_t segment = uint8_t((offset >> 16) | 0x40);
    if (!tseng_segment_selected(segment)) [[unlikely]]
        port_out(TSENG_SEGMENT, segment);
}

// Paradise: PR0A places the window.
[[gnu::noinline]] void write_paradise_bank(uint8_t value)
{
    port_out(GRAPHICS_INDEX, 0x09);
    port_out(GRAPHICS_DATA, value);
}

[[gnu::always_inline]] inline void select_paradise_bank(uint32_t offset)
{
    const uint8_t value = paradise_bank_value(offset >> 16);
    if (!paradise_bank_selected(value)) [[unlikely]]
        write_paradise_bank(value);
}

}  // namespace

void video7_select_bank(uint16_t bank) { select_video7_bank(bank); }

void video7_put_pixel(int16_t x, int16_t y, int16_t colour)
{
    uint32_t offset = svga_offset(x, y);
    select_video7_bank(uint16_t(offset >> 16));
    mem_write8(VIDEO_SEGMENT, uint16_t(offset), uint8_t(colour));
}

int16_t video7_get_pixel(int16_t x, int16_t y)
{
    uint32_t offset = svga_offset(x, y);
    select_video7_bank(uint16_t(offset >> 16));
    return mem_read8(VIDEO_SEGMENT, uint16_t(offset));
}

void tseng_put_pixel(int16_t x, int16_t y, int16_t colour)
{
    uint32_t offset = svga_offset(x, y);
    select_tseng_segment(offset);
    mem_write8(VIDEO_SEGMENT, uint16_t(offset), uint8_t(colour));
}

int16_t tseng_get_pixel(int16_t x, int16_t y)
{
    uint32_t offset = svga_offset(x, y);
    select_tseng_segment(offset);
    return mem_read8(VIDEO_SEGMENT, uint16_t(offset));
}

void paradise_put_pixel(int16_t x, int16_t y, int16_t colour)
{
    uint32_t offset = svga_offset(x, y);
    select_paradise_bank(offset);
    mem_write8(VIDEO_SEGMENT, uint16_t(offset), uint8_t(colour));
}

int16_t paradise_get_pixel(int16_t x, int16_t y)
{
    uint32_t offset = svga_offset(x, y);
    select_paradise_bank(offset);
    return mem_read8(VIDEO_SEGMENT, uint16_t(offset));
}

namespace {

// The Super VGA routines' bank selection, by routine, for the row steps.
void select_bank_for(GetPixelRoutine get, uint32_t offset)
{
    if (get == video7_get_pixel) select_video7_bank(uint16_t(offset >> 16));
    else if (get == tseng_get_pixel) select_tseng_segment(offset);
    else select_paradise_bank(offset);
}

bool is_super_vga(GetPixelRoutine get)
{
    return get == video7_get_pixel || get == tseng_get_pixel || get == paradise_get_pixel;
}

// The Super VGA bytes of pixels x .. x + count - 1 of row y, a 64 KB bank
// at a time: each bank is selected as the pixel routines select it, so the
// chip ends as the last pixel's routine leaves it.
template <typename Step>
void svga_row_pieces(GetPixelRoutine get, int16_t x, int16_t y, int count, Step step)
{
    uint32_t offset = svga_offset(x, y);
    for (int done = 0; done < count;) {
        const int n = int(std::min<uint32_t>(uint32_t(count - done), 0x10000 - (offset & 0xFFFF)));
        select_bank_for(get, offset);
        step(uint16_t(offset), done, n);
        done += n;
        offset += uint32_t(n);
    }
}

}  // namespace

void get_pixel_row(int16_t x, int16_t y, int count, uint8_t* out)
{
    const GetPixelRoutine get = current_pixel_routines().get;
    if (count <= 0) return;
    if (is_super_vga(get)) {
        svga_row_pieces(get, x, y, count, [&](uint16_t offset, int done, int n) {
            mem_read_block(VIDEO_SEGMENT, offset, out + done, size_t(n));
        });
        return;
    }
    for (int i = 0; i < count; ++i) out[i] = uint8_t(get(int16_t(x + i), y));
}

void put_pixel_run(int16_t x, int16_t y, int count, const int16_t* colours)
{
    const PixelRoutines& r = current_pixel_routines();
    if (!is_super_vga(r.get)) {
        for (int i = 0; i < count; ++i) r.put(int16_t(x + i), y, colours[i]);
        return;
    }
    // The low bytes, up to a row at a time.
    uint8_t bytes[1024];
    for (int done = 0; done < count;) {
        const int n = std::min<int>(count - done, int(sizeof bytes));
        for (int i = 0; i < n; ++i) bytes[i] = uint8_t(colours[done + i]);
        svga_row_pieces(r.get, int16_t(x + done), y, n, [&](uint16_t offset, int at, int length) {
            mem_write_block(VIDEO_SEGMENT, offset, bytes + at, size_t(length));
        });
        done += n;
    }
}
