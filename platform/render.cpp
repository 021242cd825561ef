// The monitors' pictures.
//
// VGA: a pixel value goes through the attribute controller (palette register,
// colour plane enable, colour select) to a DAC register, whose 6-bit red,
// green and blue the monitor shows; in the 256-colour modes the value is the
// DAC register itself. Text cells are 9 dots wide; the ninth dot repeats the
// eighth for the line-drawing characters C0h-DFh, as the VGA does.
// Hercules: a monochrome monitor in one phosphor colour, at two intensities
// in text (normal, bright) with the MDA's underline and reverse attributes.
#include "platform/render.h"
#include "platform/video_internal.h"

#include <algorithm>

namespace {

using Rgb = std::array<uint8_t, 3>;

// The mask register is applied to the index before the lookup: with a mask of 0Fh, index 12h reads
// register 2, bytes 6 to 8 of the table.
Rgb dac_rgb(const VgaState& v, uint8_t index)
{
    const uint8_t* p = &v.dac[(index & v.dac_mask) * 3];
    return {dac_to_8bit(p[0]), dac_to_8bit(p[1]), dac_to_8bit(p[2])};
}

// The DAC register a 4-bit pixel value selects.
uint8_t attribute_to_dac(const VgaState& v, uint8_t value)
{
    // Colour plane enable masks the value before the palette lookup: with 07h there, value 9 uses
    // palette register 1.
    uint8_t p = v.attribute[value & v.attribute[0x12] & 0x0F];
    const uint8_t select = v.attribute[0x14];
    // With bit 7 of register 10h set, colour select bits 0-1 replace the palette's bits 4-5;
    // select bits 2-3 become bits 6-7 either way. Palette 2Ah with select 07h gives 7Ah with the
    // bit set and 6Ah with it clear.
    uint8_t index = (v.attribute[0x10] & 0x80) ? uint8_t((p & 0x0F) | ((select & 0x03) << 4)) : uint8_t(p & 0x3F);
    return uint8_t(index | ((select & 0x0C) << 4));
}

// Resolved once per picture, so the pixel loops index a small table instead of going through
// palette and DAC for each dot.
std::array<Rgb, 16> sixteen_colours(const VgaState& v)
{
    std::array<Rgb, 16> colours;
    for (int i = 0; i < 16; ++i) colours[i] = dac_rgb(v, attribute_to_dac(v, uint8_t(i)));
    return colours;
}

// Zero bytes are black; the Hercules graphics path relies on this and draws just its lit dots.
RgbImage blank(int width, int height)
{
    RgbImage image;
    image.width = width;
    image.height = height;
    image.rgb.assign(size_t(width) * height * 3, 0);
    return image;
}

// Does no bounds check: x and y must lie inside the image.
inline void put(RgbImage& image, int x, int y, const Rgb& c)
{
    uint8_t* p = &image.rgb[(size_t(y) * image.width + x) * 3];
    p[0] = c[0];
    p[1] = c[1];
    p[2] = c[2];
}

// Text cells of 9 x 16 dots; `colours_of(attribute)` gives a cell's colours.
template <typename Colours>
RgbImage render_text(const TextScreenView& view, const RenderOptions& options, bool line_graphics, Colours colours_of)
{
    const uint8_t* font = cp437_glyphs(16);
    RgbImage image = blank(view.columns * 9, view.rows * 16);
    for (int row = 0; row < view.rows; ++row)
        for (int column = 0; column < view.columns; ++column) {
            const uint8_t* cell = view.cells + (row * view.columns + column) * 2;
            const uint8_t ch = cell[0], attribute = cell[1];
            const TextCellColours c = colours_of(attribute);
            const Rgb &fg = c.fg, &bg = c.bg;
            const bool underline = c.underline;
            // Bit 7 hides the character only while blinking is enabled; otherwise it belongs to
            // the cell's colours.
            bool hidden = view.blink_enabled && (attribute & 0x80) && !options.blink_on;
            const bool cursor_here = view.cursor_visible && options.cursor_on && row == view.cursor_row &&
                                     column == view.cursor_column;
            const uint8_t* glyph = font + ch * 16;
            const bool ninth = line_graphics && ch >= 0xC0 && ch <= 0xDF;
            for (int y = 0; y < 16; ++y) {
                // Nine dots in bits 8 to 0, leftmost highest. The shift leaves the ninth dot
                // empty: a row FFh becomes 1FEh, or 1FFh once the ninth repeats the eighth.
                uint16_t bits = uint16_t(glyph[y] << 1);
                if (ninth) bits |= glyph[y] & 1;
                // The order matters: the dark phase clears the glyph first, so the underline and
                // the cursor still show over a hidden character.
                if (hidden) bits = 0;
                if (underline && y == 15) bits = 0x1FF;
                // Both cursor rows are inclusive; a start greater than the end draws no cursor.
                if (cursor_here && y >= view.cursor_start && y <= view.cursor_end) bits = 0x1FF;
                for (int x = 0; x < 9; ++x) put(image, column * 9 + x, row * 16 + y, (bits >> (8 - x)) & 1 ? fg : bg);
            }
        }
    return image;
}

Rgb phosphor_colour(Phosphor phosphor, bool bright)
{
    switch (phosphor) {
    case Phosphor::amber: return bright ? Rgb{255, 176, 0} : Rgb{192, 120, 0};
    case Phosphor::white: return bright ? Rgb{255, 255, 255} : Rgb{170, 170, 170};
    case Phosphor::green: break;
    }
    return bright ? Rgb{102, 255, 102} : Rgb{0, 176, 0};
}

// A VGA text cell: the low nibble is the foreground; the high nibble the
// background, or three bits of it and the blink bit.
TextCellColours vga_cell_colours(const std::array<Rgb, 16>& colours, bool blink, uint8_t a)
{
    // Attribute 9Eh is colour 14 on colour 1 when bit 7 blinks, and colour 14 on colour 9 when it
    // does not.
    return {colours[a & 0x0F], colours[blink ? (a >> 4) & 0x07 : a >> 4], false};
}

// The MDA's attributes: 00h and 08h invisible, 70h reverse video, x1h
// underlined, bit 3 bright, bit 7 blink or a bright background.
TextCellColours hercules_cell_colours(Phosphor phosphor, bool blink, uint8_t a)
{
    const Rgb normal = phosphor_colour(phosphor, false), bright = phosphor_colour(phosphor, true);
    const Rgb black{0, 0, 0};
    // Drops the bright and blink bits before the special cases are compared, so 80h and 88h are as
    // invisible as 00h, and F8h is reverse video like 70h.
    const uint8_t colour_bits = a & 0x77;
    TextCellColours c{(a & 0x08) ? bright : normal, black, (a & 0x07) == 0x01};
    if (colour_bits == 0x00 || colour_bits == 0x08) {
        c.fg = c.bg = black;                     // invisible
    } else if (colour_bits == 0x70) {
        c.fg = black;                            // reverse video
        // F0h gets the bright background only when bit 7 does not mean blink.
        c.bg = (!blink && (a & 0x80)) ? bright : normal;
    } else if (!blink && (a & 0x80)) {
        c.bg = normal;
    }
    return c;
}

}  // namespace

