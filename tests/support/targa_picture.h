// A small true-colour picture for runs of the real program.
#pragma once

#include <string>

// A 24-bit uncompressed TARGA file, bottom row first: colour ramps across
// and down, blue with x, green with y, red with both.
std::string targa_ramp(int width, int height);
