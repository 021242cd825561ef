// The VGA's registers, its memory window at A000h, and the Super VGA banks.
//
// 3C0h (W)   attribute controller index/data (flip-flop reset by reading 3DAh)
// 3C1h (R)   attribute controller data
// 3C2h (W)   miscellaneous output; (R) input status 0
// 3C4h/3C5h  sequencer index/data (02h map mask, 04h memory mode;
//            Video7: 06h := EAh unlocks the extensions, F6h and F9h bank bits)
// 3C6h       DAC pixel mask
// 3C7h (W)   DAC read index; (R) DAC state
// 3C8h       DAC write index
// 3C9h       DAC data, red, green, blue in turn (6 bits)
// 3CCh (R)   miscellaneous output (bit 5: Video7 bank bit 1)
// 3CDh       Tseng segment select (bits 0-3: the 64 KB segment)
// 3CEh/3CFh  graphics controller index/data (00h set/reset, 01h enable
//            set/reset, 03h rotate/function, 04h read map select, 05h mode,
//            06h memory map, 07h colour don't care, 08h bit mask;
//            Paradise: 09h PR0A bank in 4 KB units, 0Fh := 05h unlocks PR0-PR4)
// 3D4h/3D5h  CRT controller index/data
// 3D8h, 3D9h CGA mode control and colour select
// 3DAh (R)   input status 1 (bit 0 display disabled, bit 3 vertical retrace)
#include "platform/machine.h"
#include "platform/video_internal.h"

#include <cstring>
#include <iterator>