std::array<uint8_t, 3> vga_colour_of_pixel(uint8_t value)
{
    const VgaState& v = vga();
    return dac_rgb(v, attribute_to_dac(v, value));
}

RgbImage render_vga(const RenderOptions& options)
{
    // Without a VGA the result is an image of 0 x 0, which callers must expect.
    if (!vga_present()) return RgbImage{};
    const VgaState& v = vga();
    const VideoModeInfo& m = vga_current_mode();
    const int w = m.width, h = m.height;
    switch (m.layout) {
    case VgaLayout::text: {
        TextScreenView view;
        vga_text_view(view);
        const auto colours = sixteen_colours(v);
        return render_text(view, options, (v.attribute[0x10] & 0x04) != 0,
                           [&](uint8_t a) { return vga_cell_colours(colours, view.blink_enabled, a); });
    }
    case VgaLayout::cga4:
    case VgaLayout::cga2: {
        RgbImage image = blank(w, h);
        const auto colours = sixteen_colours(v);
        const bool four = m.layout == VgaLayout::cga4;
        for (int y = 0; y < h; ++y) {
            // Even rows start at offset 0 and odd rows at 2000h, 80 bytes a row: y = 3 begins at
            // 8192 + 80 = 8272.
            const uint8_t* row = &v.memory[((y & 1) << 13) + (y >> 1) * 80];
            for (int x = 0; x < w; ++x) {
                // The leftmost pixel sits in the highest bits. For x = 5, four colours take byte 1
                // shifted by 4, two colours take byte 0 shifted by 2.
                uint8_t value = four ? (row[x >> 2] >> ((3 - (x & 3)) * 2)) & 3 : (row[x >> 3] >> (7 - (x & 7))) & 1;
                put(image, x, y, colours[value]);
            }
        }
        return image;
    }
    case VgaLayout::planar: {
        RgbImage image = blank(w, h);
        const auto colours = sixteen_colours(v);
        const uint32_t start = uint32_t(v.crtc[0x0C]) << 8 | v.crtc[0x0D];
        // The offset register counts in units of two bytes per plane: 28h gives a pitch of 80.
        const uint32_t pitch = uint32_t(v.crtc[0x13]) * 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The four planes' bytes for one address lie side by side. With start 0 and pitch
                // 80, the pixel at x = 9, y = 1 is at address 81, bytes 324 to 327. Addresses wrap
                // at 64K, as a scrolled start can run past the end.
                const uint8_t* planes = &v.memory[((start + y * pitch + (x >> 3)) & 0xFFFF) * 4];
                int shift = 7 - (x & 7);
                uint8_t value = uint8_t(((planes[0] >> shift) & 1) | ((planes[1] >> shift) & 1) << 1 |
                                        ((planes[2] >> shift) & 1) << 2 | ((planes[3] >> shift) & 1) << 3);
                put(image, x, y, colours[value]);
            }
        return image;
    }
    case VgaLayout::chain4:
    case VgaLayout::packed: {
        RgbImage image = blank(w, h);
        std::array<Rgb, 256> colours;
        // These pixels skip the attribute palette, but the DAC mask still applies.
        for (int i = 0; i < 256; ++i) colours[i] = dac_rgb(v, uint8_t(i));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                put(image, x, y, colours[v.memory[(uint32_t(y) * w + x) & (VGA_MEMORY_SIZE - 1)]]);
        return image;
    }
    }
    return RgbImage{};
}

