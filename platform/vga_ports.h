// The VGA's register file, and the accesses to its busiest ports that the
// bus serves inline: a Super VGA bank switch is seven accesses to 3C2h-3CCh
// for every pixel, and EGA write mode 2 eight to 3CEh/3CFh.
//
// Part of the bus's hot paths: machine.h includes this file (include
// machine.h, never this one). Only the bus and the VGA's own files use it.
#pragma once

#include "platform/video.h"

#include <array>
#include <cstdint>

struct VgaState {
    // VGA_MEMORY_SIZE bytes that read as zero until drawn on (zeroed_memory_allocate).
    // Planar: plane p of offset o at o * 4 + p.
    uint8_t* memory = nullptr;
    std::array<uint8_t, 4> latch{};
    uint8_t misc_output = 0x67;
    uint8_t sequencer_index = 0;
    std::array<uint8_t, 256> sequencer{};
    uint8_t graphics_index = 0;
    std::array<uint8_t, 256> graphics{};
    uint8_t crtc_index = 0;
    std::array<uint8_t, 256> crtc{};
    uint8_t attribute_index = 0;
    bool attribute_flip_flop = false;                 // false: next 3C0h write is an index
    std::array<uint8_t, 32> attribute{};
    std::array<uint8_t, 768> dac{};
    uint8_t dac_mask = 0xFF;
    uint8_t dac_write_index = 0, dac_read_index = 0, dac_component = 0;
    bool dac_reading = false;
    std::array<uint8_t, 3> dac_incoming{};
    uint8_t cga_mode_control = 0, cga_colour_select = 0;   // 3D8h, 3D9h
    uint8_t tseng_segment = 0;                        // 3CDh
    bool video7_extensions = false;                   // sequencer 06h = EAh unlocks them
    SvgaChip chip = SvgaChip::none;                   // extended mode in force
    uint32_t read_base = 0, write_base = 0;           // window bases in memory
    const VideoModeInfo* mode = nullptr;
    bool chain4 = false;                              // A000h byte = memory[base + offset]
    bool a000_mapped = false, b800_mapped = false;
    // The A000h window: straight to memory while chain-4 addresses it, else the planar handler.
    MemoryWindow* a000_window = nullptr;
    // Which sequencer and graphics controller accesses the bus serves itself (PortRegisters).
    std::array<uint8_t, 256> sequencer_policy{};
    std::array<uint8_t, 256> graphics_policy{};
};