namespace {

constexpr uint32_t MEMORY_MASK = VGA_MEMORY_SIZE - 1;

// --- the A000h window ----------------------------------------------------

inline uint8_t rotate_right(uint8_t value, int count)
{
    return uint8_t((value >> count) | (value << ((8 - count) & 7)));
}

uint8_t a000_read(void*, uint32_t linear)
{
    VgaState& v = vga();
    uint32_t offset = linear & 0xFFFF;
    if (v.chain4) return v.memory[(v.read_base + offset) & MEMORY_MASK];
    // Every read loads the four latches.
    const uint32_t latch = vga_planes(v, offset);
    std::memcpy(v.latch.data(), &latch, 4);
    if (v.graphics[5] & 0x08) {
        // Read mode 1: a bit is set where all planes not "don't care" match the colour compare.
        const uint32_t care = plane_bytes(v.graphics[7]);
        const uint32_t match = ~(latch ^ plane_bytes(v.graphics[2])) | ~care;
        return uint8_t(match & match >> 8 & match >> 16 & match >> 24);
    }
    return uint8_t(latch >> 8 * (v.graphics[4] & 3));
}

// Write modes 0-3 on all four planes at once (plane p in byte p of a 32-bit word).
void a000_write(void*, uint32_t linear, uint8_t value)
{
    VgaState& v = vga();
    uint32_t offset = linear & 0xFFFF;
    if (v.chain4) {
        v.memory[(v.write_base + offset) & MEMORY_MASK] = value;
        return;
    }
    const uint8_t mode = v.graphics[5] & 3;
    uint32_t latch;
    std::memcpy(&latch, v.latch.data(), 4);
    uint32_t result;
    if (mode == 1) {
        // Write mode 1: the latches as they are.
        result = latch;
    } else {
        const uint8_t rotated = rotate_right(value, v.graphics[3] & 7);
        uint8_t mask = v.graphics[8];
        uint32_t data;
        switch (mode) {
        case 0: {
            const uint32_t enabled = plane_bytes(v.graphics[1]);
            data = (enabled & plane_bytes(v.graphics[0])) | (~enabled & every_plane(rotated));
            break;
        }
        case 2: data = plane_bytes(value); break;
        default:
            data = plane_bytes(v.graphics[0]);
            mask &= rotated;
            break;
        }
        switch ((v.graphics[3] >> 3) & 3) {
        case 1: data &= latch; break;
        case 2: data |= latch; break;
        case 3: data ^= latch; break;
        default: break;
        }
        const uint32_t bit_mask = every_plane(mask);
        result = (data & bit_mask) | (latch & ~bit_mask);
    }
    // Planes the map mask leaves out keep what they hold.
    const uint32_t enabled_planes = plane_bytes(v.sequencer[2]);
    vga_set_planes(v, offset, (result & enabled_planes) | (vga_planes(v, offset) & ~enabled_planes));
}

const MemoryHandler A000_HANDLER{a000_read, a000_write, nullptr};

// With chain-4 the window is plain memory at the bank bases, served by the
// bus without a call; a base so high that the window would wrap past the
// end of display memory (Paradise PR0A above F0h) is left to the handler.
void point_a000_window(VgaState& v)
{
    MemoryWindow* w = v.a000_window;
    if (!w) return;
    constexpr uint32_t HIGHEST_BASE = VGA_MEMORY_SIZE - 0x10000;
    w->read = v.chain4 && v.read_base <= HIGHEST_BASE ? v.memory + v.read_base : nullptr;
    w->write = v.chain4 && v.write_base <= HIGHEST_BASE ? v.memory + v.write_base : nullptr;
}

// --- ports ---------------------------------------------------------------

uint8_t input_status_1()
{
    // 70 frames a second; the last 1000 us of each frame are the vertical retrace.
    uint64_t t = clock_microseconds() % 14286;
    bool retrace = t >= 13286;
    bool blank = retrace || (t % 32) >= 26;
    return uint8_t((retrace ? 0x08 : 0) | (blank ? 0x01 : 0));
}

void sequencer_write(VgaState& v, uint8_t index, uint8_t value)
{
    if (index == 0x06) {
        // Video7 extensions control: EAh unlocks, AEh locks.
        if (value == 0xEA) v.video7_extensions = true;
        else if (value == 0xAE) v.video7_extensions = false;
        vga_set_register_policies();
        return;
    }
    if (index >= 0x80 && !v.video7_extensions) return;
    // The window moves only when a bank bit or the chain-4 bit changes: the
    // Video7 pixel routines write the same bank for pixel after pixel.
    const uint8_t old = v.sequencer[index];
    v.sequencer[index] = value;
    if (value == old) return;
    if (index == 0x04) {
        v.chain4 = (value & 0x08) != 0;
        vga_update_banks();
    }
    if (index == 0xF6 || index == 0xF9) vga_update_banks();
}

uint8_t sequencer_read(const VgaState& v, uint8_t index)
{
    if (index == 0x06) return v.video7_extensions ? 1 : 0;
    if (index >= 0x80 && !v.video7_extensions) return 0;
    return v.sequencer[index];
}

bool paradise_unlocked(const VgaState& v) { return (v.graphics[0x0F] & 0x07) == 0x05; }

void graphics_write(VgaState& v, uint8_t index, uint8_t value)
{
    if (index >= 0x09 && index <= 0x0E && !paradise_unlocked(v)) return;
    const uint8_t old = v.graphics[index];
    v.graphics[index] = value;
    if (value == old) return;
    if (index == 0x06) vga_update_memory_map();
    if (index == 0x09) vga_update_banks();
}

uint8_t graphics_read(const VgaState& v, uint8_t index)
{
    if (index >= 0x09 && index <= 0x0E && !paradise_unlocked(v)) return 0;
    return v.graphics[index];
}

void dac_write_data(VgaState& v, uint8_t value)
{
    v.dac_incoming[v.dac_component] = value & 0x3F;
    if (++v.dac_component == 3) {
        uint32_t at = uint32_t(v.dac_write_index) * 3;
        v.dac[at] = v.dac_incoming[0];
        v.dac[at + 1] = v.dac_incoming[1];
        v.dac[at + 2] = v.dac_incoming[2];
        v.dac_component = 0;
        ++v.dac_write_index;
    }
}

uint8_t dac_read_data(VgaState& v)
{
    uint8_t value = v.dac[uint32_t(v.dac_read_index) * 3 + v.dac_component];
    if (++v.dac_component == 3) {
        v.dac_component = 0;
        ++v.dac_read_index;
    }
    return value;
}

void misc_output_write(VgaState& v, uint8_t value)
{
    const uint8_t old = v.misc_output;
    v.misc_output = value;
    if (value != old) vga_update_banks();
}

void tseng_segment_write(VgaState& v, uint8_t value)
{
    const uint8_t old = v.tseng_segment;
    v.tseng_segment = value;
    if (value != old) vga_update_banks();
}

// --- the ports the bus does not serve inline: one handler a register block

uint8_t attribute_in(void*, uint16_t port)
{
    VgaState& v = vga();
    return port == 0x3C0 ? v.attribute_index : v.attribute[v.attribute_index & 0x1F];
}
void attribute_out(void*, uint16_t port, uint8_t value)
{
    VgaState& v = vga();
    if (port != 0x3C0) return;   // 3C1h is read only
    if (!v.attribute_flip_flop) v.attribute_index = value & 0x3F;
    else if ((v.attribute_index & 0x1F) <= 0x14) v.attribute[v.attribute_index & 0x1F] = value;
    v.attribute_flip_flop = !v.attribute_flip_flop;
}
uint8_t subsystem_enable_in(void*, uint16_t) { return 0x01; }   // 3C3h
uint8_t dac_in(void*, uint16_t port)
{
    VgaState& v = vga();
    switch (port) {
    case 0x3C6: return v.dac_mask;
    case 0x3C7: return v.dac_reading ? 0x03 : 0x00;
    case 0x3C8: return v.dac_write_index;
    default: return dac_read_data(v);
    }
}
void dac_out(void*, uint16_t port, uint8_t value)
{
    VgaState& v = vga();
    switch (port) {
    case 0x3C6: v.dac_mask = value; break;
    case 0x3C7:
    case 0x3C8:
        (port == 0x3C7 ? v.dac_read_index : v.dac_write_index) = value;
        v.dac_component = 0;
        v.dac_reading = port == 0x3C7;
        break;
    default: dac_write_data(v, value); break;
    }
}
uint8_t feature_control_in(void*, uint16_t) { return 0x00; }   // 3CAh
uint8_t crtc_in(void*, uint16_t port)
{
    VgaState& v = vga();
    return port == 0x3D4 ? v.crtc_index : v.crtc[v.crtc_index];
}
void crtc_out(void*, uint16_t port, uint8_t value)
{
    VgaState& v = vga();
    if (port == 0x3D4) v.crtc_index = value;
    else v.crtc[v.crtc_index] = value;
}
uint8_t cga_in(void*, uint16_t port)
{
    VgaState& v = vga();
    if (port == 0x3D8) return v.cga_mode_control;
    if (port == 0x3D9) return v.cga_colour_select;
    v.attribute_flip_flop = false;   // 3DAh
    return input_status_1();
}
void cga_out(void*, uint16_t port, uint8_t value)   // 3DAh is read only
{
    VgaState& v = vga();
    if (port == 0x3D8) v.cga_mode_control = value;
    else if (port == 0x3D9) v.cga_colour_select = value;
}

}  // namespace

