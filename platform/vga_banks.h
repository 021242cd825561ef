// Whether a Super VGA bank selection would change anything: the pixel
// routines select the bank of every pixel they touch, and where the chip's
// registers already hold what the selection leaves, its port accesses would
// leave the chip as it is, so the routine may skip them. Each test holds
// exactly when the selection's sequence of accesses ends with every register
// it touches (the index registers included) as it was, and only while the
// VGA serves its own ports (no other device or test has claimed them).
// A selection left out still takes its accesses' time on the virtual clock
// (count_left_out_accesses), so a script sees the run as before.
#pragma once

#include "platform/machine.h"

#include <cstdint>

// Whether the VGA serves its own busy ports (vga_ports.h): no other device
// or test has claimed them, so an access there does only what the VGA's
// registers say.
[[gnu::always_inline]] inline bool vga_serves_its_ports() { return bus_detail::fast.vga_ports_inline; }

// The port accesses of each chip's bank selection.
constexpr unsigned VIDEO7_BANK_ACCESSES = 7, TSENG_BANK_ACCESSES = 1, PARADISE_BANK_ACCESSES = 2;

// Accesses to the VGA's own ports that were left out, on the clock as if made.
[[gnu::always_inline]] inline void count_left_out_accesses(uint64_t accesses)
{
    bus_detail::fast.inline_port_accesses += accesses;
}

// Video7: sequencer index F9h := bank bit 0; misc output bit 5 := bank bit 1;
// index F6h, bits 0-3 of F6h := 5 for bank bit 2; the index left at F6h.
[[gnu::always_inline]] inline bool video7_bank_selected(uint16_t bank)
{
    const VgaState& v = bus_detail::vga_registers;
    return vga_serves_its_ports() && v.video7_extensions && v.sequencer_index == 0xF6 && v.sequencer[0xF9] == (bank & 1) &&
           (v.misc_output & 0x20) == ((bank & 2) << 4) && (v.sequencer[0xF6] & 0x0F) == ((bank & 4) ? 0x05 : 0x00);
}

// Tseng: port 3CDh := segment.
[[gnu::always_inline]] inline bool tseng_segment_selected(uint8_t segment)
{
    return vga_serves_its_ports() && bus_detail::vga_registers.tseng_segment == segment;
}

// Paradise: graphics index := 09h, PR0A := value (while PR0-PR4 are unlocked).
[[gnu::always_inline]] inline bool paradise_bank_selected(uint8_t value)
{
    const VgaState& v = bus_detail::vga_registers;
    return vga_serves_its_ports() && v.graphics_index == 0x09 && (v.graphics[0x0F] & 0x07) == 0x05 && v.graphics[0x09] == value;
}