namespace bus_detail {

// The one VGA of the machine, at a fixed address: code that reaches its
// registers inline needs no pointer, and the compiler can tell them apart
// from the bus's own tables.
extern VgaState vga_registers;

// The policies of the VGA's single-register ports (PortRegisters).
constexpr uint8_t VGA_INDEX_POLICY = PORT_READ_PLAIN | PORT_WRITE_PLAIN;     // 3C4h, 3CEh
constexpr uint8_t VGA_MISC_WRITE_POLICY = PORT_WRITE_IF_CHANGED;            // 3C2h (reads: input status 0)
constexpr uint8_t VGA_MISC_READ_POLICY = PORT_READ_PLAIN;                   // 3CCh (writes: nothing)
constexpr uint8_t VGA_TSENG_POLICY = PORT_READ_PLAIN | PORT_WRITE_IF_CHANGED;  // 3CDh

// The handlers behind those ports and the two data ports (vga.cpp).
uint8_t vga_sequencer_index_in(void*, uint16_t);
void vga_sequencer_index_out(void*, uint16_t, uint8_t value);
uint8_t vga_sequencer_data_in(void*, uint16_t);
void vga_sequencer_data_out(void*, uint16_t, uint8_t value);
uint8_t vga_graphics_index_in(void*, uint16_t);
void vga_graphics_index_out(void*, uint16_t, uint8_t value);
uint8_t vga_graphics_data_in(void*, uint16_t);
void vga_graphics_data_out(void*, uint16_t, uint8_t value);
uint8_t vga_tseng_in(void*, uint16_t);
void vga_tseng_out(void*, uint16_t, uint8_t value);
uint8_t vga_misc_write_port_in(void*, uint16_t);
void vga_misc_write_port_out(void*, uint16_t, uint8_t value);
uint8_t vga_misc_read_port_in(void*, uint16_t);

// What a read or a write of a register does under its policy: the bus
// serves it, or the handler does. One rule for the port table and for the
// VGA's inline ports.
template <class In>
[[gnu::always_inline]] inline uint8_t serve_in(const uint8_t& reg, uint8_t policy, In&& handler)
{
    if (policy & PORT_READ_PLAIN) [[likely]]
        return reg;
    return handler();
}

template <class Out>
[[gnu::always_inline]] inline void serve_out(uint8_t& reg, uint8_t policy, uint8_t value, Out&& handler)
{
    if (policy & PORT_WRITE_PLAIN) [[likely]] {
        reg = value;
        return;
    }
    if ((policy & PORT_WRITE_IF_CHANGED) && reg == value) return;
    handler();
}

// The VGA's busy ports, each described once: its registers, their policy,
// its handler. The port table is made from these descriptions, and the bus
// serves an access to one of these ports at a constant port inline from
// the same description.
constexpr uint16_t VGA_INLINE_PORTS[] = {0x3C2, 0x3C4, 0x3C5, 0x3CC, 0x3CD, 0x3CE, 0x3CF};

constexpr bool vga_inline_port(uint16_t port)
{
    return port == 0x3C2 || port == 0x3C4 || port == 0x3C5 || (port >= 0x3CC && port <= 0x3CF);
}

inline constexpr uint8_t VGA_PORT_POLICIES[4] = {VGA_INDEX_POLICY, VGA_MISC_WRITE_POLICY, VGA_MISC_READ_POLICY,
                                                 VGA_TSENG_POLICY};

// A port's registers as members of the VGA: one register with a fixed
// policy, or a register file selected by an index register with a policy
// per register. Members rather than pointers, so that at a constant port
// an access reaches the register at its fixed address.
using VgaRegister = uint8_t VgaState::*;
using VgaRegisterFile = std::array<uint8_t, 256> VgaState::*;
struct VgaPort {
    VgaRegister reg;              // one register (file: its index register)
    VgaRegisterFile file;         // nullptr: the port is `reg` alone
    VgaRegisterFile policies;     // the file's policies
    const uint8_t* policy;        // the lone register's policy
    PortHandler handler;
};

// `port` is one of VGA_INLINE_PORTS. Inline, so that at a constant port the
// switch folds to that port's description.
[[gnu::always_inline]] inline VgaPort vga_port(uint16_t port)
{
    const auto* P = VGA_PORT_POLICIES;
    switch (port) {
    case 0x3C2: return {&VgaState::misc_output, nullptr, nullptr, &P[1], {vga_misc_write_port_in, vga_misc_write_port_out, nullptr}};
    case 0x3C4: return {&VgaState::sequencer_index, nullptr, nullptr, &P[0], {vga_sequencer_index_in, vga_sequencer_index_out, nullptr}};
    case 0x3C5: return {&VgaState::sequencer_index, &VgaState::sequencer, &VgaState::sequencer_policy, nullptr, {vga_sequencer_data_in, vga_sequencer_data_out, nullptr}};
    case 0x3CC: return {&VgaState::misc_output, nullptr, nullptr, &P[2], {vga_misc_read_port_in, nullptr, nullptr}};
    case 0x3CD: return {&VgaState::tseng_segment, nullptr, nullptr, &P[3], {vga_tseng_in, vga_tseng_out, nullptr}};
    case 0x3CE: return {&VgaState::graphics_index, nullptr, nullptr, &P[0], {vga_graphics_index_in, vga_graphics_index_out, nullptr}};
    default: return {&VgaState::graphics_index, &VgaState::graphics, &VgaState::graphics_policy, nullptr, {vga_graphics_data_in, vga_graphics_data_out, nullptr}};
    }
}

// What the port table holds for the port: the same registers as pointers.
inline PortRegisters vga_port_registers(const VgaPort& d)
{
    VgaState& v = vga_registers;
    if (d.file) return {(v.*d.file).data(), &(v.*d.reg), (v.*d.policies).data()};
    return {&(v.*d.reg), nullptr, d.policy};
}

[[gnu::always_inline]] inline uint8_t vga_in_inline(uint16_t port)
{
    VgaState& v = vga_registers;
    const VgaPort d = vga_port(port);
    const auto in = [&] { return d.handler.in(nullptr, port); };
    if (d.file) {
        const uint8_t i = v.*d.reg;
        return serve_in((v.*d.file)[i], (v.*d.policies)[i], in);
    }
    return serve_in(v.*d.reg, *d.policy, in);
}

[[gnu::always_inline]] inline void vga_out_inline(uint16_t port, uint8_t value)
{
    VgaState& v = vga_registers;
    const VgaPort d = vga_port(port);
    const auto out = [&] {
        if (d.handler.out) d.handler.out(nullptr, port, value);
    };
    if (d.file) {
        const uint8_t i = v.*d.reg;
        serve_out((v.*d.file)[i], (v.*d.policies)[i], value, out);
        return;
    }
    serve_out(v.*d.reg, *d.policy, value, out);
}

}  // namespace bus_detail