// The busy ports' handlers (vga_ports.h describes those ports).
namespace bus_detail {

uint8_t vga_sequencer_index_in(void*, uint16_t) { return vga().sequencer_index; }
void vga_sequencer_index_out(void*, uint16_t, uint8_t value) { vga().sequencer_index = value; }
uint8_t vga_sequencer_data_in(void*, uint16_t)
{
    VgaState& v = vga();
    return sequencer_read(v, v.sequencer_index);
}
void vga_sequencer_data_out(void*, uint16_t, uint8_t value)
{
    VgaState& v = vga();
    sequencer_write(v, v.sequencer_index, value);
}
uint8_t vga_graphics_index_in(void*, uint16_t) { return vga().graphics_index; }
void vga_graphics_index_out(void*, uint16_t, uint8_t value) { vga().graphics_index = value; }
uint8_t vga_graphics_data_in(void*, uint16_t)
{
    VgaState& v = vga();
    return graphics_read(v, v.graphics_index);
}
void vga_graphics_data_out(void*, uint16_t, uint8_t value)
{
    VgaState& v = vga();
    graphics_write(v, v.graphics_index, value);
}
uint8_t vga_tseng_in(void*, uint16_t) { return vga().tseng_segment; }
void vga_tseng_out(void*, uint16_t, uint8_t value) { tseng_segment_write(vga(), value); }
// 3C2h: misc output (W), input status 0 (R); 3CCh: misc output (R).
uint8_t vga_misc_write_port_in(void*, uint16_t) { return 0x70; }   // no interrupt, switch sense clear
void vga_misc_write_port_out(void*, uint16_t, uint8_t value) { misc_output_write(vga(), value); }
uint8_t vga_misc_read_port_in(void*, uint16_t) { return vga().misc_output; }

}  // namespace bus_detail

