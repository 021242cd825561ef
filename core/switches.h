// The command-line switches: one word per switch, its first character
// selects it and the rest is its argument ("M5", "B-1.5", "OC:\OUT\").
// The batch run and the parameter file both hand their words here.
#pragma once

#include <cstdint>

// Applies words 2 .. count-1 left to right (words 0 and 1 are the program
// and picture name, or the parameter file's two heading words), then puts
// the view rectangles' corners in order, clears the text screen to white on
// blue and flushes the keyboard. A "quitting" error or a "y" to the
// unrecognised-argument question ends the program through exit_program().
// Returns 0.
int16_t parse_switches(int count, const char* const* words);

// A batch run on a machine whose only adapter is monochrome (Hercules) can
// show Hercules 720 x 348 (M11) alone: any other mode would convert into memory no
// adapter shows and save one grey. Such a mode ends the run with its
// message, as a quitting switch does.
void refuse_mode_the_adapter_cannot_show();
