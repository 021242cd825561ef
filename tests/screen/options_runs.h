// The option buttons' runs: ScreenRun's interactive runs of the real binary,
// with the speaker's tone list and the board frame the scripts dump.
#pragma once

#include "screen_run.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using ToneList = std::vector<std::pair<unsigned, unsigned>>;   // hertz, ticks

// The warning beep as the tone list shows it.
inline const ToneList BEEP = {{400, 2}, {600, 4}};

struct OptionsRun : ScreenRun {
    PavoRun last;

    // An interactive run of `script` (arguments such as "/F" only); its results in `last`.
    void run_script(const std::string& script, const std::vector<std::string>& environment = {},
                    const std::vector<std::string>& arguments = {})
    {
        last = run(arguments, script, environment);
    }
    // The tones dump the script wrote as @/NAME.txt.
    ToneList tones(const std::string& name) const;
    // Tones of dump `after` that dump `before` did not have yet.
    ToneList tones_between(const std::string& before, const std::string& after) const;
    // The board dump @/NAME.ppm as its bytes of red, green, blue.
    std::vector<uint8_t> board(const std::string& name) const;
};

// Script lines: a click on text cell (row, column), then a wait that outlasts
// a beep and a flash (presses made while a handler runs are dropped), and the
// mouse pointer put in the top left corner, out of the buttons' way.
inline std::string click_cell(int row, int column)
{
    return "click " + cell_position(row, column) + "\nwait 20\nmove 0 0\nwait 1\n";
}
inline const std::string EXIT_CLICK = "click " + cell_position(24, 72) + "\nwait 5\n";
// Time for start-up to reach the control loop, also when it has a warning to
// show (an empty picture path beeps).
inline const std::string START_WAIT = "wait 100\n";