namespace {

const PortHandler ATTRIBUTE_PORTS{attribute_in, attribute_out, nullptr};
const PortHandler SUBSYSTEM_PORT{subsystem_enable_in, nullptr, nullptr};
const PortHandler DAC_PORTS{dac_in, dac_out, nullptr};
const PortHandler FEATURE_PORT{feature_control_in, nullptr, nullptr};
const PortHandler CRTC_PORTS{crtc_in, crtc_out, nullptr};
const PortHandler CGA_PORTS{cga_in, cga_out, nullptr};

// Every port of the VGA, each claimed once: the ports the bus does not
// serve inline here; the busy ones from their descriptions (vga_ports.h).
struct VgaPortClaim {
    uint16_t first, count;
    const PortHandler* handler;
};
constexpr VgaPortClaim VGA_PORT_CLAIMS[] = {
    {0x3C0, 2, &ATTRIBUTE_PORTS},
    {0x3C3, 1, &SUBSYSTEM_PORT},
    {0x3C6, 4, &DAC_PORTS},
    {0x3CA, 1, &FEATURE_PORT},
    {0x3D4, 2, &CRTC_PORTS},
    {0x3D8, 3, &CGA_PORTS},
};

}  // namespace

void vga_update_banks()
{
    VgaState& v = vga();
    uint32_t read_bank = 0, write_bank = 0;
    switch (v.chip) {
    case SvgaChip::video7: {
        // Bank bit 0: sequencer F9h bit 0; bit 1: misc output bit 5 (page select);
        // bits 2-3: sequencer F6h bits 0-1 for writes, bits 2-3 for reads.
        uint32_t low = (v.sequencer[0xF9] & 1u) | ((v.misc_output >> 5) & 1u) << 1;
        write_bank = low | (v.sequencer[0xF6] & 3u) << 2;
        read_bank = low | ((v.sequencer[0xF6] >> 2) & 3u) << 2;
        v.read_base = read_bank << 16;
        v.write_base = write_bank << 16;
        break;
    }
    case SvgaChip::tseng:
        // Bits 6-7 (01: 64 KB segments) size the segment; the emulated chip
        // serves reads and writes from the segment in bits 0-3.
        read_bank = write_bank = v.tseng_segment & 0x0Fu;
        v.read_base = read_bank << 16;
        v.write_base = write_bank << 16;
        break;
    case SvgaChip::paradise:
        // PR0A: the window's start in display memory, in 4 KB units.
        v.read_base = v.write_base = uint32_t(v.graphics[0x09]) << 12;
        break;
    case SvgaChip::none:
        v.read_base = v.write_base = 0;
        break;
    }
    point_a000_window(v);
}

