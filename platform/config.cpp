// The machine's configuration from the process environment.
#include "platform/machine.h"

#include <cstdlib>
#include <unistd.h>

// An unset variable and an empty one both give "", so either selects the default.
static std::string env_text(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// A bad value does not stop the reading: the configuration is returned regardless, so the caller
// must test `error`, which is empty when every value was accepted. It holds one message; a later
// bad value replaces an earlier one.
MachineConfig machine_config_from_env(std::string& error, bool command_line_tool)
{
    MachineConfig c;
    c.command_line_tool = command_line_tool;
    error.clear();
    std::string adapter = env_text("PAVO_ADAPTER");
    if (adapter == "mono") c.adapter = Adapter::mono;
    else if (!adapter.empty() && adapter != "colour" && adapter != "color")
        error = "PAVO_ADAPTER must be colour or mono, not \"" + adapter + "\"";

    std::string display = env_text("PAVO_DISPLAY");
    // Both ends must be a terminal: with input or output redirected the default is "none". A
    // command line tool defaults to "none" too, but an explicit PAVO_DISPLAY still counts.
    if (display.empty())
        display = !command_line_tool && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) ? "terminal" : "none";
    if (display != "none" && display != "terminal" && display != "window")
        error = "PAVO_DISPLAY must be none, terminal or window, not \"" + display + "\"";
    c.display = display;

    // People watch a terminal or a window in real time; headless runs and
    // scripted runs use the virtual clock unless PAVO_CLOCK says otherwise.
    c.script = env_text("PAVO_SCRIPT");
    std::string clock = env_text("PAVO_CLOCK");
    // The default depends on the display and the script, so both are read before this. A terminal
    // display with a script gets the virtual clock, without one the real clock.
    if (clock.empty()) c.clock = (display == "none" || !c.script.empty()) ? ClockKind::virtual_time : ClockKind::real;
    else if (clock == "real") c.clock = ClockKind::real;
    else if (clock == "virtual") c.clock = ClockKind::virtual_time;
    else error = "PAVO_CLOCK must be real or virtual, not \"" + clock + "\"";

    std::string mouse = env_text("PAVO_MOUSE");
    if (mouse == "none" || mouse == "absent") c.mouse_present = false;
    else if (!mouse.empty() && mouse != "present")
        error = "PAVO_MOUSE must be present or none, not \"" + mouse + "\"";

    std::string board = env_text("PAVO_BOARD");
    if (board == "absent" || board == "none") c.board_present = false;
    else if (!board.empty() && board != "present")
        error = "PAVO_BOARD must be present or absent, not \"" + board + "\"";

    c.video_source = env_text("PAVO_VIDEO");
    // Seconds into a video file where it begins to play: a decimal number, up to a day.
    const std::string start = env_text("PAVO_VIDEO_START");
    if (!start.empty()) {
        char* end = nullptr;
        const double seconds = std::strtod(start.c_str(), &end);
        // Refuses text with no number, trailing characters ("12s") and, through the negated range
        // test, NaN, for which both comparisons are false. An accepted 2.5 becomes 2500000
        // microseconds, the added 0.5 rounding to the nearest.
        if (end == start.c_str() || *end != '\0' || !(seconds >= 0 && seconds <= 86400))
            error = "PAVO_VIDEO_START must be a number of seconds from 0 to 86400, not \"" + start + "\"";
        else c.video_start_us = uint64_t(seconds * 1e6 + 0.5);
    }
    c.drives = env_text("PAVO_DRIVES");
    return c;
}
