// What a terminal sends, decoded: keys as the BIOS key words a PC keyboard
// gives, xterm's SGR mouse reports, and the terminal's answers to our
// queries. A pure function over the bytes read so far, so that every
// terminal's dialect is one row of a table.
//
// Dialects understood: xterm and its followers (CSI and SS3 cursor and
// function keys, "1;m" modifier parameters), the Linux console (ESC [ [ A..E
// for F1..F5, ESC [ 1 ~ Home, ESC [ 4 ~ End), rxvt ($ and ^ for Shift and
// Ctrl, ESC [ 7 ~ / 8 ~ Home / End), tmux and screen (as xterm, ESC [ 1 ~ /
// 4 ~), PuTTY-like SSH clients (ESC [ 11 ~ .. 15 ~ for F1..F5, DEL for
// Backspace). ESC followed by a character is Alt with that character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class TerminalInputKind {
    incomplete,    // the start of a sequence: wait for more bytes (or the Esc timeout)
    key,           // `key` is a BIOS key word
    monitor_key,   // the key that switches between the PC's monitor and the board's
    mouse,         // an SGR mouse report
    reply,         // an answer to a query (device attributes, graphics support)
    ignored,       // a complete sequence that means nothing here
};

enum class TerminalMouseAction { press, release, motion };

struct TerminalInput {
    TerminalInputKind kind = TerminalInputKind::incomplete;
    size_t length = 0;          // bytes taken from the front of the input
    uint16_t key = 0;
    // Mouse: the cell (0-based), the button (0 left, 1 middle, 2 right, -1
    // none: motion without a button held), and what happened.
    int column = 0, row = 0;
    int button = -1;
    TerminalMouseAction action = TerminalMouseAction::motion;
    std::string reply;          // reply: the sequence without its ESC and introducer
};

// Decodes the input at the start of `bytes` (not empty). A prefix of a longer
// sequence is `incomplete` (length 0) unless `timed_out`: then it is what a
// person typed, a lone ESC the Esc key.
TerminalInput terminal_decode(std::string_view bytes, bool timed_out);

// How long a lone ESC waits for the rest of a sequence before it is the Esc
// key: sequences arrive in one write, even over SSH, and a person pressing
// Esc should not feel the wait.
constexpr int ESC_TIMEOUT_MS = 60;

// The terminal key that switches to the VISION 16 board's monitor and back:
// F12, which a PC/XT BIOS does not have and the program never reads.
constexpr const char* MONITOR_KEY_NAME = "F12";