void vga_update_memory_map()
{
    VgaState& v = vga();
    if (!vga_present()) return;
    uint8_t map = (v.graphics[6] >> 2) & 3;
    bool a000 = map == 0 || map == 1;
    bool b800 = map == 3;
    if (a000 != v.a000_mapped) {
        if (a000) map_memory_window(0xA0000, 0x10000, v.a000_window);
        else unmap_memory(0xA0000, 0x10000);
        v.a000_mapped = a000;
    }
    if (b800 != v.b800_mapped) {
        // Text and CGA graphics memory: the CPU's bytes as they are, 32 KB.
        if (b800) map_memory(0xB8000, 0x8000, v.memory);
        else unmap_memory(0xB8000, 0x8000);
        v.b800_mapped = b800;
    }
}

void vga_set_register_policies()
{
    // What the bus does itself (see PortRegisters); the rest is the handlers':
    // the Video7 unlock (sequencer 06h), the chain-4 bit (04h), the bank bits
    // (F6h, F9h), the memory map (graphics 06h), the Paradise bank and its
    // lock (09h-0Eh). A write that leaves a register as it is changes nothing
    // on any of them, so the bus may drop it.
    VgaState& v = vga();
    constexpr uint8_t PLAIN = PORT_READ_PLAIN | PORT_WRITE_PLAIN;
    v.sequencer_policy.fill(PLAIN);
    v.sequencer_policy[0x04] = PORT_READ_PLAIN | PORT_WRITE_IF_CHANGED;
    v.sequencer_policy[0x06] = 0;
    // The extended registers read as 0 while the extensions are locked.
    for (int i = 0x80; i < 0x100; ++i)
        v.sequencer_policy[size_t(i)] = uint8_t(PORT_WRITE_IF_CHANGED | (v.video7_extensions ? PORT_READ_PLAIN : 0));
    v.graphics_policy.fill(PLAIN);
    v.graphics_policy[0x06] = PORT_READ_PLAIN | PORT_WRITE_IF_CHANGED;
    for (int i = 0x09; i <= 0x0E; ++i) v.graphics_policy[size_t(i)] = PORT_WRITE_IF_CHANGED;
}

void vga_install_ports()
{
    vga_set_register_policies();
    for (const VgaPortClaim& c : VGA_PORT_CLAIMS) claim_ports(c.first, c.count, c.handler);
    // The handlers must live until the next boot: one for each busy port.
    static PortHandler busy_handlers[std::size(bus_detail::VGA_INLINE_PORTS)];
    for (size_t k = 0; k < std::size(bus_detail::VGA_INLINE_PORTS); ++k) {
        const uint16_t port = bus_detail::VGA_INLINE_PORTS[k];
        const bus_detail::VgaPort d = bus_detail::vga_port(port);
        busy_handlers[k] = d.handler;
        claim_ports(port, 1, &busy_handlers[k], bus_detail::vga_port_registers(d));
    }
    // Every port of vga_ports.h now has the handler and registers it serves inline.
    serve_vga_ports_inline();
}

void vga_reset_registers()
{
    VgaState& v = vga();
    uint8_t* memory = v.memory;
    v = VgaState{};
    if (memory) zeroed_memory_clear(memory, VGA_MEMORY_SIZE);
    else memory = zeroed_memory_allocate(VGA_MEMORY_SIZE);
    v.memory = memory;
    // A new boot has a new memory map: the window is made again.
    v.a000_window = create_memory_window(0xA0000, &A000_HANDLER);
    v.sequencer[0] = 0x03;
    v.sequencer[1] = 0x00;
    v.sequencer[2] = 0x0F;
    v.sequencer[4] = 0x02;
    v.graphics[5] = 0x10;
    v.graphics[6] = 0x0E;
    v.graphics[7] = 0x0F;
    v.graphics[8] = 0xFF;
    v.attribute[0x12] = 0x0F;
}
