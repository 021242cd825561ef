// The PC speaker: tones through timer counter 2 and port 61h, recorded for
// tests, played by a front end that has sound.
#include "platform/speaker.h"

#include "platform/frontend.h"
#include "platform/machine.h"
#include "platform/script.h"
#include "platform/timer.h"

#include <cstdio>

namespace {

std::vector<Tone> history;

void install_speaker(const MachineConfig&) { history.clear(); }

PAVO_DEVICE(26, "speaker", install_speaker);

// "dump tones FILE": every tone since boot, one a line: hertz, ticks.
bool dump_tones(const std::string& path, std::string& error)
{
    FILE* out = std::fopen(path.c_str(), "we");
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    for (const Tone& tone : history) std::fprintf(out, "%u %u\n", tone.hertz, tone.ticks);
    if (std::fclose(out) != 0) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

struct TonesDump {
    TonesDump() { script_register_dump("tones", dump_tones); }
};
TonesDump tones_dump;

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
