// The video modes the VGA BIOS and the Super VGA chip BIOSes set, and the
// register values each mode set leaves in the VGA.
#include "platform/machine.h"
#include "platform/video_internal.h"

#include <algorithm>
#include <cstring>

namespace {

using L = VgaLayout;
using C = SvgaChip;

// Text in graphics modes: the character height is the font the BIOS draws
// with, the rows are the screen height in characters. The CGA and 200-line
// modes and 13h use the 8 x 8 font in 25 rows, the 350-line modes the
// EGA's 8 x 14 font in 25 rows, the 480-line modes the VGA's 8 x 16 font in
// 30 rows; the chips' BIOSes draw their 256-colour modes with 8 x 16 as well
// (640 x 400 in 25 rows, 800 x 600 in 37).
constexpr VideoModeInfo MODES[] = {
    //  mode  layout     chip          width height cols rows char page
    {0x00, L::text, C::none, 360, 400, 40, 25, 16, 0x0800},
    {0x01, L::text, C::none, 360, 400, 40, 25, 16, 0x0800},
    {0x02, L::text, C::none, 720, 400, 80, 25, 16, 0x1000},
    {0x03, L::text, C::none, 720, 400, 80, 25, 16, 0x1000},
    {0x04, L::cga4, C::none, 320, 200, 40, 25, 8, 0x4000},
    {0x05, L::cga4, C::none, 320, 200, 40, 25, 8, 0x4000},
    {0x06, L::cga2, C::none, 640, 200, 80, 25, 8, 0x4000},
    {0x0D, L::planar, C::none, 320, 200, 40, 25, 8, 0x2000},
    {0x0E, L::planar, C::none, 640, 200, 80, 25, 8, 0x4000},
    {0x10, L::planar, C::none, 640, 350, 80, 25, 14, 0x8000},
    {0x12, L::planar, C::none, 640, 480, 80, 30, 16, 0xA000},
    {0x13, L::chain4, C::none, 320, 200, 40, 25, 8, 0xFA00},
    {0x2E, L::packed, C::tseng, 640, 480, 80, 30, 16, 0x0000},
    {0x30, L::packed, C::tseng, 800, 600, 100, 37, 16, 0x0000},
    {0x5E, L::packed, C::paradise, 640, 400, 80, 25, 16, 0x0000},
    {0x5F, L::packed, C::paradise, 640, 480, 80, 30, 16, 0x0000},
    {0x66, L::packed, C::video7, 640, 400, 80, 25, 16, 0x0000},
    {0x67, L::packed, C::video7, 640, 480, 80, 30, 16, 0x0000},
    {0x69, L::packed, C::video7, 800, 600, 100, 37, 16, 0x0000},
};

constexpr uint8_t EGA_PALETTE[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                     0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
constexpr uint8_t CGA_MONITOR_PALETTE[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                             0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
constexpr uint8_t CGA4_PALETTE[16] = {0x00, 0x13, 0x15, 0x17, 0x02, 0x04, 0x06, 0x07,
                                      0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};

bool two_hundred_lines(const VideoModeInfo& info) { return info.height == 200 && info.layout != L::chain4; }

void set_dac(VgaState& v, int index, int red, int green, int blue)
{
    v.dac[index * 3] = uint8_t(red);
    v.dac[index * 3 + 1] = uint8_t(green);
    v.dac[index * 3 + 2] = uint8_t(blue);
}

// The VGA BIOS's 256-colour palette: the 16 EGA colours, 16 greys, then nine
// rings of 24 hues (three intensities by three saturations), then black.
void load_default_256(VgaState& v)
{
    static constexpr uint8_t GREYS[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    static constexpr uint8_t RINGS[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    for (int i = 0; i < 16; ++i) {
        uint8_t e = EGA_PALETTE[i];
        set_dac(v, i, 42 * ((e >> 2) & 1) + 21 * ((e >> 5) & 1), 42 * ((e >> 1) & 1) + 21 * ((e >> 4) & 1),
                42 * (e & 1) + 21 * ((e >> 3) & 1));
        set_dac(v, 16 + i, GREYS[i], GREYS[i], GREYS[i]);
    }
    int index = 32;
    for (const auto& l : RINGS) {
        // Around the hue circle from blue: red rises, blue falls, green rises, red falls, ...
        for (int s = 0; s < 24; ++s) {
            int step = s % 4, side = s / 4;
            int up = l[step], down = l[4 - step];
            int r = 0, g = 0, b = 0;
            switch (side) {
            case 0: r = up, g = l[0], b = l[4]; break;
            case 1: r = l[4], g = l[0], b = down; break;
            case 2: r = l[4], g = up, b = l[0]; break;
            case 3: r = down, g = l[4], b = l[0]; break;
            case 4: r = l[0], g = l[4], b = up; break;
            default: r = l[0], g = down, b = l[4]; break;
            }
            set_dac(v, index++, r, g, b);
        }
    }
    for (; index < 256; ++index) set_dac(v, index, 0, 0, 0);
}

uint8_t misc_output_for(const VideoModeInfo& info)
{
    if (info.layout == L::text) return 0x67;
    if (info.height == 350) return 0xA3;
    if (info.height >= 480) return 0xE3;
    return 0x63;
}

uint8_t cga_mode_control_for(uint8_t mode)
{
    switch (mode) {
    case 0x00: return 0x2C;
    case 0x01: return 0x28;
    case 0x02: return 0x2D;
    case 0x04: return 0x2A;
    case 0x05: return 0x2E;
    case 0x06: return 0x1E;
    default: return 0x29;
    }
}

}  // namespace

const VideoModeInfo* vga_mode_info(uint8_t mode)
{
    for (const VideoModeInfo& m : MODES)
        if (m.mode == mode) return &m;
    return nullptr;
}

void vga_load_dac_for(const VideoModeInfo& info)
{
    VgaState& v = vga();
    v.dac.fill(0);
    if (info.layout == L::chain4 || info.layout == L::packed) {
        load_default_256(v);
        return;
    }
    for (int i = 0; i < 64; ++i) {
        if (two_hundred_lines(info)) {
            // A CGA monitor reads bits 0-2 as blue, green, red and bit 4 as
            // intensity; colour 6 is brown, not dark yellow.
            int b = i & 1, g = (i >> 1) & 1, r = (i >> 2) & 1, intensity = (i >> 4) & 1;
            int green = 42 * g + 21 * intensity;
            if (r && g && !b && !intensity) green = 21;
            set_dac(v, i, 42 * r + 21 * intensity, green, 42 * b + 21 * intensity);
        } else {
            // An EGA monitor: bits 2, 1, 0 primary red, green, blue; bits 5, 4, 3 the secondaries.
            set_dac(v, i, 42 * ((i >> 2) & 1) + 21 * ((i >> 5) & 1), 42 * ((i >> 1) & 1) + 21 * ((i >> 4) & 1),
                    42 * (i & 1) + 21 * ((i >> 3) & 1));
        }
    }
}

bool vga_set_mode(const VideoModeInfo& info, bool clear_memory)
{
    if (!vga_present()) return false;
    VgaState& v = vga();
    const bool text = info.layout == L::text;
    const bool cga = info.layout == L::cga4 || info.layout == L::cga2;
    const bool packed = info.layout == L::chain4 || info.layout == L::packed;
    v.mode = &info;
    v.chip = info.chip;

    v.misc_output = misc_output_for(info);
    // On the Video7 the page bit is bank bit 1: its modes start on bank 0.
    if (info.chip == C::video7) v.misc_output &= uint8_t(~0x20);
    v.sequencer[0] = 0x03;
    v.sequencer[1] = uint8_t((text ? 0x00 : 0x01) | (info.width == 320 ? 0x08 : 0x00));
    v.sequencer[2] = text ? 0x03 : 0x0F;
    v.sequencer[3] = 0x00;
    v.sequencer[4] = text || cga ? 0x02 : packed ? 0x0E : 0x06;
    v.chain4 = (v.sequencer[4] & 0x08) != 0;

    std::fill(v.graphics.begin(), v.graphics.begin() + 9, 0);
    v.graphics[5] = text ? 0x10 : info.layout == L::cga4 ? 0x30 : info.layout == L::cga2 ? 0x10 : packed ? 0x40 : 0x00;
    v.graphics[6] = text ? 0x0E : cga ? 0x0F : 0x05;
    v.graphics[7] = text ? 0x00 : 0x0F;
    v.graphics[8] = 0xFF;
    v.latch = {};

    const uint8_t* palette = EGA_PALETTE;
    if (info.layout == L::cga4) palette = CGA4_PALETTE;
    else if (two_hundred_lines(info) && info.layout == L::planar) palette = CGA_MONITOR_PALETTE;
    for (int i = 0; i < 16; ++i) v.attribute[i] = palette[i];
    if (info.layout == L::cga2) {
        v.attribute[0] = 0x00;
        for (int i = 1; i < 16; ++i) v.attribute[i] = 0x17;
    }
    if (packed)
        for (int i = 0; i < 16; ++i) v.attribute[i] = uint8_t(i);
    v.attribute[0x10] = text ? 0x0C : packed ? 0x41 : 0x01;
    v.attribute[0x11] = 0x00;
    v.attribute[0x12] = 0x0F;
    v.attribute[0x13] = text ? 0x08 : 0x00;
    v.attribute[0x14] = 0x00;
    v.attribute_index = 0x20;
    v.attribute_flip_flop = false;

    std::fill(v.crtc.begin(), v.crtc.begin() + 0x19, 0);
    v.crtc[0x09] = text ? 0x4F : two_hundred_lines(info) || info.layout == L::chain4 ? 0x41 : 0x40;
    v.crtc[0x0A] = text ? 0x0D : 0x20;
    v.crtc[0x0B] = text ? 0x0E : 0x00;
    v.crtc[0x13] = uint8_t(text ? info.columns / 2 : info.layout == L::packed ? info.width / 8
                                                  : info.layout == L::chain4 ? 40 : info.width / 16);
    v.cga_mode_control = cga_mode_control_for(info.mode);
    v.cga_colour_select = info.mode == 0x06 ? 0x3F : 0x30;

    // The chip BIOS starts its mode on bank 0.
    v.tseng_segment = 0;
    v.graphics[0x09] = 0;
    v.sequencer[0xF9] = 0;
    v.sequencer[0xF6] &= 0xF0;
    vga_update_banks();
    vga_update_memory_map();

    v.dac_mask = 0xFF;
    v.dac_component = 0;
    vga_load_dac_for(info);

    if (clear_memory) {
        // The four planes (the first 256 KB) or, in the chips' modes, all of
        // it; a text mode's first 32 KB are blanked below instead.
        const uint32_t blanked = text ? 0x8000 : 0;
        zeroed_memory_clear(v.memory + blanked, (info.layout == L::packed ? VGA_MEMORY_SIZE : 0x40000) - blanked);
        if (text) blank_text_memory(v.memory, blanked);
    }
    return true;
}

void blank_text_memory(uint8_t* memory, uint32_t bytes)
{
    uint8_t blanks[256];
    for (size_t i = 0; i < sizeof blanks; i += 2) {
        blanks[i] = 0x20;
        blanks[i + 1] = 0x07;
    }
    for (uint32_t i = 0; i < bytes; i += sizeof blanks) std::memcpy(memory + i, blanks, std::min<size_t>(sizeof blanks, bytes - i));
}
