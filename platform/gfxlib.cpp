// The graphics library: mode set through the video BIOS, text in graphics
// modes with the 8 x 8 font, and get/put of screen rectangles.
//
// An image is a 4-byte header (width, height as little-endian words) and
// then one byte a pixel, row after row: the same layout in every mode, so an
// image taken in one mode puts back in any other.
#include "platform/bios.h"
#include "platform/gfxlib.h"
#include "platform/machine.h"
#include "platform/video_internal.h"

#include <algorithm>
#include <cstring>

namespace {

struct GfxState {
    int row = 1, column = 1;          // text position, 1-based
};
GfxState gfx;

void reset_gfx(const MachineConfig&) { gfx = GfxState{}; }
PAVO_DEVICE(11, "gfxlib", reset_gfx);

// The Hercules graphics screen counts as a graphics mode of the library when
// the BIOS believes in mode 7 while the card shows graphics.
bool hercules_graphics_screen() { return video_bios_mode() == 0x07 && hercules_graphics_on(); }

bool screen_extent(int& width, int& height)
{
    if (const VideoModeInfo* m = bios_graphics_mode()) {
        width = m->width;
        height = m->height;
        return true;
    }
    if (hercules_graphics_screen()) {
        width = 720;
        height = 348;
        return true;
    }
    return false;
}

uint8_t* hercules_byte(int x, int y, int& bit)
{
    bit = 7 - (x & 7);
    uint32_t page = uint32_t(hercules_display_page()) * 0x8000;
    return &hercules().memory[page + 0x2000 * (y & 3) + 90 * (y >> 2) + (x >> 3)];
}

uint8_t point(int x, int y)
{
    if (hercules_graphics_screen()) {
        if (x < 0 || y < 0 || x >= 720 || y >= 348) return 0;
        int bit;
        const uint8_t byte = *hercules_byte(x, y, bit);
        return (byte >> bit) & 1;
    }
    return bios_point(x, y);
}

void plot(int x, int y, uint8_t colour)
{
    if (hercules_graphics_screen()) {
        if (x < 0 || y < 0 || x >= 720 || y >= 348) return;
        int bit;
        uint8_t* b = hercules_byte(x, y, bit);
        *b = uint8_t((*b & ~(1 << bit)) | ((colour & 1) << bit));
        return;
    }
    // Bit 7 is a colour bit in the 256-colour modes and the XOR flag in the others: PSET never XORs.
    const VideoModeInfo* m = bios_graphics_mode();
    const bool byte_pixels = m && (m->layout == VgaLayout::chain4 || m->layout == VgaLayout::packed);
    bios_plot(x, y, byte_pixels ? colour : uint8_t(colour & 0x7F));
}

// The library's text colour: the brightest value of the mode (white in the standard palettes).
uint8_t text_colour()
{
    if (hercules_graphics_screen()) return 1;
    const VideoModeInfo* m = bios_graphics_mode();
    if (!m) return 7;
    switch (m->layout) {
    case VgaLayout::cga4: return 3;
    case VgaLayout::cga2: return 1;
    default: return 15;
    }
}

bool normalise(int& x0, int& y0, int& x1, int& y1)
{
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    return x1 - x0 < 0x10000 && y1 - y0 < 0x10000;
}

}  // namespace

bool gfx_set_mode(int mode)
{
    if (mode < 0 || mode > 0x7F) return false;
    bios_set_video_mode(uint8_t(mode));
    return bios_get_video_mode() == mode;
}

void gfx_set_text_position(int row, int column)
{
    gfx.row = row;
    gfx.column = column;
}

void gfx_out_text(const char* text)
{
    if (!text) return;
    int width, height;
    const bool graphics = screen_extent(width, height);
    for (const char* p = text; *p; ++p) {
        const uint8_t ch = uint8_t(*p);
        if (ch == '\n') {
            ++gfx.row;
            gfx.column = 1;
            continue;
        }
        if (graphics) {
            const uint8_t* glyph = cp437_glyphs(8) + ch * 8;
            const int x0 = (gfx.column - 1) * 8, y0 = (gfx.row - 1) * 8;
            const uint8_t colour = text_colour();
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) plot(x0 + x, y0 + y, ((glyph[y] >> (7 - x)) & 1) ? colour : 0);
        } else if (gfx.row >= 1 && gfx.column >= 1 && gfx.row <= 25 && gfx.column <= 80) {
            bios_set_cursor_position(0, uint8_t(gfx.row - 1), uint8_t(gfx.column - 1));
            Regs r;
            r.ah = 0x09;
            r.al = ch;
            r.bl = 0x07;
            r.cx = 1;
            int86(0x10, r);
        }
        ++gfx.column;
    }
}

size_t gfx_image_size(int x0, int y0, int x1, int y1)
{
    if (!normalise(x0, y0, x1, y1)) return 0;
    return 4 + size_t(x1 - x0 + 1) * size_t(y1 - y0 + 1);
}

bool gfx_get_image(int x0, int y0, int x1, int y1, uint8_t* buffer, size_t size)
{
    int width, height;
    if (!buffer || !screen_extent(width, height) || !normalise(x0, y0, x1, y1)) return false;
    if (gfx_image_size(x0, y0, x1, y1) > size) return false;
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    buffer[0] = uint8_t(w);
    buffer[1] = uint8_t(w >> 8);
    buffer[2] = uint8_t(h);
    buffer[3] = uint8_t(h >> 8);
    uint8_t* out = buffer + 4;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) *out++ = point(x, y);
    return true;
}

void gfx_put_image(int x, int y, const uint8_t* buffer)
{
    int width, height;
    if (!buffer || !screen_extent(width, height)) return;
    const int w = buffer[0] | buffer[1] << 8, h = buffer[2] | buffer[3] << 8;
    const uint8_t* in = buffer + 4;
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column) plot(x + column, y + row, *in++);
}
