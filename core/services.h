// The program's ground-floor services, called from every floor above: the
// warning beep, the one way out of the program, and the "Abort or Save?"
// poll a conversion or a save makes between rows.
#pragma once

#include <cstdint>

// The Ins key's scan code: what win_key_read gives for Ins, a key without a
// character code ("R" reads the same). The key's whole BIOS word, scan code
// and character, is the keyboard's KEY_INS.
constexpr int SCAN_INS = 0x52;

// The warning signal: 400 Hz for 2 ticks, then 600 Hz for 4 ticks.
void beep();

// 0 go on, 1 abort, 99 save now. Ins, S or a left click asks; a batch run
// that is answered "A" leaves the program.
int16_t poll_abort_or_save();

// Leaves the program: the run's own exit steps first, then the board, the
// mouse, the text screen, the picture file and the PCX toolkit.
[[noreturn]] void exit_program();

// The run (the top of the program) installs what it adds to the way out.
using ExitSteps = void (*)();
void set_exit_steps(ExitSteps steps);
