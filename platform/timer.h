// The timer chip (8253/8254 programmable interval timer) and port 61h.
//
// Ports:
//   40h-42h (R/W): counters 0, 1, 2. Counter 0 is the BIOS clock (divisor
//                  65536), counter 1 the memory refresh (divisor 18); both
//                  free-running and readable. Counter 2 is the program's: it
//                  drives the speaker and serves short delays.
//   43h (W):       control word: bits 7-6 counter (3: read-back, not on an
//                  8253), bits 5-4 access (0 latch, 1 low byte, 2 high byte,
//                  3 low then high), bits 3-1 mode, bit 0 BCD.
//   61h (R/W):     bit 0 counter 2 gate, bit 1 speaker data, bit 5 (read)
//                  counter 2 output.
//
// The counters run at 1193182 Hz from the machine's clock. Counter 2 counts
// down from the moment its count is loaded. In modes 1 and 5 a real chip waits
// for a rising edge of the gate before it starts; here loading the count is
// taken as that trigger too, so a delay loop that never raises the gate still
// sees the count move and ends. A rising gate edge restarts the count in those
// modes; a low gate holds the count in modes 0, 2, 3 and 4.
#pragma once

#include <cstdint>

// Counter 2's programmed state, for the speaker and for tests.
struct TimerChannel2 {
    uint8_t mode;        // 0..5
    uint16_t reload;     // count written (0 = 65536)
    bool gate;
    bool speaker_data;
};
TimerChannel2 timer_channel2();
// Counter 2's current count (what a latch would read).
uint16_t timer_channel2_count();
// Programs counter 2 as a square wave of `hertz` (what a speaker tone writes).
void timer_program_tone(unsigned hertz);
// Port 61h bits 0 and 1 together: the speaker sounds.
void timer_speaker_enable(bool on);
