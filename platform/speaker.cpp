// The PC speaker: tones through timer counter 2 and port 61h, recorded for
// tests, played by a front end that has sound.
#include "platform/speaker.h"

#include "platform/frontend.h"
#include "platform/machine.h"
#include "platform/timer.h"

namespace {

std::vector<Tone> history;

void install_speaker(const MachineConfig&) { history.clear(); }

PAVO_DEVICE(26, "speaker", install_speaker);

}  // namespace

void speaker_tone(unsigned hertz, unsigned ticks)
{
    history.push_back({hertz, ticks, clock_microseconds()});
    // As a tone routine on a PC does: counter 2 to the pitch, speaker on,
    // wait the ticks on the BIOS clock, speaker off.
    if (hertz) timer_program_tone(hertz);
    timer_speaker_enable(hertz != 0);
    const FrontEnd& front_end = frontend();
    if (front_end.play_tone) front_end.play_tone(hertz, ticks);
    if (front_end.play_tone || clock_is_virtual()) input_wait_ticks(ticks);
    timer_speaker_enable(false);
}

const std::vector<Tone>& speaker_history() { return history; }

void speaker_clear_history() { history.clear(); }
