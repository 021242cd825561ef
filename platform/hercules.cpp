// The Hercules Graphics Card: an MDA-compatible text display with a 720 x 348
// monochrome graphics mode, 64 KB of memory in two 32 KB pages.
//
// 3B4h/3B5h  6845 CRT controller index/data (R0-R17)
// 3B8h (W)   display mode control: bit 1 graphics, bit 3 video on, bit 5 blink,
//            bit 7 show page 1
// 3BAh (R)   status: bit 0 horizontal retrace, bit 7 low during vertical retrace
// 3BFh (W)   configuration switch: bit 0 allows graphics, bit 1 maps page 1 at B800h
//
// Graphics memory: four interleaved 8 KB banks; pixel (x, y) is bit
// 7 - x mod 8 of the byte at 2000h * (y mod 4) + 90 * (y div 4) + x div 8.
#include "platform/machine.h"
#include "platform/video_internal.h"

namespace {

uint8_t hercules_port_in(void*, uint16_t port)
{
    HerculesState& h = hercules();
    switch (port) {
    case 0x3B4: return h.crtc_index;
    case 0x3B5: return h.crtc_index < h.crtc.size() ? h.crtc[h.crtc_index] : 0xFF;
    case 0x3BA: {
        // 50 frames a second; the last 1400 us are the vertical retrace.
        uint64_t t = clock_microseconds() % 20000;
        bool retrace = t >= 18600;
        bool horizontal = (t % 54) >= 45;
        return uint8_t(0x70 | (retrace ? 0x00 : 0x80) | (horizontal ? 0x01 : 0x00));
    }
    default: return 0xFF;
    }
}

void hercules_port_out(void*, uint16_t port, uint8_t value)
{
    HerculesState& h = hercules();
    switch (port) {
    case 0x3B4: h.crtc_index = value; break;
    case 0x3B5:
        if (h.crtc_index < h.crtc.size()) h.crtc[h.crtc_index] = value;
        break;
    case 0x3B8: {
        // The configuration switch gates the graphics and page 1 bits.
        uint8_t mode = value;
        if (!(h.config & 0x01)) mode &= uint8_t(~0x02);
        if (!(h.config & 0x02)) mode &= uint8_t(~0x80);
        h.mode_control = mode;
        break;
    }
    case 0x3BF:
        h.config = value & 0x03;
        hercules_update_memory_map();
        break;
    default: break;
    }
}

const PortHandler HERCULES_PORTS{hercules_port_in, hercules_port_out, nullptr};

}  // namespace

void hercules_install_ports()
{
    claim_ports(0x3B4, 2, &HERCULES_PORTS);
    claim_ports(0x3B8, 1, &HERCULES_PORTS);
    claim_ports(0x3BA, 1, &HERCULES_PORTS);
    claim_ports(0x3BF, 1, &HERCULES_PORTS);
}

void hercules_reset()
{
    // In place: the card's 64 KB need no second copy.
    HerculesState& h = hercules();
    zeroed_memory_clear(h.memory, HERCULES_MEMORY_SIZE);
    h.crtc_index = 0;
    h.crtc.fill(0);
    h.mode_control = 0;
    h.config = 0;
}

void hercules_update_memory_map()
{
    HerculesState& h = hercules();
    map_memory(0xB0000, 0x8000, h.memory);
    // Beside a colour adapter B800h belongs to the VGA whatever the switch says.
    if (vga_present()) return;
    if (h.config & 0x02) map_memory(0xB8000, 0x8000, h.memory + 0x8000);
    else unmap_memory(0xB8000, 0x8000);
}

void hercules_set_text_mode(bool clear_memory)
{
    HerculesState& h = hercules();
    // The MDA's 80 x 25 text timing: 9-dot cells of 14 scan lines.
    static constexpr uint8_t TEXT_CRTC[16] = {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19,
                                              0x02, 0x0D, 0x0B, 0x0C, 0x00, 0x00, 0x00, 0x00};
    port_out8(0x3B8, 0x00);
    for (int i = 0; i < 16; ++i) {
        port_out8(0x3B4, uint8_t(i));
        port_out8(0x3B5, TEXT_CRTC[i]);
    }
    if (clear_memory) blank_text_memory(h.memory, 0x8000);
    port_out8(0x3B8, 0x29);
}