RgbImage render_hercules(const RenderOptions& options)
{
    const HerculesState& h = hercules();
    const bool video_on = (h.mode_control & 0x08) != 0;
    if (h.mode_control & 0x02) {
        RgbImage image = blank(720, 348);
        if (!video_on) return image;
        const Rgb on = phosphor_colour(options.phosphor, true);
        const uint8_t* page = h.memory + ((h.mode_control & 0x80) ? 0x8000 : 0);
        for (int y = 0; y < 348; ++y) {
            // Rows are interleaved over four banks of 2000h bytes, 90 bytes a row: y = 5 is bank
            // 1, row 1, at 8192 + 90 = 8282.
            const uint8_t* row = page + 0x2000 * (y & 3) + 90 * (y >> 2);
            for (int x = 0; x < 720; ++x)
                if ((row[x >> 3] >> (7 - (x & 7))) & 1) put(image, x, y, on);
        }
        return image;
    }
    TextScreenView view;
    hercules_text_view(view);
    // A switched-off screen is still a full-size black picture, not an empty image.
    if (!video_on) return blank(720, 400);
    return render_text(view, options, true,
                       [&](uint8_t a) { return hercules_cell_colours(options.phosphor, view.blink_enabled, a); });
}

TextCellColourTable text_cell_colours(bool blink_enabled, const RenderOptions& options)
{
    TextCellColourTable table;
    if (video_visible_display() == VisibleDisplay::hercules) {
        // The counter is an int because a byte could not reach 256 to end the loop.
        for (int a = 0; a < 256; ++a) table[a] = hercules_cell_colours(options.phosphor, blink_enabled, uint8_t(a));
    } else {
        const auto colours = sixteen_colours(vga());
        for (int a = 0; a < 256; ++a) table[a] = vga_cell_colours(colours, blink_enabled, uint8_t(a));
    }
    return table;
}

RgbImage render_display(const RenderOptions& options)
{
    return video_visible_display() == VisibleDisplay::hercules ? render_hercules(options) : render_vga(options);
}
