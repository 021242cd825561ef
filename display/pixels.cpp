// The pixel routines of each adapter and the geometry of the mode on the screen.
#include "display/pixels.h"

#include "core/state_reset.h"
#include "platform/bios.h"
#include "platform/machine.h"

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

void reset_geometry()
{
    screen_row_width = 0;
    screen_max_x = 0;
    screen_max_y = 0;
}
PAVO_STATE_RESET(reset_geometry);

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

// The BIOS modes take the low four bits of the colour.
void dot_put_pixel(int16_t x, int16_t y, int16_t colour) { write_dot(x, y, int16_t(colour & 0x0F)); }
void vga256_put_pixel(int16_t x, int16_t y, int16_t colour) { mem_write8(VIDEO_SEGMENT, uint16_t(320 * y + x), uint8_t(colour)); }
int16_t vga256_get_pixel(int16_t x, int16_t y) { return mem_read8(VIDEO_SEGMENT, uint16_t(320 * y + x)); }
void put_nothing(int16_t, int16_t, int16_t) {}
int16_t get_nothing(int16_t, int16_t) { return 0; }

void write_dot(int16_t x, int16_t y, int16_t colour) { bios_write_dot(uint16_t(x), uint16_t(y), uint8_t(colour)); }
int16_t read_dot(int16_t x, int16_t y) { return bios_read_dot(uint16_t(x), uint16_t(y)); }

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

// The body of video7_select_bank, inline in the two pixel routines that run it for every pixel.
[[gnu::always_inline]] inline void select_video7_bank(uint16_t bank)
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
    port_out(TSENG_SEGMENT, uint8_t((offset >> 16) | 0x40));
    mem_write8(VIDEO_SEGMENT, uint16_t(offset), uint8_t(colour));
}

int16_t tseng_get_pixel(int16_t x, int16_t y)
{
    uint32_t offset = svga_offset(x, y);
    port_out(TSENG_SEGMENT, uint8_t((offset >> 16) | 0x40));
    return mem_read8(VIDEO_SEGMENT, uint16_t(offset));
}

void paradise_put_pixel(int16_t x, int16_t y, int16_t colour)
{
    uint32_t offset = svga_offset(x, y);
    port_out(GRAPHICS_INDEX, 0x09);
    port_out(GRAPHICS_DATA, paradise_bank_value(offset >> 16));
    mem_write8(VIDEO_SEGMENT, uint16_t(offset), uint8_t(colour));
}

int16_t paradise_get_pixel(int16_t x, int16_t y)
{
    uint32_t offset = svga_offset(x, y);
    port_out(GRAPHICS_INDEX, 0x09);
    port_out(GRAPHICS_DATA, paradise_bank_value(offset >> 16));
    return mem_read8(VIDEO_SEGMENT, uint16_t(offset));
}
