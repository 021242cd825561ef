// The PC speaker: a tone is timer channel 2 in square-wave mode at
// 1193182 / divisor Hz, heard while port 61h has bits 0 (gate) and 1
// (speaker data) set.
//
// speaker_tone() sounds a tone for a number of BIOS ticks and records it.
// A front end with sound plays it and the tone takes its time on the clock;
// without one (headless) it is only recorded: on the virtual clock time still
// moves on by its length, on the real clock it returns at once, so a batch
// run spends no time on beeps.
#pragma once

#include <cstdint>
#include <vector>

struct Tone {
    unsigned hertz;
    unsigned ticks;
    uint64_t start_us;   // machine clock when it began
};

void speaker_tone(unsigned hertz, unsigned ticks);
// Every tone since boot, oldest first.
const std::vector<Tone>& speaker_history();
void speaker_clear_history();
