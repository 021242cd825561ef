// A service of the VGA for pixel routines that select a Super VGA bank for
// every pixel they touch: whether a bank selection would change anything.
// Where the chip's registers already hold what the selection's sequence of
// port accesses leaves (the index registers included), the accesses would
// leave the chip as it is; the service then counts them on the virtual clock
// as if made (so a script sees the run as before) and answers that the
// caller may leave them out. The answer is "no" whenever the VGA does not
// serve its own ports (another device or a test has claimed them): then
// every access must be made.
//
// Callers name the chip's sequence and the value it writes; how the sequence
// reaches the registers stays in the VGA, which answers from its own
// registers (platform/vga_banks.cpp).
#pragma once

#include <cstdint>

// The Super VGA bank sequences, by the chip that has them.
//   VIDEO7    sequencer index F9h := bank bit 0; misc output bit 5 := bank
//             bit 1; index F6h, bits 0-3 of F6h := 5 for bank bit 2; the
//             index left at F6h (7 accesses)
//   TSENG     port 3CDh := segment (1 access)
//   PARADISE  graphics index := 09h, PR0A := value, while PR0-PR4 are
//             unlocked (2 accesses)
enum class BankSequence : uint8_t { VIDEO7, TSENG, PARADISE };

// The port accesses of each sequence.
constexpr unsigned bank_sequence_accesses(BankSequence s)
{
    return s == BankSequence::VIDEO7 ? 7 : s == BankSequence::TSENG ? 1 : 2;
}

// Whether the VGA serves its own busy ports (vga_ports.h): no other device
// or test has claimed them, so an access there does only what the VGA's
// registers say, and a register written with the value it holds stays as it is.
bool vga_serves_its_ports();

// Accesses to the VGA's own ports that a caller left out because they would
// change nothing, on the clock as if made.
void count_left_out_accesses(uint64_t accesses);

// The service: true when sequence s writing value would leave the chip as
// it is; its accesses are then on the clock and the caller leaves them out.
// False: the caller makes the accesses.
bool bank_selection_left_out(BankSequence s, uint16_t value);
