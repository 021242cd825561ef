// Front ends and the machine's input.
//
// A front end shows the machine to a person and feeds it the host's input:
// screen out (through the renderer's picture and text cells), keys and mouse
// in (keyboard_type, mouse_host_move, mouse_host_button), tones out. The
// configuration names one (MachineConfig::display: none | terminal | window);
// a front end registers itself with PAVO_FRONTEND in its own source file.
//
// The input hub merges the front end's input with a script's timed events
// (PAVO_SCRIPT) and decides when input has ended: the script has finished
// and the front end has no person behind it. From then on a key read answers
// Esc, and a program that goes on waiting for input is ended with a
// MachineFault, so a headless or scripted run never hangs.
#pragma once

#include <cstdint>

struct FrontEnd {
    const char* name;
    // At boot, after every device is installed; and when the machine stops.
    void (*open)();
    void (*close)();
    // Called whenever the program looks for input or waits: shows what has
    // changed and takes the host's pending input. May block up to `wait_ms`
    // for host input (0: do not block).
    void (*service)(int wait_ms);
    // True while a person can still type or click (a terminal, a window).
    bool (*has_input)();
    // Plays a tone of `hertz` for `ticks` BIOS ticks; nullptr when the front
    // end has no sound. It may return before the tone has ended: the caller
    // waits its length on the machine's clock.
    void (*play_tone)(unsigned hertz, unsigned ticks);
};

struct FrontEndRegistration {
    explicit FrontEndRegistration(const FrontEnd& front_end);
};
#define PAVO_FRONTEND_CAT2(a, b) a##b
#define PAVO_FRONTEND_CAT(a, b) PAVO_FRONTEND_CAT2(a, b)
#define PAVO_FRONTEND(front_end) \
    static FrontEndRegistration PAVO_FRONTEND_CAT(pavo_frontend_, __LINE__)(front_end)

// A text cell's character (code page 437) as UTF-8.
const char* cp437_utf8(uint8_t code);

// The front end of this boot (never null after a boot).
const FrontEnd& frontend();

// --- the input hub (used by the keyboard, mouse, timer and speaker services) ---

// Delivers everything that is due at the current time.
void input_poll();
// Moves the clock on to `us` since boot, delivering due input on the way.
void input_wait_until(uint64_t us);
// Waits until the BIOS tick count has moved on by `ticks`.
void input_wait_ticks(unsigned ticks);
// Waits for the next input event (moving the clock to it). False, at once,
// when input has ended.
bool input_wait_for_event();
bool input_ended();
// True when what the display shows can be seen: a front end shows it, or a
// script can dump it. A headless run without a script shows it to nobody.
bool display_seen();

// Accounting that ends a program waiting for input that cannot come.
// An empty keyboard poll (costs POLL_US of virtual time).
void input_note_empty_poll();
// A key read answered because input has ended (Esc); says so once on
// standard error.
void input_note_key_after_end();
// A key actually read: the program is taking input, not just waiting.
void input_note_key_read();

// An empty look at the keyboard costs the time a BIOS call takes, so that a
// polling loop sees the clock (and a script's events) move on.
constexpr uint64_t POLL_US = 50;
// After input has ended: consecutive empty polls, key reads answered Esc, and
// ticks of waiting allowed before the program is taken to be stuck.
constexpr long IDLE_POLLS_AFTER_END = 500000;
constexpr int KEY_READS_AFTER_END = 200;
constexpr uint32_t WAIT_TICKS_AFTER_END = 65536;   // an hour of the clock
