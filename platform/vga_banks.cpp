// The VGA's answer to a bank selection: whether the chip's registers already
// hold what the sequence would leave in them.
#include "platform/vga_banks.h"

#include "platform/machine.h"

bool vga_serves_its_ports() { return bus_detail::fast.vga_ports_inline; }

void count_left_out_accesses(uint64_t accesses)
{
    bus_detail::fast.inline_port_accesses += accesses;
}

namespace {

// Whether sequence s writing value would leave the chip as it is.
bool bank_sequence_changes_nothing(BankSequence s, uint16_t value)
{
    if (!vga_serves_its_ports()) return false;
    const VgaState& v = bus_detail::vga_registers;
    switch (s) {
    case BankSequence::VIDEO7:
        return v.video7_extensions && v.sequencer_index == 0xF6 && v.sequencer[0xF9] == (value & 1) &&
               (v.misc_output & 0x20) == ((value & 2) << 4) && (v.sequencer[0xF6] & 0x0F) == ((value & 4) ? 0x05 : 0x00);
    case BankSequence::TSENG:
        return v.tseng_segment == value;
    case BankSequence::PARADISE:
        return v.graphics_index == 0x09 && (v.graphics[0x0F] & 0x07) == 0x05 && v.graphics[0x09] == value;
    }
    return false;
}

}  // namespace

bool bank_selection_left_out(BankSequence s, uint16_t value)
{
    if (!bank_sequence_changes_nothing(s, value)) return false;
    count_left_out_accesses(bank_sequence_accesses(s));
    return true;
}
