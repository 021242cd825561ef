// Scripted runs (PAVO_SCRIPT, MachineConfig::script): a line-oriented file
// of timed events that types keys, moves and clicks the mouse, waits, and
// dumps the screen. The format is described in README.md ("Scripted runs").
//
// Events happen at times on the machine's clock: a script begins at boot,
// `wait N` moves its time on by N BIOS ticks, and every other line happens at
// the script's time. The machine takes an event when its clock has reached
// the event's time and the program looks at its input or waits; a key read
// that waits moves the clock on to the next event. A key that finds the
// type-ahead buffer full waits (with every later event) until there is room.
//
// The whole file is read at boot. A line that cannot be understood stops the
// boot with a MachineFault naming the line, so nothing of the run happens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ScriptAction { key, move, move_by, press, release, dump, end };

struct ScriptEvent {
    ScriptAction action = ScriptAction::end;
    uint64_t time_us = 0;    // on the machine's clock, since boot
    uint16_t key = 0;        // key: BIOS word (scan << 8 | character)
    int x = 0, y = 0;        // move: pointer position; move_by: motion
    std::string dump;        // dump: the dump's name ("text", "display", "board", ...)
    std::string path;        // dump: the host file
    bool at_end = false;     // dump: taken when the program ends, not at `time_us`
    int line = 0;            // where it came from
};

// Parses a whole script. False with `error` = "line N: reason" for the first
// line that cannot be understood. The last event is always `end`, at the
// script's final time (a trailing wait keeps input alive until then).
bool script_parse(const std::string& text, std::vector<ScriptEvent>& events, std::string& error);

// --- the running script (used by the input hub) -----------------------------------
bool script_loaded();
// No events are left to deliver. A key that found the type-ahead full
// waits for room, as in a bigger buffer, while the clock and the script's
// other events go on: a program that is not reading keys (a held button's
// loop) sees the script end all the same.
bool script_finished();
// Time of the next event to deliver (UINT64_MAX when finished).
uint64_t script_next_time();
// The line of the first event not yet delivered, other than the script's
// end (0 when there is none): what a run that ended early did not do.
int script_undelivered_line();
// Delivers the events due at `now_us`, in order.
void script_deliver_due(uint64_t now_us);

// Takes the dumps written "dump NAME FILE at end": the screen as the program
// left it, just before the process ends (however it ended). A dump that
// cannot be written is said on standard error; false then.
bool script_dump_at_end();

// --- dumps ----------------------------------------------------------------------------
// A named dump writes what it shows to a host file. False with `error` set
// when it cannot. "text" and "display" are built in; other devices register
// theirs (the digitizer board: "board") before the boot reads the script,
// for example from a static registration in their source file.
using ScriptDump = bool (*)(const std::string& path, std::string& error);
void script_register_dump(const char* name, ScriptDump dump);
bool script_dump_known(const std::string& name);

// The text screen as text: a header line, the characters (code page 437 as
// UTF-8), then the foreground and the background colour of every cell as
// one hex digit each, row by row.
std::string script_text_screen();
