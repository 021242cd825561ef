// The front end of a boot, and the input hub that merges its input with a
// script's events and ends a run that waits for input that cannot come.
#include "platform/frontend.h"

#include "platform/dos_exit.h"
#include "platform/machine.h"
#include "platform/script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<FrontEnd>& front_ends()
{
    static std::vector<FrontEnd> list;
    return list;
}

struct Hub {
    const FrontEnd* front_end = nullptr;
    bool said_ended = false;
    long idle_polls_after_end = 0;
    int key_reads_after_end = 0;
    uint64_t waited_us_after_end = 0;
    int polls_since_service = 0;
};

Hub hub;

// Empty keyboard polls in a millisecond of the PC's time.
constexpr int POLLS_PER_MS = int(1000 / POLL_US);
// A slice of real time to wait for a person between looks at the clock.
constexpr int PERSON_SLICE_MS = 20;

void close_front_end()
{
    if (hub.front_end && hub.front_end->close) hub.front_end->close();
    hub.front_end = nullptr;
}

// When the process ends: the front end gives the host back, and a script
// the program did not wait for is mentioned.
void end_of_run()
{
    close_front_end();
    if (int line = script_undelivered_line()) {
        std::fflush(stdout);
        std::fprintf(stderr, "pavo: the program ended before line %d of the script; the events from there on did not happen\n", line);
    }
}

void install_front_end(const MachineConfig& config)
{
    static bool close_at_exit = (std::atexit(end_of_run), true);
    (void)close_at_exit;
    close_front_end();
    hub = Hub{};
    for (const FrontEnd& f : front_ends())
        if (config.display == f.name) hub.front_end = &f;
    if (!hub.front_end)
        throw MachineFault("PAVO_DISPLAY=" + config.display + ": this build has no such front end yet (use PAVO_DISPLAY=none)");
    if (hub.front_end->open) hub.front_end->open();
}

// After the devices (40-60), before the script (90).
PAVO_DEVICE(80, "front end", install_front_end);

bool person_present() { return hub.front_end && hub.front_end->has_input && hub.front_end->has_input(); }

[[noreturn]] void stuck(const std::string& what)
{
    throw MachineFault("the program is waiting for input that cannot come: input has ended "
                       "(script finished, no terminal) and " + what);
}

}  // namespace

FrontEndRegistration::FrontEndRegistration(const FrontEnd& front_end) { front_ends().push_back(front_end); }

const FrontEnd& frontend()
{
    if (!hub.front_end) throw MachineFault("the machine has not been booted");
    return *hub.front_end;
}

bool input_ended() { return (!script_loaded() || script_finished()) && !person_present(); }

bool display_seen() { return script_loaded() || std::strcmp(frontend().name, "none") != 0; }

void input_poll()
{
    if (hub.front_end && hub.front_end->service) hub.front_end->service(0);
    if (script_loaded()) script_deliver_due(clock_microseconds());
}

void input_wait_until(uint64_t us)
{
    uint64_t now = clock_microseconds();
    if (us > now && input_ended()) {
        hub.waited_us_after_end += us - now;
        if (hub.waited_us_after_end > ticks_to_microseconds(WAIT_TICKS_AFTER_END))
            stuck("it has gone on waiting for more than an hour of the machine's clock since");
    }
    for (;;) {
        input_poll();
        now = clock_microseconds();
        if (now >= us) return;
        uint64_t step = us;
        uint64_t next = script_loaded() ? script_next_time() : UINT64_MAX;
        if (next > now && next < step) step = next;
        if (!clock_is_virtual() && person_present()) {
            uint64_t slice_ms = (step - now + 999) / 1000;
            hub.front_end->service(int(slice_ms < PERSON_SLICE_MS ? slice_ms : PERSON_SLICE_MS));
        } else {
            clock_advance_to(step);
        }
    }
}

void input_wait_ticks(unsigned ticks)
{
    uint32_t target = bios_ticks() + ticks;
    input_wait_until(ticks_to_microseconds(target));
    while (bios_ticks() < target) input_wait_until(clock_microseconds() + 1);
}

bool input_wait_for_event()
{
    if (input_ended()) return false;
    uint64_t now = clock_microseconds();
    uint64_t next = script_loaded() && !script_finished() ? script_next_time() : UINT64_MAX;
    if (next != UINT64_MAX && next > now && !(person_present() && !clock_is_virtual())) {
        clock_advance_to(next);
    } else if (next == UINT64_MAX || next > now) {
        // Only a person can give the next event: give them a moment.
        hub.front_end->service(PERSON_SLICE_MS);
        if (clock_is_virtual()) clock_advance(uint64_t(PERSON_SLICE_MS) * 1000);
    }
    input_poll();
    return true;
}

void input_note_empty_poll()
{
    if (clock_is_virtual()) clock_advance(POLL_US);
    // A person's keys arrive in real time: a loop of polls lasts as long as
    // it did on the PC (POLL_US a poll), looking for input as it goes, also
    // on the virtual clock of a batch run at a terminal, whose questions a
    // person answers. A script at a screen on the virtual clock takes no
    // real time: the front end is only looked at.
    if (person_present() && ++hub.polls_since_service >= POLLS_PER_MS) {
        hub.polls_since_service = 0;
        hub.front_end->service(clock_is_virtual() && script_loaded() ? 0 : 1);
    }
    if (input_ended() && ++hub.idle_polls_after_end > IDLE_POLLS_AFTER_END)
        stuck("it has looked at the keyboard " + std::to_string(IDLE_POLLS_AFTER_END) + " times since");
}

void input_note_key_after_end()
{
    if (!hub.said_ended) {
        hub.said_ended = true;
        std::fflush(stdout);
        std::fputs("pavo: input has ended; key reads answer Esc from now on\n", stderr);
    }
    if (++hub.key_reads_after_end > KEY_READS_AFTER_END)
        stuck("it has read Esc " + std::to_string(KEY_READS_AFTER_END) + " times since");
}

void input_note_key_read()
{
    hub.idle_polls_after_end = 0;
    hub.key_reads_after_end = 0;
}
